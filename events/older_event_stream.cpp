/*
 * Checks, plays back and saves a drawing stored as a run of 16-bit opcodes with payloads. One
 * length table drives the check, the save and the look-ahead, while the readers take the payload
 * fields in stored order, so table and readers must agree on every size. A loaded stream is
 * adopted only after a walk to its end opcode. Playback then asks for an opcode and calls the
 * reader that fits it, sharing the stream's read position. A stroke is opened by ReadStrokeStart
 * and drained point by point through InStroke and PointsLeft.
 */
#include "events/older_event_stream.h"

#include <array>
#include <cstring>

#include "raster/files.h"

namespace kp {

namespace {

constexpr int32_t kStreamInitialSize = 256000;
constexpr int32_t kLoadInitialSize = 65536;
// One byte of layer, three of colour, one of flags and six 2-byte values: 1 + 3 + 1 + 12 = 17.
constexpr int64_t kStrokeSettingsSize = 17;

// Copies the bytes because a word may start at an odd address after an odd-sized payload. The
// value comes out in the host's byte order.
uint16_t WordAt(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The opcodes whose payload begins with width and height as two words. kOlderBackground lies in
// the same number range but carries three other bytes, so it stays out.
bool IsCanvasRecord(uint16_t opcode) {
  return opcode == kOlderNewCanvas || opcode == kOlderCanvasSize || opcode == kOlderResample ||
         opcode == kOlderCanvasMarker;
}

// A counted payload: fixed bytes, the count's offset, bytes per item.
int64_t CountedLength(const uint8_t* payload, int64_t available, int64_t fixed,
                      int64_t countAt, int64_t itemSize) {
  // The count can be read only if both its bytes are there. The result may still exceed what is
  // available, and comparing the two is left to the caller.
  if (available < countAt + 2) return -2;
  return fixed + itemSize * WordAt(payload + countAt);
}

// The marker order of a save: the sixteen words shuffled by a small
// generator of our own, so that a seed gives the same order everywhere.
std::array<uint16_t, kOlderMarkerCount> MarkerOrder(uint32_t seed) {
  std::array<uint16_t, kOlderMarkerCount> order;
  for (int32_t i = 0; i < kOlderMarkerCount; ++i)
    order[size_t(i)] = static_cast<uint16_t>(kOlderMarkerFirst + i);
  // The state advances by a fixed step on each call and wraps as unsigned 64-bit arithmetic, which
  // makes the sequence depend on the seed alone.
  uint64_t state = seed;
  auto next = [&state] {
    // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  // Shuffles from the top down: slot i swaps with a slot j in 0..i, possibly itself, so each
  // marker word stays in the order exactly once.
  for (int32_t i = kOlderMarkerCount - 1; i > 0; --i) {
    const auto j = static_cast<size_t>(next() % uint64_t(i + 1));
    std::swap(order[size_t(i)], order[j]);
  }
  return order;
}

}  // namespace

int64_t OlderPayloadLength(uint16_t opcode, const uint8_t* payload, int64_t available) {
  // Strokes: 17 bytes of settings, 6 of first point and 2 of count make 25, with the count at 23.
  // Ten further points give 25 + 6 * 10 = 85 bytes.
  if (IsOlderStroke(opcode)) return CountedLength(payload, available, 25, 23, 6);
  switch (opcode) {
    case kOlderEndOpcode:
    case kOlderMergeVisible:
    case kOlderTurnRight:
    case kOlderTurnLeft:
    case kOlderClearAllUndo:
    case kOlderFlipImageVertical:
    case kOlderFlipImageHorizontal:
    case kOlderTurnImageHalf:
    case kOlderInvertImage:
      return 0;
    case kOlderNewLayer:
    case kOlderDeleteLayer:
    case kOlderDuplicateLayer:
    case kOlderMergeDown:
    case kOlderWriteBack:
    case kOlderSelectLayer:
    case kOlderFlipVisibility:
    case kOlderFlipLayerVertical:
    case kOlderFlipLayerHorizontal:
    case kOlderTurnLayerHalf:
    case kOlderInvertLayer:
    case kOlderClearLayer:
    case kOlderClearLayerUndo:
      return 1;
    case kOlderMoveLayer:
    case kOlderLayerVisible:
    case kOlderLayerDensity:
    case kOlderLayerBlend:
      return 2;
    case kOlderBackground:
      return 3;
    case kOlderFillLayer:
    case kOlderNewCanvas:
    case kOlderResample:
    case kOlderCanvasMarker:
      return 4;
    case kOlderShiftLayer:
    case kOlderCanvasSize:
      return 5;
    case kOlderEraseRect:
      return 9;
    case kOlderFillRect:
      return 12;
    case kOlderErasePolygon:
      return CountedLength(payload, available, 3, 1, 4);
    case kOlderFillPolygon:
      return CountedLength(payload, available, 6, 4, 4);
    case kOlderStraightStroke:
      return 27;
    default:
      return -1;
  }
}

TEventPacket::TEventPacket() : Stream(kStreamInitialSize) {}

void TEventPacket::Clear() {
  Stream.Clear();
  RecordCount = 0;
  InStroke = false;
  PointsLeft = 0;
}

// Walks the source once, gathering results in locals, and touches the stream and the output
// arguments only after the whole record has passed.
bool TEventPacket::ValidateAndAdopt(TMyMemory& source, TOlderExtent& extent, bool& isProtected) {
  const uint8_t* bytes = source.ReadPointer();
  const int64_t size = source.Remaining();
  TOlderExtent found;
  uint32_t markers = 0;
  int32_t records = 0;
  int64_t pos = 0;
  for (;;) {
    if (size - pos < 2) return false;
    const uint16_t opcode = WordAt(bytes + pos);
    pos += 2;
    if (IsOlderMarker(opcode)) {
      // One bit per marker word, so a repeated marker counts once. Markers are passed over before
      // the record count and the first-record test, and may therefore even precede the canvas
      // record.
      markers |= 1u << (opcode - kOlderMarkerFirst);
      continue;
    }
    const bool first = records == 0;
    if (opcode == kOlderEndOpcode) {
      if (first) return false;
      ++records;
      break;
    }
    const int64_t length = OlderPayloadLength(opcode, bytes + pos, size - pos);
    if (length < 0 || length > size - pos) return false;
    if (first && opcode != kOlderNewCanvas && opcode != kOlderCanvasMarker) return false;
    // The length check above has already proved at least four payload bytes here, so both words
    // can be read.
    if (IsCanvasRecord(opcode)) {
      found.Width = std::max<int32_t>(found.Width, WordAt(bytes + pos));
      found.Height = std::max<int32_t>(found.Height, WordAt(bytes + pos + 2));
    }
    pos += length;
    ++records;
  }
  // Sixteen bits set give 65535; zero means an unmarked record, and anything between is refused.
  const bool all = markers == (1u << kOlderMarkerCount) - 1;
  if (markers != 0 && !all) return false;
  // Only the bytes through the end opcode: what follows it is not part of
  // the record.
  if (pos > Stream.Size() && !Stream.TryEnsureRoom(pos - Stream.Size())) return false;
  // Room was secured before this point, so a refused allocation has not yet cost the old contents.
  Stream.Clear();
  if (!Stream.WriteExact(bytes, pos)) return false;
  Stream.RewindRead();
  RecordCount = records;
  InStroke = false;
  PointsLeft = 0;
  extent = found;
  isProtected = all;
  return true;
}

bool TEventPacket::LoadFromFile(const std::string& path, TOlderExtent& extent,
                                bool& isProtected) {
  TMyMemory source(kLoadInitialSize);
  if (!source.LoadFromFile(path)) return false;
  return ValidateAndAdopt(source, extent, isProtected);
}

// Builds the whole output in memory and writes it in one go, so a record found bad midway never
// reaches the file.
bool TEventPacket::SaveToFile(const std::string& path, bool withMarkers, uint32_t markerSeed) {
  if (withMarkers && RecordCount < kOlderMarkedMinRecords) return false;
  // RecordCount includes the end opcode. With 48 records the interval is 48 / 18 = 2 and the
  // markers go before records 2, 4 up to 32; with 100 it is 5, and the last goes before record 80.
  // Dividing by more than sixteen lets all markers fit before the record ends.
  const int32_t interval = RecordCount / kOlderMarkerSpread;
  const auto order = MarkerOrder(markerSeed);
  Stream.RewindRead();
  const uint8_t* bytes = Stream.GetBuffer();
  const int64_t size = Stream.Size();
  std::vector<uint8_t> out;
  out.reserve(size_t(size) + 2 * kOlderMarkerCount);
  auto put = [&out](const uint8_t* p, int64_t n) { out.insert(out.end(), p, p + n); };
  int32_t record = 0, markersOut = 0;
  int64_t pos = 0;
  for (;;) {
    if (size - pos < 2) return false;
    const uint16_t opcode = WordAt(bytes + pos);
    if (IsOlderMarker(opcode)) return false;
    const int64_t length = OlderPayloadLength(opcode, bytes + pos + 2, size - pos - 2);
    if (length < 0 || length > size - pos - 2) return false;
    ++record;
    if (withMarkers && markersOut < kOlderMarkerCount && interval > 0 && record % interval == 0) {
      const uint16_t marker = order[size_t(markersOut++)];
      put(reinterpret_cast<const uint8_t*>(&marker), 2);
    }
    put(bytes + pos, 2 + length);
    pos += 2 + length;
    // Tested after the copy, so the end opcode itself is written and anything behind it is left
    // out.
    if (opcode == kOlderEndOpcode) break;
  }
  return WriteFileAtomically(path, out.data(), static_cast<int64_t>(out.size()));
}

bool TEventPacket::AppendEnd() {
  if (!Stream.WriteU16(kOlderEndOpcode)) return false;
  ++RecordCount;
  return true;
}

// Moves back two bytes without looking at them; the caller must know that the end opcode is the
// last thing written.
bool TEventPacket::StepBackOpcode() { return Stream.MoveWritePos(-2); }

// Asks for room for opcode and payload together, so a refusal leaves no opcode without its
// payload. The size is not compared with the length table: a payload of another size would shift
// every record after it.
bool TEventPacket::AppendRecord(uint16_t opcode, const void* payload, int32_t size) {
  if (size < 0 || !Stream.TryEnsureRoom(int64_t{size} + 2)) return false;
  Stream.WriteU16(opcode);
  if (size > 0) Stream.WriteExact(payload, size);
  ++RecordCount;
  return true;
}

// ---- reading ----

uint16_t TEventPacket::NextOpcode() {
  // A stored end opcode and an exhausted stream give the same value, so the caller cannot tell
  // them apart. Marker words are returned like other opcodes.
  uint16_t opcode;
  return Stream.ReadU16(opcode) ? opcode : kOlderEndOpcode;
}

// Looks ahead through the raw pointer and leaves the read position where it is.
bool TEventPacket::NextRecordWhole() const {
  auto& stream = const_cast<TMyMemory&>(Stream);
  const uint8_t* bytes = stream.ReadPointer();
  const int64_t size = Stream.Remaining();
  int64_t pos = 0;
  while (size - pos >= 2 && IsOlderMarker(WordAt(bytes + pos))) pos += 2;
  if (size - pos < 2) return false;
  const uint16_t opcode = WordAt(bytes + pos);
  const int64_t length = OlderPayloadLength(opcode, bytes + pos + 2, size - pos - 2);
  // An opcode the format does not define stands alone: the player reads it
  // and ends there.
  if (length == -1) return true;
  if (length < 0) return false;
  int64_t need = 2 + length;
  // Canvas records take 6 or 7 bytes with their opcode, so the minimum of 8 also asks for bytes
  // beyond them; a following end opcode supplies two.
  if (IsCanvasRecord(opcode)) need = std::max<int64_t>(need, 8);
  return size - pos >= need;
}

bool TEventPacket::EndsInsideRecord() const { return !NextRecordWhole(); }

bool TEventPacket::ReadColour(uint32_t& colour) {
  uint8_t rgb[3];
  if (!Stream.ReadExact(rgb, 3)) return false;
  colour = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
  return true;
}

bool TEventPacket::ReadCanvasSize(uint16_t& width, uint16_t& height) {
  return Stream.ReadU16(width) && Stream.ReadU16(height);
}

bool TEventPacket::ReadPolygon(std::vector<TPoint>& points) {
  uint16_t count;
  if (!Stream.ReadU16(count)) return false;
  // The size is set before the points are read, so after a failure the vector holds entries that
  // were never filled and must not be used. A count of 0 succeeds with an empty vector.
  points.resize(count);
  for (TPoint& p : points) {
    int16_t x, y;
    if (!Stream.ReadI16(x) || !Stream.ReadI16(y)) return false;
    p = {x, y};
  }
  return true;
}

bool TEventPacket::ReadStrokeSettings(TOlderStrokeSettings& settings) {
  uint8_t block[kStrokeSettingsSize];
  if (!Stream.ReadExact(block, kStrokeSettingsSize)) return false;
  // Unsigned fixed point with eight fraction bits: a stored 384 becomes 1.5, and the largest value
  // is just under 256.
  auto value = [&block](int at) { return static_cast<float>(WordAt(block + at)) / 256.0f; };
  settings.Layer = block[0];
  settings.Colour = (uint32_t{block[1]} << 16) | (uint32_t{block[2]} << 8) | block[3];
  settings.PressureSize = (block[4] & 1) != 0;
  settings.PressureOpacity = (block[4] & 2) != 0;
  settings.PressureEdge = (block[4] & 4) != 0;
  settings.MinSize = value(5);
  settings.Width = value(7);
  settings.Gamma = value(9);
  settings.Effect = value(11);
  settings.Env = value(13);
  settings.Speed = value(15);
  // Nothing here sets Read back to false, so a struct used again keeps true from an earlier block
  // even if this read fails.
  settings.Read = true;
  return true;
}

bool TEventPacket::ReadStrokeStart(TOlderStrokeSettings& settings, TOlderPoint& first) {
  // Any earlier stroke is closed first, so a failed read cannot leave its remaining points open.
  InStroke = false;
  PointsLeft = 0;
  int16_t x, y, p;
  uint16_t count;
  if (!ReadStrokeSettings(settings) || !Stream.ReadI16(x) || !Stream.ReadI16(y) ||
      !Stream.ReadI16(p) || !Stream.ReadU16(count))
    return false;
  first = {float(x), float(y), float(p) / 1024.0f};
  // The count covers the points after the first one, which has already been read.
  PointsLeft = count;
  InStroke = count > 0;
  return true;
}

bool TEventPacket::ReadStrokePoint(TOlderPoint& point, bool& ok) {
  ok = false;
  int16_t x, y, p;
  // With no stroke open the test stops before reading, so the stream is not advanced. Failure also
  // returns true, which ends a caller's loop; ok must be checked before the point is used.
  if (!InStroke || !Stream.ReadI16(x) || !Stream.ReadI16(y) || !Stream.ReadI16(p)) {
    InStroke = false;
    PointsLeft = 0;
    return true;
  }
  ok = true;
  point = {float(x), float(y), float(p) / 1024.0f};
  // With two points left, the first call returns false and the second returns true and closes the
  // stroke.
  if (--PointsLeft > 0) return false;
  InStroke = false;
  return true;
}

// Takes 17 + 2 + 8 = 27 bytes, matching the length table. The pen kind is handed on without a
// range check, so the caller has to test it.
bool TEventPacket::ReadStraightStroke(TOlderStrokeSettings& settings, int16_t& penKind,
                                      TPoint& from, TPoint& to) {
  int16_t x1, y1, x2, y2;
  if (!ReadStrokeSettings(settings) || !Stream.ReadI16(penKind) || !Stream.ReadI16(x1) ||
      !Stream.ReadI16(y1) || !Stream.ReadI16(x2) || !Stream.ReadI16(y2))
    return false;
  from = {x1, y1};
  to = {x2, y2};
  return true;
}

}  // namespace kp
