/*
 * Turns a (category, code) pair into the byte length of its packet and walks records with that
 * knowledge. LengthRuleOf picks a rule from per-category tables, PacketLengthFromHead evaluates it
 * on the first block bytes, MeasurePacket checks the result against the bytes that remain, and
 * PacketWalker repeats this from packet to packet. Packets carry no marker to resynchronise on, so
 * a wrong length shifts everything after it and an unknown pair ends the walk. ScanFlagWord is
 * built on the walker and edits or queries flags words in place.
 */
#include "events/packet_format.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "events/filter_kinds.h"
#include "raster/codepage.h"
#include "raster/host.h"

namespace kp {
namespace {

bool In(uint8_t code, std::initializer_list<uint8_t> codes) {
  for (uint8_t c : codes)
    if (c == code) return true;
  return false;
}
bool Between(uint8_t code, uint8_t low, uint8_t high) { return low <= code && code <= high; }

PacketLengthRule Fixed(uint32_t length) { return {PacketLengthRule::kFixed, length, 0, 1}; }
PacketLengthRule PlusWord(uint32_t base, uint16_t offset, uint16_t multiplier = 1) {
  return {PacketLengthRule::kPlusWord, base, offset, multiplier};
}
PacketLengthRule PlusDWord(uint32_t base, uint16_t offset) {
  return {PacketLengthRule::kPlusDWord, base, offset, 1};
}
// Kind kNone, so Known() is false and a walk stops at the pair. This differs from Fixed(0), which
// is a valid packet made of the two code bytes alone.
constexpr PacketLengthRule kNoRule{};

// The numbers in these tables repeat the kBlock and length-field offsets of the evp namespaces in
// the header, so a layout and its rule have to change together.
PacketLengthRule StateRule(uint8_t code) {
  if (In(code, {0, 5, 52, 53})) return Fixed(12);
  if (In(code, {2, 3, 8, 58})) return Fixed(4);
  if (In(code, {4, 57, 60})) return Fixed(16);
  if (In(code, {12, 13})) return Fixed(2);
  if (In(code, {16, 17, 48, 50, 56})) return Fixed(8);
  switch (code) {
    case 18: return Fixed(22);
    case 32: return Fixed(68);
    // The block is only the length word, and the name follows it: a word of 6 gives L = 2 + 6 = 8,
    // so the packet takes 10 bytes with its code bytes.
    case 33: return PlusWord(2, 0);
    case 36: return PlusDWord(160, 156);
    case 37: return Fixed(20);
    case 40: return PlusWord(12, 6);
    case 44: return PlusDWord(40, 36);
    case 45: return Fixed(24);
    case 128:
    case 129: return PlusDWord(22, 12);
    case 136: return PlusDWord(4, 0);
    default: return kNoRule;
  }
}

PacketLengthRule ImageRule(uint8_t code) {
  if (In(code, {1, 24, 25, 26})) return Fixed(4);
  if (In(code, {2, 3, 9})) return Fixed(10);
  if (In(code, {4, 5, 7, 254, 255}) || Between(code, 16, 19) || Between(code, 32, 35))
    return Fixed(0);
  switch (code) {
    case 0: return Fixed(16);
    case 6: return Fixed(18);
    case 8: return Fixed(28);
    case 10: return Fixed(12);
    default: return kNoRule;
  }
}

PacketLengthRule LayerRule(uint8_t code) {
  if (Between(code, 1, 5) || In(code, {8, 9, 24, 25}) || Between(code, 32, 37)) return Fixed(4);
  if (In(code, {6, 7, 10, 38, 39}) || Between(code, 48, 51)) return Fixed(12);
  if (In(code, {16, 17, 18, 20})) return Fixed(6);
  switch (code) {
    case 0: return Fixed(14);
    // The length word is the last field of the block and counts padded bytes: a 5-character name
    // is stored as 6 bytes, giving L = 42 + 6 = 48.
    case 11: return PlusWord(42, 40);
    case 12:
    case 13: return Fixed(20);
    case 19: return PlusWord(4, 2);
    case 21: return Fixed(18);
    default: return kNoRule;
  }
}

PacketLengthRule LinkRule(uint8_t code) {
  if (In(code, {0, 1})) return PlusDWord(24, 12);
  if (In(code, {8, 11, 12, 13, 16})) return Fixed(12);
  if (In(code, {9, 10})) return Fixed(20);
  return kNoRule;
}

PacketLengthRule FillRule(uint8_t code) {
  if (Between(code, 0, 3) || In(code, {5, 6})) return Fixed(22);
  // The word at offset 2 counts points of 8 bytes, not bytes: 3 points give L = 4 + 8 × 3 = 28.
  if (code == 4) return PlusWord(4, 2, 8);
  return kNoRule;
}

PacketLengthRule MaskRule(uint8_t code) {
  if (Between(code, 0, 6) || In(code, {11, 20, 21})) return Fixed(4);
  if (Between(code, 7, 10) || In(code, {13, 14, 22, 24, 25, 26})) return Fixed(12);
  if (In(code, {16, 17, 19})) return Fixed(22);
  if (code == 12) return PlusWord(4, 2);
  if (code == 18) return PlusWord(8, 6, 8);
  return kNoRule;
}

// Categories 32 to 35 take their length from the filter kinds, and a kind without one falls
// through to kNoRule. The extended category accepts every code, since its payload length stands in
// the block itself.
PacketLengthRule FilterRule(uint8_t category, uint8_t code) {
  switch (category) {
    case evcat::kFilter0:
    case evcat::kFilter8:
    case evcat::kFilter16:
    case evcat::kFilter24:
      if (const std::optional<uint32_t> length = FilterPacketLength(category, code)) return Fixed(*length);
      break;
    case evcat::kFilterExt: return PlusWord(50, 4);
  }
  return kNoRule;
}

}  // namespace

bool IsStrokeBeginCategory(uint8_t category) { return StrokeProcedureOf(category) >= 0; }

// A figure category shares the number of its plain stroke category. Procedure 0 is valid, so "not
// a stroke begin" has to be −1, and callers must test for >= 0 rather than for non-zero.
int StrokeProcedureOf(uint8_t category) {
  switch (category) {
    case evcat::kStroke0:
    case evcat::kFigure0: return 0;
    case evcat::kStroke1:
    case evcat::kFigure1: return 1;
    case evcat::kStroke2:
    case evcat::kFigure2: return 2;
    case evcat::kStroke4:
    case evcat::kFigure4: return 4;
    default: return -1;
  }
}

bool IsFigureStrokeCategory(uint8_t category) {
  return In(category, {evcat::kFigure0, evcat::kFigure1, evcat::kFigure2, evcat::kFigure4});
}

uint32_t PacketLengthRule::HeadNeeded() const {
  switch (kind) {
    case kPlusWord: return fieldOffset + 2u;
    case kPlusDWord: return fieldOffset + 4u;
    default: return 0;
  }
}

PacketLengthRule LengthRuleOf(uint8_t category, uint8_t code) {
  switch (category) {
    case evcat::kState: return StateRule(code);
    case evcat::kImage: return ImageRule(code);
    case evcat::kLayer: return LayerRule(code);
    case evcat::kLink: return LinkRule(code);
    case evcat::kFill: return FillRule(code);
    case evcat::kMask: return MaskRule(code);
    case evcat::kPixels: return code <= 2 ? PlusDWord(22, 12) : kNoRule;
    case evcat::kCoverage:
      if (In(code, {0, 1, 4, 16, 17, 32})) return PlusDWord(54, 42);
      if (In(code, {2, 3, 5})) return PlusDWord(72, 60);
      return kNoRule;
    case evcat::kBatchMore:
    // The code itself is the point count, so no block byte is needed to measure a batch: code 5
    // gives L = 5 × 12 = 60, and code 0 gives an empty packet.
    case evcat::kBatchFinal: return {PacketLengthRule::kPerCode, 0, 0, 12};
    default:
      if (IsStrokeBeginCategory(category)) return code == 0 ? Fixed(4) : kNoRule;
      return FilterRule(category, code);
  }
}

// The head starts after the two code bytes. Fixed and per-code rules never touch it, so headLength
// may be 0 for them.
int64_t PacketLengthFromHead(uint8_t category, uint8_t code, const uint8_t* head,
                             uint32_t headLength) {
  const PacketLengthRule rule = LengthRuleOf(category, code);
  if (!rule.Known() || rule.HeadNeeded() > headLength) return -1;
  // Widened to 64 bits before the sums below: a dword field of 0xFFFFFFFF plus a base of 160 would
  // wrap to 159 in 32 bits and look like a short packet that fits.
  const int64_t base = rule.base;
  switch (rule.kind) {
    case PacketLengthRule::kFixed: return base;
    case PacketLengthRule::kPlusWord:
      return base + int64_t(rule.multiplier) * GetLE16(head + rule.fieldOffset);
    case PacketLengthRule::kPlusDWord:
      return base + int64_t(rule.multiplier) * GetLE32(head + rule.fieldOffset);
    case PacketLengthRule::kPerCode: return base + int64_t(rule.multiplier) * code;
    default: return -1;
  }
}

// The result in bit is a mask, not an index: code 36 stands at index 13 and gives 0x2000, which
// lies in ValidB. Code 37 gives the same mask. The order of the table therefore fixes the meaning
// of the recorder's valid bytes, and it is not fully ascending (44 follows 53).
StateCodeKind StateValidBit(uint8_t code, uint32_t& bit) {
  // Codes in bit order: ValidA bits 0..7, ValidB bits 8..15, ValidC bits 16..23.
  static constexpr uint8_t kCodes[24] = {0,  2,  3,  4,  5,  8,  12, 13, 16, 17, 18, 32,
                                         33, 36, 40, 48, 50, 52, 53, 44, 56, 57, 58, 60};
  // Codes that share the bit of another code.
  if (code == 37) code = 36;
  if (code == 45) code = 44;
  for (uint32_t i = 0; i < 24; ++i) {
    if (kCodes[i] == code) {
      bit = 1u << i;
      return StateCodeKind::kWithBit;
    }
  }
  // Cleared for both remaining outcomes, so a caller that ORs the mask in changes nothing.
  bit = 0;
  if (code == 128 || code == 129 || code == 136) return StateCodeKind::kWithoutBit;
  return StateCodeKind::kUnknown;
}

bool EventBytesSpan::Read(uint32_t position, void* dest, uint32_t length) const {
  // The sum is taken in 64 bits, because position 0xFFFFFFFF plus length 2 would wrap to 1 and
  // pass the check. A zero-length read exactly at the end succeeds.
  if (uint64_t(position) + length > size_) return false;
  // An empty record may have a null buffer, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (length) std::memcpy(dest, read_ + position, length);
  return true;
}

bool EventBytesSpan::Overwrite(uint32_t position, const void* source, uint32_t length) {
  // data_ stays null when the span was built over const bytes, so such a span refuses every write,
  // even an empty one.
  if (!data_ || uint64_t(position) + length > size_) return false;
  if (length) std::memcpy(data_ + position, source, length);
  return true;
}

PacketStatus MeasurePacket(const EventBytes& bytes, uint32_t position, uint32_t end,
                           PacketInfo& info) {
  // Resets what an earlier packet left behind, since walkers are handed the same info again and
  // again.
  info = PacketInfo{};
  info.position = position;
  if (position >= end) return PacketStatus::kEnd;
  uint8_t pair[2];
  // Compared by subtraction, which cannot underflow after the check above. It also keeps the "- 2"
  // for available below from wrapping.
  if (end - position < 2) {
    if (bytes.Read(position, pair, 1)) info.category = pair[0];
    return PacketStatus::kCutCode;
  }
  if (!bytes.Read(position, pair, 2)) return PacketStatus::kCutCode;
  info.category = pair[0];
  info.code = pair[1];
  const PacketLengthRule rule = LengthRuleOf(info.category, info.code);
  if (!rule.Known()) return PacketStatus::kNoLength;
  const uint32_t available = end - position - 2;
  const uint32_t need = rule.HeadNeeded();
  // Large enough for the rule that reads furthest, (0,36), whose dword at offset 156 ends at 160.
  // A rule with a later field needs kMaxPacketHead raised first.
  uint8_t head[kMaxPacketHead];
  // A length field that is itself cut off is reported like a pair without a rule, because no
  // length can be named for it.
  if (need > available || !bytes.Read(position + 2, head, need)) return PacketStatus::kNoLength;
  const int64_t length = PacketLengthFromHead(info.category, info.code, head, need);
  if (length < 0) return PacketStatus::kNoLength;
  // Here info.length stays 0, so End() does not give the packet's end; only claimedLength tells
  // how far it would reach.
  if (length > available) {
    info.claimedLength = length;
    return PacketStatus::kPastEnd;
  }
  info.length = static_cast<uint32_t>(length);
  return PacketStatus::kOk;
}

// Keeps a reference, so bytes must outlive the walker. The end is clamped to the record, and a
// start at or past it makes the first Next return kEnd.
PacketWalker::PacketWalker(const EventBytes& bytes, uint32_t start, uint32_t end)
    : bytes_(bytes), position_(start), end_(end < bytes.Size() ? end : bytes.Size()) {}

// Position and previous pair move only on kOk. After an error a further call measures the same
// packet again, and the previous pair still names the last good one, as the warning text needs.
PacketStatus PacketWalker::Next(PacketInfo& info) {
  const PacketStatus status = MeasurePacket(bytes_, position_, end_, info);
  if (status == PacketStatus::kOk) {
    position_ = info.End();
    prevCategory_ = info.category;
    prevCode_ = info.code;
  }
  return status;
}

std::string UnknownPacketWarning(const PacketInfo& bad, uint8_t prevCategory, uint8_t prevCode) {
  char text[160];
  std::snprintf(text, sizeof text, "unknown packet at 0x%x(0x%x,0x%x)\rlast code at 0x%x(0x%x,0x%x)",
                bad.position + 2u, unsigned(bad.category), unsigned(bad.code), bad.position,
                unsigned(prevCategory), unsigned(prevCode));
  return text;
}

namespace {

// Whether the packets of [from, end) walk to end exactly.
bool WalksTo(const EventBytes& bytes, uint32_t from, uint32_t end) {
  PacketWalker walker(bytes, from, end);
  PacketInfo info;
  PacketStatus status;
  while ((status = walker.Next(info)) == PacketStatus::kOk) {
  }
  return status == PacketStatus::kEnd;
}

}  // namespace

bool ScanFlagWord(EventBytes& bytes, bool set, bool& query, uint16_t mask, int32_t& imagePackets,
                  uint32_t keptEnd) {
  // Returns before query and imagePackets are touched, so their values mean nothing unless the
  // scan returned true.
  if (bytes.Size() == 0) return false;
  // query is both the mode on entry and the answer on return, so the mode is saved before the
  // answer is cleared.
  const bool queryMode = query;
  query = false;
  if (queryMode) imagePackets = 0;
  uint32_t from = 0;
  if (!queryMode && keptEnd > 0) {
    // A loaded part is walked alone: its last packet may be cut, and must
    // not take the steps recorded after it for its missing bytes. A part
    // that walks to its end exactly is marked with the rest; one that
    // breaks stays as it was, byte for byte, since past its break no packet
    // can be told from the bytes of another.
    const uint32_t loadedEnd = keptEnd < bytes.Size() ? keptEnd : bytes.Size();
    // With keptEnd 50 in a record of 80 bytes, a loaded part that breaks at 46 moves the start to
    // 50; one that ends exactly at 50 leaves it at 0, and all 80 bytes are walked.
    if (!WalksTo(bytes, 0, loadedEnd)) from = loadedEnd;
  }
  PacketWalker walker(bytes, from, bytes.Size());
  PacketInfo info;
  PacketStatus status;
  while ((status = walker.Next(info)) == PacketStatus::kOk) {
    if (info.category == evcat::kState && info.code == 12) {
      uint8_t word[2];
      const uint32_t at = info.position + 2 + evp::flags_word::kFlags;
      if (!bytes.Read(at, word, 2)) return false;
      uint16_t flags = GetLE16(word);
      if (queryMode) {
        // The walk goes on after a hit, because the image packets behind it still have to be
        // counted and the rest of the record still has to measure.
        if (flags & mask) query = true;
        continue;
      }
      flags = set ? static_cast<uint16_t>(flags | mask) : static_cast<uint16_t>(flags & ~mask);
      PutLE16(word, flags);
      // Rewriting the word cannot disturb the walk: (0,12) has a fixed length, so no packet
      // boundary depends on its value. Words changed before a later failure stay changed.
      if (!bytes.Overwrite(at, word, 2)) return false;
    } else if (queryMode && info.category == evcat::kPixels) {
      ++imagePackets;
    }
  }
  if (status == PacketStatus::kEnd) return true;
  // A single byte left over at the end fails the scan without a warning, as there is no full pair
  // to report.
  if (status != PacketStatus::kCutCode)
    Messages().ShowWarning(UnknownPacketWarning(info, walker.PreviousCategory(), walker.PreviousCode()));
  return false;
}

std::vector<uint8_t> PointListBytes(const TPoint* points, int32_t count) {
  // A zero or negative count yields an empty payload, and the loop below does not run.
  std::vector<uint8_t> bytes(count > 0 ? size_t(count) * 8 : 0);
  for (int32_t i = 0; i < count; ++i) {
    PutLEInt(bytes.data() + 8 * size_t(i), points[i].x);
    PutLEInt(bytes.data() + 8 * size_t(i) + 4, points[i].y);
  }
  return bytes;
}

std::string PacketNameBytes(std::string_view utf8, size_t maxBytes) {
  std::string bytes = Utf8ToCodePage(utf8);
  if (bytes.size() <= maxBytes) return bytes;
  // A double-byte character is kept whole or not at all.
  size_t end = 0;
  // Reading bytes[end] stays in range because the text is longer than maxBytes here. With three
  // double-byte characters and maxBytes 5, end goes 2, 4, then stops, since 6 would exceed 5, and
  // 4 bytes are kept.
  while (end < maxBytes) {
    const size_t n = IsLeadByte(static_cast<uint8_t>(bytes[end])) ? 2 : 1;
    if (end + n > maxBytes) break;
    end += n;
  }
  bytes.resize(end);
  return bytes;
}

}  // namespace kp
