/*
 * Saves a set of patterns and screen tones to one file and loads it again. Saving writes a header,
 * then for each item a record, its name and its picture, and changes the set's name and modified
 * flag only after the file is committed. Loading builds the items in a list of its own and touches
 * the set's contents only when at least one came through, so a bad file leaves the old set
 * standing. A damaged item costs just itself where its chunk can still be framed, and the user is
 * warned how many are missing.
 */
#include "files/tone_set_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/image_chunks.h"
#include "files/preset_chunks.h"
#include "paint/preset_file.h"
#include "paint/toneset.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

// The 80-byte head less its tag and size, which are handled apart from the record.
constexpr uint32_t kRecordSize = 72;
constexpr uint32_t kFlagAutoName = 0x1, kFlagInverted = 0x2, kFlagBitmap = 0x100;

// The record as raw bytes that start at zero, so fields not put, such as the tone values of a
// bitmap pattern, are written as zeros. Values are copied in the machine's own byte order, which
// agrees with the file on little-endian machines; the copying also avoids unaligned reads.
struct TPatternRecord {
  uint8_t b[kRecordSize] = {};
  uint16_t U16(int at) const {
    uint16_t v;
    std::memcpy(&v, b + at, 2);
    return v;
  }
  uint32_t U32(int at) const {
    uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
  }
  int32_t I32(int at) const { return static_cast<int32_t>(U32(at)); }
  float F32(int at) const {
    float v;
    std::memcpy(&v, b + at, 4);
    return v;
  }
  void Put16(int at, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(b + at, &w, 2);
  }
  void Put32(int at, uint32_t v) { std::memcpy(b + at, &v, 4); }
  void PutF32(int at, float v) { std::memcpy(b + at, &v, 4); }
};
// Record offsets (the chunk's offset less 8).
constexpr int kRecKind = 2, kRecNameLength = 4, kRecVersion = 6, kRecFlags = 8, kRecScale = 12,
              kRecOriginX = 16, kRecOriginY = 20, kRecWidth = 24, kRecHeight = 28, kRecTone = 40;

// Writes one item as head, record, padded name and picture. On a failure after writing began, the
// stream is cut back to where the item started.
uint8_t WritePatternItem(TStream& stream, const CPatObj& item) {
  const int64_t start = stream.Position();
  const TChannel* channel = item.Channel();
  // Refused before the first byte is written, so there is nothing to cut back.
  if ((item.Kind != kPatternBitmap && item.Kind != kPatternTone) || channel == nullptr ||
      !channel->IsValid())
    return kPresetUnsupported;
  const std::string name = Utf8ToCodePage(item.Name);
  // The length field has 16 bits; a longer name would be stored with a wrong length.
  if (name.size() > 0xFFFF) return kPresetShortWrite;
  const int64_t room = PresetNameRoom(static_cast<int64_t>(name.size()));
  TPatternRecord r;
  // ReadPatternItem refuses a record whose first field is anything but 8.
  r.Put16(0, 8);
  r.Put16(kRecKind, item.Kind);
  r.Put16(kRecNameLength, static_cast<uint32_t>(name.size()));
  r.Put16(kRecVersion, 1);
  const auto& pattern = static_cast<const CPat8&>(item);
  uint32_t flags = pattern.Inverted ? kFlagInverted : 0;
  if (item.IsTone()) {
    const SToneAttr& a = static_cast<const CPat8Tone&>(item).Attr();
    if (a.AutoName) flags |= kFlagAutoName;
    r.Put32(kRecTone, a.Kind);
    r.PutF32(kRecTone + 4, a.Resolution);
    r.PutF32(kRecTone + 8, a.LineCount);
    r.PutF32(kRecTone + 12, a.Density);
    r.PutF32(kRecTone + 16, a.Angle);
    r.Put32(kRecTone + 20, static_cast<uint32_t>(a.Softness));
  } else {
    flags |= kFlagBitmap;
  }
  r.Put32(kRecFlags, flags);
  r.Put32(kRecScale, static_cast<uint32_t>(item.Scale));
  r.Put32(kRecOriginX, static_cast<uint32_t>(item.OriginX));
  r.Put32(kRecOriginY, static_cast<uint32_t>(item.OriginY));
  // A tone stores the size of its picture, a bitmap pattern the item's own size.
  r.Put32(kRecWidth, static_cast<uint32_t>(item.IsTone() ? channel->Width : item.Width));
  r.Put32(kRecHeight, static_cast<uint32_t>(item.IsTone() ? channel->Height : item.Height));
  uint8_t head[8];
  std::memcpy(head, "KPAT", 4);
  // Covers the record and the padded name but not the picture. A name of 5 bytes takes 8, so the
  // size is 80 and 3 zeros follow the name.
  const uint32_t size = static_cast<uint32_t>(kRecordSize + room);
  std::memcpy(head + 4, &size, 4);
  uint8_t code = kPresetOk;
  if (!stream.WriteExact(head, 8) || !stream.WriteExact(r.b, kRecordSize) ||
      !stream.WriteText(name) || !stream.WriteZeros(room - static_cast<int64_t>(name.size())))
    code = kPresetShortWrite;
  if (code == kPresetOk)
    code = WritePresetImage(stream, item.IsTone() ? kImageKindGray : kImageKindChannel,
                            channel->Width, channel->Height, channel->Bits);
  // With a start position that could not be told, cutting back is left out.
  if (code != kPresetOk && start >= 0) {
    stream.SetSize(start);
    stream.SetPosition(start);
  }
  return code;
}

// One pattern whose chunk head (tag and size) was read; the stream ends
// after the chunk and its picture when they can be framed.
uint8_t ReadPatternItem(TStream& stream, CToneMngr& set, uint32_t size,
                        std::unique_ptr<CPatObj>& item) {
  // Where the picture begins, fixed before the record is looked at, so that a bad record does not
  // move it.
  const int64_t end = stream.Position() + size;
  TPatternRecord r;
  std::string name;
  uint8_t code = kPresetOk;
  // The order matters: the name is measured against size - kRecordSize, which would wrap if a
  // short size got that far.
  if (size < kRecordSize) code = kPresetRecordTooLarge;
  else if (!stream.ReadExact(r.b, kRecordSize)) code = kPresetShortRead;
  else if (PresetNameRoom(r.U16(kRecNameLength)) > size - kRecordSize) code = kPresetRecordTooLarge;
  if (code == kPresetOk) {
    name.resize(r.U16(kRecNameLength));
    if (!stream.ReadExact(name.data(), static_cast<int64_t>(name.size()))) code = kPresetShortRead;
  }
  if (code == kPresetOk && r.U16(0) != 8) code = kPresetMalformed;
  if (code == kPresetOk && r.U16(kRecVersion) >= 2) code = kPresetNewerVersion;
  if (code == kPresetOk && r.U16(kRecKind) > kPatternTone) code = kPresetMalformed;
  stream.SetPosition(end);

  // The picture follows the chunk; it is stepped over whatever became of
  // the record.
  std::unique_ptr<TChannel> channel;
  uint64_t length = 0;
  // The picture is read even after a bad record, which brings the stream to the next item. The
  // record's code then takes precedence over the picture's.
  const uint8_t imageCode = ReadPresetChannel(stream, channel, length);
  if (code != kPresetOk) return code;
  if (imageCode != kPresetOk) return imageCode;

  const uint32_t flags = r.U32(kRecFlags);
  const TPoint origin{r.I32(kRecOriginX), r.I32(kRecOriginY)};
  std::unique_ptr<CPatObj> pattern;
  if (r.U16(kRecKind) == kPatternBitmap) {
    // Made at 100 percent; the stored scale is set below, once the pattern can tell its range.
    pattern = set.NewPattern(*channel, 100, &origin);
  } else {
    SToneAttr a;
    InitToneAttr(a);
    a.Kind = r.U32(kRecTone);
    a.Resolution = r.F32(kRecTone + 4);
    a.LineCount = r.F32(kRecTone + 8);
    const float density = r.F32(kRecTone + 12);
    // A NaN would pass through the clamp unchanged, so values that are not finite become 0 first.
    a.Density = std::isfinite(density) ? std::clamp(density, 0.0f, 100.0f) : 0.0f;
    a.Angle = r.F32(kRecTone + 16);
    a.Softness = std::clamp(r.I32(kRecTone + 20), 0, 100);
    a.AutoName = (flags & kFlagAutoName) ? 1 : 0;
    // Written as negated range checks because comparisons with NaN are false: a NaN pitch or angle
    // is refused instead of slipping through.
    const float pitch = TonePitch(a);
    if (!(std::isfinite(pitch) && pitch >= kMinTonePitch && pitch <= kMaxTonePitch) ||
        !(a.Angle >= 0 && a.Angle <= 90))
      return kPresetMalformed;
    auto tone = set.NewTone(a, false, channel.get());
    if (!tone) return kPresetMalformed;
    tone->OriginX = origin.x;
    tone->OriginY = origin.y;
    pattern = std::move(tone);
  }
  // Just a bitmap pattern can be null here, as a failed tone has already returned.
  if (!pattern) return kPresetCannotAdd;
  int32_t lowest = 100, highest = 100;
  pattern->GetScaleRange(lowest, highest);
  // Clamping needs its lower bound not above the upper one. A range of 120 to 100 becomes 100 to
  // 100.
  pattern->Scale = std::clamp(r.I32(kRecScale), std::min(lowest, highest), highest);
  pattern->SetName(CodePageToUtf8(name));
  static_cast<CPat8&>(*pattern).Inverted = (flags & kFlagInverted) ? 1 : 0;
  // The caller's pointer is set on success alone; the failures above leave it as it was.
  item = std::move(pattern);
  return kPresetOk;
}

}  // namespace

uint8_t SaveToneSetFile(const std::string& path, CToneMngr& set) {
  if (set.Count() == 0) return kPresetNothing;
  // Keeps the count within what the header can carry.
  if (set.Count() > kMaxPresetFileItems) return kPresetShortWrite;
  auto out = SafeCreateFileStream(path, fmCreate);
  if (!out) return kPresetCannotCreate;
  TPresetSetHeader h;
  std::memcpy(h.bytes, "PTST", 4);
  h.Put32(4, 24);
  h.Put16(10, 1);
  h.Put16(12, static_cast<uint32_t>(set.Count()));
  // Stored in 16 bits and read back as signed: an index of -1 is written as 0xFFFF, and loading
  // turns it into 0.
  h.Put16(14, static_cast<uint32_t>(set.CurrentIndex()));
  if (!out->WriteExact(h.bytes, sizeof h.bytes)) return kPresetShortWrite;
  for (int32_t i = 0; i < set.Count(); ++i)
    if (const uint8_t code = WritePatternItem(*out, *set.GetItem(i)); code != kPresetOk) return code;
  // Until this succeeds the old file stays in place, and the returns above leave the set's name
  // and flag as they were.
  if (!out->Commit()) return kPresetShortWrite;
  set.SetFileName(path);
  set.SetModified(false);
  return kPresetOk;
}

uint8_t LoadToneSetFile(const std::string& path, CToneMngr& set, bool append) {
  try {
    if (!PresetFileExists(path)) return kPresetFileMissing;
    auto in = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!in) return kPresetCannotOpen;
    TPresetSetHeader h;
    if (const uint8_t code = ReadPresetSetHeader(*in, "PTST", 10, 1, h); code != kPresetOk)
      return code;
    if (h.U16(8) != 0) return kPresetMalformed;
    const int32_t wanted = h.U16(12);
    if (wanted == 0) return kPresetNothing;

    std::vector<std::unique_ptr<CPatObj>> loaded;
    // The set is needed to make the patterns, but they are gathered in loaded and not added yet.
    ReadPresetItems(*in, "KPAT", wanted, loaded,
        [&](TStream& stream, uint32_t size, std::unique_ptr<CPatObj>& item) {
          return ReadPatternItem(stream, set, size, item);
        });
    // Must come before DeleteAll: a file in which no pattern could be read does not empty the set.
    if (loaded.empty()) return kPresetNothing;

    if (!append) set.DeleteAll();
    for (auto& item : loaded) set.Add(std::move(item));
    if (!append) {
      set.SetCurrentIndex(std::max<int32_t>(h.I16(14), 0));
      set.SetFileName(path);
    }
    // A replaced set equals its file, while an appended one differs from the file it belongs to.
    set.SetModified(append);
    // Moving the items out did not change the size of loaded. If the header says 10 and 8 were
    // read, the user is warned of 2 and the load still counts as done.
    const int32_t missing = wanted - static_cast<int32_t>(loaded.size());
    if (missing > 0) ShowWarning(PresetItemsMissingText(missing, Text(TextId::ToneSetWord)));
    return kPresetOk;
  } catch (const std::bad_alloc&) {
    // Running out of memory anywhere above becomes a result code, so callers need not catch it.
    return kPresetException;
  }
}

}  // namespace kp
