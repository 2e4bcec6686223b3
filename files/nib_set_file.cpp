/*
 * Stores a set of pen nibs as a header followed by one chunk per nib, and reads it back. Both
 * directions go nib by nib through WriteNibChunk and ReadNibBody; the first writes a chunk from
 * its head on, the second expects the 8-byte head to have been read already. Saving stops at the
 * first nib that fails and commits the stream last. Loading gathers nibs in a list and touches the
 * set only when that list is not empty.
 */
#include "files/nib_set_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "files/image_chunks.h"
#include "files/preset_chunks.h"
#include "paint/nib.h"
#include "paint/nibset.h"
#include "paint/preset_file.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

uint8_t WriteNibChunk(TStream& stream, const CPenShapeObj& nib) {
  if (nib.Kind() != CPenShapeObj::kParametric && nib.Kind() != CPenShapeObj::kBitmap)
    return kPresetUnsupported;
  // Stays null for a parametric nib, so the picture step below is left out.
  const TChannel* bitmap = nib.Kind() == CPenShapeObj::kBitmap ? nib.Bitmap() : nullptr;
  if (nib.Kind() == CPenShapeObj::kBitmap && (bitmap == nullptr || !bitmap->IsValid()))
    return kPresetUnsupported;
  TNibRecord record;
  if (!WriteNibRecord(record, nib)) return kPresetUnsupported;
  const std::string name = NibNameFileBytes(nib);
  const int64_t room = PresetNameRoom(static_cast<int64_t>(name.size()));
  const int64_t start = stream.Position();
  uint8_t head[8];
  std::memcpy(head, "PSHP", 4);
  // A 5-byte name takes 8 bytes of room, so the field holds 128 and three zeros follow the name.
  // It counts neither the 8-byte head nor the picture, which is why the reader has to frame the
  // picture separately.
  const uint32_t size = static_cast<uint32_t>(kNibRecordSize + room);
  std::memcpy(head + 4, &size, 4);
  uint8_t code = kPresetOk;
  if (!stream.WriteExact(head, 8) || !stream.WriteExact(record.data(), kNibRecordSize) ||
      !stream.WriteText(name) || !stream.WriteZeros(room - static_cast<int64_t>(name.size())))
    code = kPresetShortWrite;
  if (code == kPresetOk && bitmap)
    code = WritePresetImage(stream, kImageKindChannel, bitmap->Width, bitmap->Height, bitmap->Bits);
  // The head and record may already be in the stream when a later step such as the picture fails,
  // so the whole chunk is taken back. Without a valid start position there is nothing to cut back
  // to.
  if (code != kPresetOk && start >= 0) {
    stream.SetSize(start);
    stream.SetPosition(start);
  }
  return code;
}

uint8_t ReadNibBody(TStream& stream, uint32_t size, std::unique_ptr<CPenShapeObj>& nib) {
  // Taken before anything is read, so that every failure inside the chunk can still jump to its
  // end.
  const int64_t end = stream.Position() + size;
  TNibRecord record{};
  std::string name;
  bool recordRead = false;
  uint8_t code = kPresetOk;
  if (size < kNibRecordSize) {
    code = kPresetRecordTooLarge;
  } else if (!stream.ReadExact(record.data(), kNibRecordSize)) {
    code = kPresetShortRead;
  } else {
    recordRead = true;
    const uint16_t length = NibRecordNameLength(record);
    // The subtraction cannot wrap, since a size below the record's was turned away above. Checking
    // before the name is read keeps a false length from running into whatever follows the chunk.
    if (PresetNameRoom(length) > size - kNibRecordSize) {
      code = kPresetRecordTooLarge;
    } else {
      name.resize(length);
      if (!stream.ReadExact(name.data(), length)) code = kPresetShortRead;
    }
  }
  // Passes the padding after the name, or whatever a failed read left of the chunk.
  stream.SetPosition(end);
  // Without a record it is unknown whether a picture follows; 0xFFFF matches neither kind, so none
  // is read.
  const uint16_t kind = recordRead ? NibRecordKind(record) : 0xFFFF;
  if (code == kPresetOk && NibRecordVersion(record) >= 2) code = kPresetNewerVersion;
  if (code == kPresetOk && kind != CPenShapeObj::kParametric && kind != CPenShapeObj::kBitmap)
    code = kPresetMalformed;
  // A bitmap nib's picture follows its chunk: stepped over in any case.
  std::unique_ptr<TChannel> channel;
  if (kind == CPenShapeObj::kBitmap) {
    uint64_t length = 0;
    const uint8_t imageCode = ReadPresetChannel(stream, channel, length);
    // The first error wins: a record found too new is still reported as such after its picture was
    // read.
    if (code == kPresetOk) code = imageCode;
  }
  if (code != kPresetOk) return code;

  auto made = std::make_unique<CPenShapeObj>();
  ReadNibRecord(*made, record);
  if (kind == CPenShapeObj::kBitmap) {
    if (!made->TakeBitmap(std::move(channel), false)) return kPresetMalformed;
    const int32_t scale = NibRecordScale(record);
    if (scale != made->ScalePercent()) made->SetScale(scale);
  }
  made->SetName(CodePageToUtf8(name));
  // Handed over only here, so the caller's pointer is unchanged after a failure.
  nib = std::move(made);
  return kPresetOk;
}

uint8_t SaveNibSet(const std::string& path, CPenShapeMngr& set) {
  if (set.Count() == 0) return kPresetNothing;
  if (set.Count() > kMaxPresetFileItems) return kPresetShortWrite;
  // From here on an early return leaves without Commit, and only Commit puts the new file in place
  // of the old one.
  auto out = SafeCreateFileStream(path, fmCreate);
  if (!out) return kPresetCannotCreate;
  TPresetSetHeader h;
  std::memcpy(h.bytes, "PSST", 4);
  h.Put32(4, 24);
  h.Put16(8, 1);
  h.Put16(12, static_cast<uint32_t>(set.Count()));
  h.Put16(14, static_cast<uint32_t>(set.CurrentIndex()));
  if (!out->WriteExact(h.bytes, sizeof h.bytes)) return kPresetShortWrite;
  for (int32_t i = 0; i < set.Count(); ++i)
    if (const uint8_t code = WriteNibChunk(*out, *set.GetItem(i)); code != kPresetOk) return code;
  if (!out->Commit()) return kPresetShortWrite;
  set.SetFileName(path);
  set.SetModified(false);
  return kPresetOk;
}

uint8_t LoadNibSet(const std::string& path, CPenShapeMngr& set, bool append) {
  try {
    if (!PresetFileExists(path)) return kPresetFileMissing;
    auto in = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
    if (!in) return kPresetCannotOpen;
    TPresetSetHeader h;
    if (const uint8_t code = ReadPresetSetHeader(*in, "PSST", 8, 1, h); code != kPresetOk)
      return code;
    const int32_t wanted = h.U16(12);
    if (wanted == 0) return kPresetNothing;

    std::vector<std::unique_ptr<CPenShapeObj>> loaded;
    const uint8_t loop = ReadPresetItems(*in, "PSHP", wanted, loaded,
        [&](TStream& stream, uint32_t size, std::unique_ptr<CPenShapeObj>& nib) {
          return ReadNibBody(stream, size, nib);
        });
    if (loaded.empty()) return kPresetNothing;

    if (!append) set.ClearAll();
    for (auto& nib : loaded) set.Add(std::move(nib));
    if (!append) {
      // A stored -1 becomes 0, and a stored 4 becomes 2 when only three nibs loaded. At least one
      // nib was added, so the upper bound does not fall below the lower one, as clamp requires.
      set.SetCurrentIndex(std::clamp<int32_t>(h.I16(14), 0, set.Count() - 1));
      set.SetFileName(path);
    }
    set.SetModified(append);
    // With five nibs announced and three loaded, the warning speaks of two. The loop's code is
    // returned as well, so the caller learns of an early end although nibs were kept.
    const int32_t missing = wanted - static_cast<int32_t>(loaded.size());
    if (missing > 0) ShowWarning(PresetItemsMissingText(missing, Text(TextId::NibSetWord)));
    return loop;
  } catch (const std::bad_alloc&) {
    return kPresetException;
  }
}

}  // namespace kp
