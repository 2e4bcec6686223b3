/*
 * Saves a brush set as a header followed by one item per brush, and loads it back. An item is a
 * PMTD chunk with a fixed record and the name, then a texture chunk and a nib chunk when the
 * record's flags announce them. The record is packed and unpacked by a pair of functions whose
 * offsets have to agree. Saving commits the stream only after the last item, and loading collects
 * the brushes in a local list before it touches the set. Failures travel as one-byte preset codes.
 */
#include "files/brush_set_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/image_chunks.h"
#include "files/nib_set_file.h"
#include "files/preset_chunks.h"
#include "paint/nib.h"
#include "paint/penmethod.h"
#include "paint/preset_file.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Bits of the record's flag word at offset 8. The first two also steer the reader, since they tell
// it which chunks to expect behind the item.
constexpr uint32_t kHasNib = 0x1, kHasTexture = 0x2, kPencil = 0x10, kGradation = 0x100,
                   kTone = 0x200, kPressureSize = 0x10000, kPressureOpacity = 0x20000;
constexpr uint8_t kMaxPenMethodType = 6;

// Copies in host byte order, with no alignment demand on the offset. The result is unsigned, so a
// field written from -1 reads back as 65535.
uint16_t Get16(const TPenMethodRecord& r, int at) {
  uint16_t v;
  std::memcpy(&v, r.data() + at, 2);
  return v;
}
// Keeps the low 16 bits only: 70000 is stored as 4464.
void Put16(TPenMethodRecord& r, int at, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(r.data() + at, &w, 2);
}

// Writes one brush at the stream's position, stopping at the first part that fails.
uint8_t WritePenMethodItem(TStream& stream, const CPenMethodObj& brush) {
  const int64_t start = stream.Position();
  const std::string name = Utf8ToCodePage(brush.Name());
  if (name.size() > 0xFFFF) return kPresetShortWrite;
  const int64_t room = PresetNameRoom(static_cast<int64_t>(name.size()));
  TPenMethodRecord record;
  WritePenMethodRecord(record, brush);
  // Has to follow WritePenMethodRecord, which zeroes the whole record first.
  Put16(record, 2, static_cast<uint32_t>(name.size()));
  uint8_t head[8];
  std::memcpy(head, "PMTD", 4);
  // The size covers the record and padded name only, so a 5-byte name padded to 8 gives 72 + 8 =
  // 80. Texture and nib carry their own sizes.
  const uint32_t size = static_cast<uint32_t>(kPenMethodRecordSize + room);
  std::memcpy(head + 4, &size, 4);
  uint8_t code = kPresetOk;
  if (!stream.WriteExact(head, 8) || !stream.WriteExact(record.data(), kPenMethodRecordSize) ||
      !stream.WriteText(name) || !stream.WriteZeros(room - static_cast<int64_t>(name.size())))
    code = kPresetShortWrite;
  if (code == kPresetOk && brush.HasTexture()) {
    const TMTC& t = *brush.Texture();
    code = WritePresetImage(stream, kImageKindColour, t.Width, t.Height, t.Bits);
  }
  if (code == kPresetOk && brush.HasNib()) code = WriteNibChunk(stream, *brush.Nib());
  // Cuts a half-written item off again, provided the starting position was known.
  if (code != kPresetOk && start >= 0) {
    stream.SetSize(start);
    stream.SetPosition(start);
  }
  return code;
}

// One brush whose chunk head was read; the stream ends after the chunk and
// whatever of its texture and nib could be framed.
uint8_t ReadPenMethodItem(TStream& stream, uint32_t size, std::unique_ptr<CPenMethodObj>& brush) {
  const int64_t end = stream.Position() + size;
  TPenMethodRecord record{};
  std::string name;
  uint8_t code = kPresetOk;
  // Tells a usable flag word from a good item: with a bad name the flags still say what has to be
  // stepped over. Without a record they stay 0 and neither chunk is tried.
  bool recordRead = false;
  if (size < kPenMethodRecordSize) {
    code = kPresetRecordTooLarge;
  } else if (!stream.ReadExact(record.data(), kPenMethodRecordSize)) {
    code = kPresetShortRead;
  } else {
    recordRead = true;
    const uint16_t length = Get16(record, 2);
    // The subtraction cannot wrap, because this branch is reached only with size at least 72.
    if (PresetNameRoom(length) > size - kPenMethodRecordSize) {
      code = kPresetRecordTooLarge;
    } else {
      name.resize(length);
      if (!stream.ReadExact(name.data(), length)) code = kPresetShortRead;
    }
  }
  // Taken on failure too, so that the chunks behind the item are read from the right place; it
  // also skips the name's padding.
  stream.SetPosition(end);
  if (code == kPresetOk && Get16(record, 4) >= 2) code = kPresetNewerVersion;
  uint32_t flags = 0;
  if (recordRead) std::memcpy(&flags, record.data() + 8, 4);

  // The texture: one that cannot be read is stepped over and the brush goes
  // on without it.
  std::unique_ptr<TMTC> texture;
  if (flags & kHasTexture) {
    uint64_t length = 0;
    if (ReadPresetTexture(stream, texture, length) != kPresetOk) texture.reset();
  }
  // The nib, with its picture.
  std::unique_ptr<CPenShapeObj> nib;
  if (flags & kHasNib) {
    const int64_t at = stream.Position();
    char tag[4];
    uint32_t nibSize = 0;
    uint8_t nibCode = kPresetOk;
    if (!stream.ReadExact(tag, 4) || !stream.ReadU32(nibSize)) nibCode = kPresetShortRead;
    else if (std::memcmp(tag, "PSHP", 4) != 0) nibCode = kPresetWrongMagic;
    else if (nibSize > static_cast<uint64_t>(stream.Remaining())) nibCode = kPresetChunkTooLarge;
    // Runs even when the brush has already failed, to move the stream on through the nib. An
    // earlier error keeps precedence over the nib's own code.
    if (nibCode == kPresetOk) nibCode = ReadNibBody(stream, nibSize, nib);
    else stream.SetPosition(at);  // not a nib: left for the walk over the chunks
    if (code == kPresetOk) code = nibCode;
  }
  // Returning any sooner would leave this brush's texture and nib in front of the next item.
  if (code != kPresetOk) return code;

  auto made = std::make_unique<CPenMethodObj>();
  if (!ReadPenMethodRecord(*made, record)) return kPresetUnsupported;
  made->SetName(CodePageToUtf8(name));
  // The local pointer still owns the texture and frees it on return, whereas the nib's ownership
  // is handed over.
  if (texture) made->SetTexture(texture.get());
  if (nib) made->AttachPenShape(std::move(nib));
  brush = std::move(made);
  return kPresetOk;
}

}  // namespace

// Bytes not set below stay 0, among them the version at offset 4 and the name length, which the
// caller fills in.
void WritePenMethodRecord(TPenMethodRecord& record, const CPenMethodObj& brush) {
  record.fill(0);
  TPenMethodParams p;
  brush.GetParams(p);
  uint32_t flags = 0;
  if (brush.HasTexture()) flags |= kHasTexture;
  if (brush.HasNib()) flags |= kHasNib;
  if (p.Kind.Channel) flags |= kPencil;
  if (p.Flags.UseGradation) flags |= kGradation;
  if (p.Flags.UseTone) flags |= kTone;
  if (p.Stroke.PressureSize) flags |= kPressureSize;
  if (p.Stroke.PressureOpacity) flags |= kPressureOpacity;
  std::memcpy(record.data() + 8, &flags, 4);
  record[16] = p.Kind.Mode;
  record[17] = p.Kind.SubMode;
  record[18] = p.Kind.SubPixel;
  // Raw bytes of Kind from its offset 4, so changing that struct's layout changes the file format.
  // ReadPenMethodRecord copies the same 12 bytes back.
  std::memcpy(record.data() + 20, reinterpret_cast<const uint8_t*>(&p.Kind) + 4, 12);
  Put16(record, 40, static_cast<uint32_t>(p.Stroke.Opacity));
  Put16(record, 42, static_cast<uint32_t>(p.Stroke.Gamma));
  Put16(record, 44, static_cast<uint32_t>(p.Stroke.Spacing));
  Put16(record, 46, static_cast<uint32_t>(p.Stroke.DenseThreshold));
  Put16(record, 48, static_cast<uint32_t>(p.Stroke.SubStepThreshold));
}

// The type is checked before the brush is touched; after that the result is whatever
// SetParamsBlock answers. Version and name length are left to the caller.
bool ReadPenMethodRecord(CPenMethodObj& brush, const TPenMethodRecord& record) {
  if (record[16] > kMaxPenMethodType) return false;
  TPenMethodParams p;
  uint32_t flags;
  std::memcpy(&flags, record.data() + 8, 4);
  p.Kind.Mode = record[16];
  p.Kind.SubMode = record[17];
  p.Kind.SubPixel = record[18];
  p.Kind.Channel = (flags & kPencil) ? 1 : 0;
  std::memcpy(reinterpret_cast<uint8_t*>(&p.Kind) + 4, record.data() + 20, 12);
  p.Flags.UseGradation = (flags & kGradation) ? 1 : 0;
  p.Flags.UseTone = (flags & kTone) ? 1 : 0;
  p.Stroke.PressureSize = (flags & kPressureSize) ? 1 : 0;
  p.Stroke.PressureOpacity = (flags & kPressureOpacity) ? 1 : 0;
  p.Stroke.Opacity = Get16(record, 40);
  p.Stroke.Gamma = Get16(record, 42);
  p.Stroke.Spacing = Get16(record, 44);
  p.Stroke.DenseThreshold = Get16(record, 46);
  p.Stroke.SubStepThreshold = Get16(record, 48);
  return brush.SetParamsBlock(p);
}

// Both count checks come before the stream is created. Any later failure returns without Commit
// and before the set's name and modified flag change.
uint8_t SavePenMethodFile(const std::string& path, CPenMethodMngr& set) {
  if (set.Count() == 0) return kPresetNothing;
  if (set.Count() > kMaxPresetFileItems) return kPresetShortWrite;
  auto out = SafeCreateFileStream(path, fmCreate);
  if (!out) return kPresetCannotCreate;
  TPresetSetHeader h;
  std::memcpy(h.bytes, "PMST", 4);
  h.Put32(4, 24);
  h.Put16(8, 1);
  h.Put16(12, static_cast<uint32_t>(set.Count()));
  h.Put16(14, static_cast<uint32_t>(set.CurrentIndex()));
  uint32_t flags = 0;
  if (set.HasSecondIndex()) {
    flags |= 1;
    h.Put16(20, static_cast<uint32_t>(set.SecondIndex()));
  }
  CPenMethodMngr::TIndexes indexes;
  if (set.GetIndexes(indexes)) {
    flags |= 2;
    // One byte per index: 300 would be kept as 44, and -1 would return as 255.
    for (int i = 0; i < CPenMethodMngr::kRememberedIndexes; ++i)
      h.bytes[22 + i] = static_cast<uint8_t>(indexes[i]);
  }
  h.Put32(16, flags);
  if (!out->WriteExact(h.bytes, sizeof h.bytes)) return kPresetShortWrite;
  for (int32_t i = 0; i < set.Count(); ++i)
    if (const uint8_t code = WritePenMethodItem(*out, *set.GetItem(i)); code != kPresetOk)
      return code;
  if (!out->Commit()) return kPresetShortWrite;
  set.SetFileName(path);
  set.SetModified(false);
  return kPresetOk;
}

// A nonzero code does not prove the set unchanged: the item loop's code is returned even after its
// brushes were taken over.
uint8_t LoadPenMethodFile(const std::string& path, CPenMethodMngr& set, bool append) {
  try {
    if (!PresetFileExists(path)) return kPresetFileMissing;
    auto in = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!in) return kPresetCannotOpen;
    TPresetSetHeader h;
    if (const uint8_t code = ReadPresetSetHeader(*in, "PMST", 8, 1, h); code != kPresetOk)
      return code;
    const int32_t wanted = h.U16(12);
    if (wanted == 0) return kPresetNothing;

    std::vector<std::unique_ptr<CPenMethodObj>> loaded;
    const uint8_t loop = ReadPresetItems(*in, "PMTD", wanted, loaded,
        [&](TStream& stream, uint32_t size, std::unique_ptr<CPenMethodObj>& brush) {
          return ReadPenMethodItem(stream, size, brush);
        });
    if (loaded.empty()) return kPresetNothing;

    if (!append) set.ClearAll();
    for (auto& brush : loaded) set.Add(std::move(brush));
    if (!append) {
      // The list held at least one brush, so the upper bound is not negative. With 5 brushes in
      // the set, a stored 12 becomes 4 and a stored -1 becomes 0.
      set.SetCurrentIndex(std::clamp<int32_t>(h.I16(14), 0, set.Count() - 1));
      if (h.U32(16) & 1) set.SetSecondIndex(h.I16(20), false);
      if (h.U32(16) & 2) {
        CPenMethodMngr::TIndexes indexes;
        for (int i = 0; i < CPenMethodMngr::kRememberedIndexes; ++i) indexes[i] = h.bytes[22 + i];
        set.SetIndexes(indexes);
      }
      set.SetFileName(path);
    }
    // An appended set no longer matches its file and counts as modified; a replaced one does not.
    set.SetModified(append);
    // With 10 brushes promised and 8 loaded, the warning reports 2.
    const int32_t missing = wanted - static_cast<int32_t>(loaded.size());
    if (missing > 0) ShowWarning(PresetItemsMissingText(missing, Text(TextId::BrushSetWord)));
    return loop;
  } catch (const std::bad_alloc&) {
    return kPresetException;
  }
}

}  // namespace kp
