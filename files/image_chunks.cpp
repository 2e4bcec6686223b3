/*
 * Packs masks and small pictures into chunks of a layered image file and reads them back. Each
 * writer notes the stream position where its chunk begins, and its wrapper cuts the stream back
 * there on failure, so a failed part leaves no half chunk behind. Picture pixels are packed in
 * memory, optionally scrambled, then written behind a descriptor; the reader checks that
 * descriptor, undoes the scramble and unpacks, in that order. Masks go through a fixed head, a
 * name and tile runs, and enter the document only once fully read. The preview readers at the end
 * walk chunk heads until they meet a thumbnail.
 */
#include "files/image_chunks.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "document/document_picture.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "events/pack_codec.h"
#include "files/layered_file.h"
#include "files/tile_runs.h"
#include "raster/blockvch.h"
#include "raster/files.h"
#include "raster/prompter.h"
#include "raster/rasterops.h"
#include "raster/ttc.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Part of the file format: reversal and XOR both start afresh at every piece, so another value
// here would make existing version 2 chunks unreadable.
constexpr uint32_t kScramblePiece = 16384;
constexpr uint32_t kWorkingBuffer = 16384;

// The scramble and tail of our own thumbnails. Readers take these from the
// descriptor, so they are free to choose; the tail is four bytes of mark.
constexpr uint8_t kThumbGroup = 7, kThumbKey = 0x5A, kThumbStride = 11;
constexpr uint8_t kThumbTail[] = {'k', 'p', 't', 'n'};

// Reverses only whole groups and leaves a remainder as it is. A full piece of 16384 bytes with
// group 7 holds 2340 groups, 16380 bytes, so its last 4 bytes stay in place. Applying it twice
// restores the input. Groups of 0 or 1 return at once; a group of 0 would otherwise keep the loop
// from advancing.
void ReverseGroups(uint8_t* piece, uint32_t length, uint8_t group) {
  if (group <= 1) return;
  for (uint32_t at = 0; at + group <= length; at += group) std::reverse(piece + at, piece + at + group);
}

// XOR is its own inverse, so writer and reader share this. Key 0 means no XOR at all and needs the
// early return, since its complement 0xFF would flip whole bytes. Key 0x5A gives the mask 0xA5,
// and stride 11 touches bytes 0, 12, 24 and so on. A stride of 0 touches every byte.
void XorStride(uint8_t* piece, uint32_t length, uint8_t key, uint8_t stride) {
  if (key == 0) return;
  const uint8_t mask = static_cast<uint8_t>(~key);
  for (uint64_t at = 0; at < length; at += uint64_t{stride} + 1) piece[at] ^= mask;
}

// The mask chunk's head without magic and size.
struct TMaskHead {
  int32_t Index = 0;
  uint16_t Flags = 0;
  uint32_t TileWidth = 0, TileHeight = 0, TilesAcross = 0, TilesDown = 0;
  int32_t ChannelWidth = 0, ChannelHeight = 0;
  int32_t PositionX = 0, PositionY = 0;
  int32_t CanvasWidth = 0, CanvasHeight = 0;
  uint32_t Background = 0;
  uint16_t NameLength = 0, Format = 0;
};

// Leaves the size field at byte 4 as zero, because it depends on the name; the caller fills it in
// afterwards. Clearing the array first also gives the reserved bytes their zeros.
void StoreMaskHead(const TMaskHead& h, uint8_t bytes[kMaskHeadSize]) {
  std::memset(bytes, 0, kMaskHeadSize);
  PutHeadMagic(bytes, "KMSK");
  PutHead32(bytes + 8, static_cast<uint32_t>(h.Index));
  PutHead16(bytes + 12, h.Flags);
  PutHead32(bytes + 16, h.TileWidth);
  PutHead32(bytes + 20, h.TileHeight);
  PutHead32(bytes + 24, h.TilesAcross);
  PutHead32(bytes + 28, h.TilesDown);
  PutHead32(bytes + 32, static_cast<uint32_t>(h.ChannelWidth));
  PutHead32(bytes + 36, static_cast<uint32_t>(h.ChannelHeight));
  PutHead32(bytes + 40, static_cast<uint32_t>(h.PositionX));
  PutHead32(bytes + 44, static_cast<uint32_t>(h.PositionY));
  PutHead32(bytes + 48, static_cast<uint32_t>(h.CanvasWidth));
  PutHead32(bytes + 52, static_cast<uint32_t>(h.CanvasHeight));
  PutHead32(bytes + 56, h.Background);
  PutHead16(bytes + 60, h.NameLength);
  PutHead16(bytes + 62, h.Format);
}

// From the 72 bytes after magic and size.
TMaskHead LoadMaskHead(const uint8_t* b) {
  TMaskHead h;
  h.Index = HeadI32(b + 0);
  h.Flags = HeadU16(b + 4);
  h.TileWidth = HeadU32(b + 8);
  h.TileHeight = HeadU32(b + 12);
  h.TilesAcross = HeadU32(b + 16);
  h.TilesDown = HeadU32(b + 20);
  h.ChannelWidth = HeadI32(b + 24);
  h.ChannelHeight = HeadI32(b + 28);
  h.PositionX = HeadI32(b + 32);
  h.PositionY = HeadI32(b + 36);
  h.CanvasWidth = HeadI32(b + 40);
  h.CanvasHeight = HeadI32(b + 44);
  h.Background = HeadU32(b + 48);
  h.NameLength = HeadU16(b + 52);
  h.Format = HeadU16(b + 54);
  return h;
}

// Returns at the first failure and may leave a partial chunk in the stream, so call it through
// WriteMaskSafe. For a mask without content the geometry fields stay 0 and no runs follow, but the
// canvas size is stored either way.
uint8_t WriteMask(TStream& stream, const CMaskData& mask, int32_t canvasWidth,
                  int32_t canvasHeight) {
  TMaskHead head;
  head.Index = mask.Index();
  head.CanvasWidth = canvasWidth;
  head.CanvasHeight = canvasHeight;
  const bool content = mask.HasMask();
  if (content) {
    const CBlockVCH& channel = *mask.Channel;
    // Tested before anything is written, as the runs are laid out for this one tile size.
    if (channel.TileWidth() != kMaskRuns.tileSize) return frChannelTileSize;
    head.Flags = kMaskHasContent;
    head.TileWidth = static_cast<uint32_t>(channel.TileWidth());
    head.TileHeight = static_cast<uint32_t>(channel.TileHeight());
    head.TilesAcross = static_cast<uint32_t>(channel.TilesAcross());
    head.TilesDown = static_cast<uint32_t>(channel.TilesDown());
    head.ChannelWidth = channel.Width();
    head.ChannelHeight = channel.Height();
    head.PositionX = mask.OffsetX;
    head.PositionY = mask.OffsetY;
    head.Background = CBlockVCH::DefaultValue;
  }
  // Has to come before StoreMaskHead, since it also supplies the name length that goes into the
  // head.
  const std::string name = ChunkNameArea(mask.Name, head.NameLength);
  uint8_t bytes[kMaskHeadSize];
  StoreMaskHead(head, bytes);
  // The size counts the 72 head bytes after magic and size plus the name area, but not the tile
  // runs. ReadMaskChunk relies on this when it takes everything beyond 72 bytes as the name.
  PutHead32(bytes + 4, static_cast<uint32_t>(72 + name.size()));
  if (!stream.WriteExact(bytes, kMaskHeadSize) || !stream.WriteText(name)) return frShortWrite;
  return content ? WriteTileRuns(stream, *mask.Channel, kMaskRuns) : uint8_t{frOk};
}

// Whether a channel of the head's geometry is one the document can hold,
// the grid fits it, and its place on the canvas keeps every sum of the
// offsets with a coordinate in range (as a layer's canvas window does).
bool MaskGeometryFits(const TMaskHead& h) {
  if (!InRange(h.ChannelWidth, 1, kMaxTiledImageSide) ||
      !InRange(h.ChannelHeight, 1, kMaxTiledImageSide) ||
      !InRange(h.PositionX, -kMaxTiledImageSide, kMaxTiledImageSide) ||
      !InRange(h.PositionY, -kMaxTiledImageSide, kMaxTiledImageSide))
    return false;
  const uint32_t size = static_cast<uint32_t>(kMaskRuns.tileSize);
  return h.TilesAcross == (static_cast<uint32_t>(h.ChannelWidth) + size - 1) / size &&
         h.TilesDown == (static_cast<uint32_t>(h.ChannelHeight) + size - 1) / size;
}

}  // namespace

// The 0 for an unknown kind doubles as the test for it: ReadImageChunk refuses such a chunk before
// it does any arithmetic with the pixel size.
int32_t ImageKindBytes(uint16_t kind) {
  switch (kind) {
    case kImageKindThumbnail:
    case kImageKindColour: return 4;
    case kImageKindGray:
    case kImageKindChannel: return 1;
    default: return 0;
  }
}

// The fields fill the first 32 of the 40 bytes and the rest stay zero. StoredLength must be final
// by now, so WriteImageChunk sets it just before this call.
void StoreImageDescriptor(const TImageDescriptor& d, uint8_t bytes[kImageDescriptorSize]) {
  std::memset(bytes, 0, kImageDescriptorSize);
  PutHead16(bytes + 0, d.Version);
  PutHead16(bytes + 2, d.Kind);
  bytes[4] = d.GroupLength;
  bytes[5] = d.Key;
  bytes[6] = d.Stride;
  bytes[7] = d.TailBytes;
  PutHead32(bytes + 8, static_cast<uint32_t>(d.SourceWidth));
  PutHead32(bytes + 12, static_cast<uint32_t>(d.SourceHeight));
  PutHead32(bytes + 16, static_cast<uint32_t>(d.Width));
  PutHead32(bytes + 20, static_cast<uint32_t>(d.Height));
  PutHead32(bytes + 24, d.StoredLength);
  PutHead32(bytes + 28, d.UnpackedLength);
}

TImageDescriptor LoadImageDescriptor(const uint8_t bytes[kImageDescriptorSize]) {
  TImageDescriptor d;
  d.Version = HeadU16(bytes + 0);
  d.Kind = HeadU16(bytes + 2);
  d.GroupLength = bytes[4];
  d.Key = bytes[5];
  d.Stride = bytes[6];
  d.TailBytes = bytes[7];
  d.SourceWidth = HeadI32(bytes + 8);
  d.SourceHeight = HeadI32(bytes + 12);
  d.Width = HeadI32(bytes + 16);
  d.Height = HeadI32(bytes + 20);
  d.StoredLength = HeadU32(bytes + 24);
  d.UnpackedLength = HeadU32(bytes + 28);
  return d;
}

// Changes only the version and the scramble fields; kind, sizes and lengths pass through from the
// argument.
TImageDescriptor ThumbnailScramble(TImageDescriptor d) {
  d.Version = 2;
  d.GroupLength = kThumbGroup;
  d.Key = kThumbKey;
  d.Stride = kThumbStride;
  d.TailBytes = sizeof kThumbTail;
  return d;
}

// The step order matters, because the XOR positions count within the already reversed piece. With
// group 2, key 0x5A and stride 2, the bytes a b c become b a c, and then the first one is XORed:
// b^A5 a c.
void ScrambleBytes(uint8_t* bytes, uint64_t length, uint8_t group, uint8_t key, uint8_t stride) {
  for (uint64_t at = 0; at < length; at += kScramblePiece) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kScramblePiece, length - at));
    ReverseGroups(bytes + at, n, group);
    XorStride(bytes + at, n, key, stride);
  }
}

// Takes the XOR off first, while the bytes still lie where the writer XORed them, and then turns
// the groups back. In the example b^A5 a c this gives b a c and then a b c; the other order would
// leave both a and b altered.
void UnscrambleBytes(uint8_t* bytes, uint64_t length, uint8_t group, uint8_t key, uint8_t stride) {
  for (uint64_t at = 0; at < length; at += kScramblePiece) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kScramblePiece, length - at));
    XorStride(bytes + at, n, key, stride);
    ReverseGroups(bytes + at, n, group);
  }
}

// The lower bound matters for very long, thin canvases: 10000 × 10 scales to 256 by about 0.26,
// and a side of 0 would give an image without pixels, which ReadImageChunk refuses.
TRasterSize ThumbnailSizeFor(int32_t canvasWidth, int32_t canvasHeight) {
  TRectXYWH fitted{};
  FitSizeInBox(fitted, {kThumbnailEdge, kThumbnailEdge}, {canvasWidth, canvasHeight});
  return {std::max(fitted.w, 1), std::max(fitted.h, 1)};
}

// ---- masks ---------------------------------------------------------------------------

uint8_t WriteMaskSafe(TStream& stream, const CMaskData& mask, int32_t canvasWidth,
                      int32_t canvasHeight) {
  // Taken before the first write, so the cut also removes a head or name that was written before
  // the runs failed.
  const int64_t start = stream.Position();
  uint8_t code;
  try {
    code = WriteMask(stream, mask, canvasWidth, canvasHeight);
  } catch (const std::exception&) {
    code = frException;
  }
  if (code != frOk) CutBack(stream, start);
  return code;
}

// A failed mask brings a warning and the loop goes on with the next, so the result can be less
// than the number of masks. Progress steps for failed masks too.
int32_t SaveMasks(TStream& stream, TPaper& paper, TProgressSink progress) {
  const TPaperState& state = TPaperState::Of(paper);
  int32_t written = 0;
  const CMaskMngr& masks = state.MaskManager();
  for (int32_t i = 0; i < masks.Count(); ++i) {
    // Cancelling is looked at only between masks, so the chunks already written stay whole and are
    // counted in the result.
    if (progress && progress->CancelAsked()) break;
    const CMaskData& mask = *masks.Mask(i);
    if (progress) progress->Detail(FormatText(TextId::SavingDetail, {mask.Name.c_str()}));
    const uint8_t code = WriteMaskSafe(stream, mask, state.CanvasWidth(), state.CanvasHeight());
    if (code == frOk)
      ++written;
    else
      ShowWarning(FormatText(TextId::PartSaveFailed, {Text(TextId::WordMask), mask.Name.c_str(), code}));
    if (progress) progress->Step();
  }
  return written;
}

// Nothing is added to the document until the head, the name and all runs have been read, so a
// failure before the insertion leaves its masks as they were. The stream position after a failure
// is wherever reading stopped.
uint8_t ReadMaskChunk(TStream& stream, TPaper& paper, uint32_t chunkSize, TProgressSink progress) {
  try {
    // Also protects the subtraction below: with a size under 72, chunkSize - 72 would wrap to a
    // huge name length.
    if (chunkSize < 72) return frWrongSize;
    uint8_t bytes[72];
    if (!stream.ReadExact(bytes, sizeof bytes)) return frShortRead;
    const TMaskHead head = LoadMaskHead(bytes);
    if (head.Format != 0) return frNewerVersion;
    std::string name;
    if (const uint8_t code = ReadChunkString(stream, chunkSize - 72, name); code != frOk) return code;

    CMaskMngr& masks = TPaperState::Of(paper).MaskManager();
    const bool content = (head.Flags & kMaskHasContent) != 0;
    // Checked before the mask is created, so a damaged head cannot ask for an outsized channel.
    if (content && !MaskGeometryFits(head)) return frMaskCreate;
    std::unique_ptr<CMaskData> mask;
    // The inner handler reports lack of memory for the mask as frMaskCreate; the outer one would
    // turn the same exception into the general frException.
    try {
      mask = content ? std::make_unique<CMaskData>(head.Index, head.ChannelWidth,
                                                   head.ChannelHeight, masks.ThumbEdge)
                     : std::make_unique<CMaskData>(head.Index, masks.ThumbEdge);
    } catch (const std::bad_alloc&) {
      return frMaskCreate;
    }
    if (content && !mask->HasMask()) return frMaskCreate;
    // The position belongs to the content: a mask without it stays at 0, 0.
    mask->OffsetX = content ? head.PositionX : 0;
    mask->OffsetY = content ? head.PositionY : 0;
    mask->Name = name;
    if (progress) progress->Detail(FormatText(TextId::LoadingDetail, {name.c_str()}));
    if (content) {
      if (const uint8_t code = ReadTileRuns(stream, *mask->Channel, kMaskRuns, progress); code != frOk)
        return code;  // the mask goes with the unique_ptr
      mask->Channel->CompactTiles();
    }
    // The plain pointer is kept because mask is empty after the move below, while the thumbnail
    // update still needs the object.
    CMaskData* added = mask.get();
    // Inserting at the current count appends, so masks keep the order they have in the file.
    if (masks.InsertMask(masks.Count(), std::move(mask)) < 0) return frMaskInsert;
    masks.Renumber();
    masks.UpdateThumbnail(added);
    if (progress) progress->Step();
    return frOk;
  } catch (const std::exception&) {
    return frException;
  }
}

// ---- image chunks --------------------------------------------------------------------

uint8_t WriteImageChunk(TStream& stream, TImageDescriptor& descriptor, const uint8_t* pixels) {
  if (descriptor.Version != 1 && descriptor.Version != 2) return frDescriptorVersion;
  const int64_t start = stream.Position();
  if (start < 0) return frShortWrite;
  // The pixels are packed in memory first, so that version 2 scrambles them
  // before they reach the file; the bytes written are the same as packing
  // straight into the file.
  GuardedPtr<uint8_t> packed;
  uint32_t packedSize = 0;
  const uint32_t packedLength = PackToMemory(pixels, descriptor.UnpackedLength, packed, packedSize);
  if (packedLength == 0) return frOutOfMemory;
  // Version 1 has no tail, whatever TailBytes says; ReadImageChunk applies the same rule. As the
  // count is a uint8_t, the 255-byte buffer below fits every value.
  const uint8_t tail = descriptor.Version == 2 ? descriptor.TailBytes : 0;
  if (descriptor.Version == 2)
    ScrambleBytes(packed.get(), packedLength, descriptor.GroupLength, descriptor.Key,
                  descriptor.Stride);
  const uint64_t stored = uint64_t{packedLength} + tail;
  // Aligns the end of the chunk in the file, not its length. With start 100 and 1001 stored bytes,
  // 100 + 48 + 1001 = 1149 leaves 1 over a multiple of 4, so 3 zeros bring the end to 1152. The
  // outer & 3 turns a fill of 4 into 0 when the end is already aligned.
  const uint32_t zeros = static_cast<uint32_t>((4 - ((start + kImageChunkHeadSize + stored) & 3)) & 3);
  // The chunk's size field has 32 bits, so the sum is tested in 64 bits before the casts below.
  if (stored + 40 + zeros > UINT32_MAX) return frOutOfMemory;
  descriptor.StoredLength = static_cast<uint32_t>(stored);

  uint8_t head[kImageChunkHeadSize];
  PutHeadMagic(head, "KTNL");
  // Counts the 40 descriptor bytes but not magic and size: the 1001 stored bytes and 3 zeros of
  // the example above give 1044.
  PutHead32(head + 4, static_cast<uint32_t>(40 + stored + zeros));
  StoreImageDescriptor(descriptor, head + 8);
  // The tail's values are free; ours repeat a four-byte mark.
  uint8_t tailBytes[255];
  for (uint32_t i = 0; i < tail; ++i) tailBytes[i] = kThumbTail[i % sizeof kThumbTail];
  if (!stream.WriteExact(head, sizeof head) || !stream.WriteExact(packed.get(), packedLength) ||
      !stream.WriteExact(tailBytes, tail) || !stream.WriteZeros(zeros))
    return frShortWrite;
  return frOk;
}

uint8_t WriteImageChunkSafe(TStream& stream, TImageDescriptor& descriptor, const uint8_t* pixels) {
  const int64_t start = stream.Position();
  uint8_t code;
  try {
    code = WriteImageChunk(stream, descriptor, pixels);
  } catch (const std::exception&) {
    code = frException;
  }
  if (code != frOk) CutBack(stream, start);
  return code;
}

// Shrinks the composed canvas image into a temporary picture and writes that as a kind 0 chunk.
// The sides are at most 256, so the unpacked length is at most 262144 bytes and fits its 32-bit
// field.
uint8_t WriteThumbnail(TStream& stream, TPaper& paper, bool scrambled) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentPicture& picture = IDocumentPicture::Of(paper);
  const TRasterSize size = ThumbnailSizeFor(state.CanvasWidth(), state.CanvasHeight());
  TMTC thumbnail(size.Width, size.Height);
  if (!thumbnail.IsValid()) return frOutOfMemory;
  // The thumbnail never shows the grid.
  const bool grid = state.GridVisible();
  // The grid is part of the canvas image itself, so the image is composed again without it.
  // Between this and RedrawGrid there must be no return, or the user would be left with a canvas
  // lacking its grid.
  if (grid) picture.CompositeAll(false);
  ResampleSuper4x4(state.CanvasImage(), thumbnail);
  if (grid) picture.RedrawGrid();
  // Comes after the resampling, which writes the pixels whose alpha is set here.
  thumbnail.SetAlpha(255);

  TImageDescriptor d;
  d.Version = 1;
  d.Kind = kImageKindThumbnail;
  d.SourceWidth = state.CanvasWidth();
  d.SourceHeight = state.CanvasHeight();
  d.Width = size.Width;
  d.Height = size.Height;
  d.UnpackedLength = static_cast<uint32_t>(thumbnail.ByteSize());
  if (scrambled) d = ThumbnailScramble(d);
  return WriteImageChunkSafe(stream, d, thumbnail.Bits);
}

// The descriptor is overwritten as soon as the head is read, even if a later check fails, whereas
// pixels is assigned only on full success. Once the fill has been skipped, a failure to unpack
// still leaves the stream after the chunk.
uint8_t ReadImageChunk(TStream& stream, TImageDescriptor& descriptor, GuardedPtr<uint8_t>& pixels,
                       uint64_t& chunkLength) {
  uint8_t head[kImageChunkHeadSize];
  if (!stream.ReadExact(head, sizeof head)) return frShortRead;
  if (CheckChunkMagic(head, "KTNL") != frOk) return frWrongMagic;
  const uint32_t size = HeadU32(head + 4);
  descriptor = LoadImageDescriptor(head + 8);
  if (descriptor.Version != 1 && descriptor.Version != 2) return frDescriptorVersion;
  const int32_t bytesPerPixel = ImageKindBytes(descriptor.Kind);
  if (bytesPerPixel == 0) return frUnsupportedKind;
  // Every length is checked against the others before anything is
  // allocated: the stored bytes inside the chunk, the tail inside them, and
  // the unpacked length the image's size.
  const uint8_t tail = descriptor.Version == 2 ? descriptor.TailBytes : 0;
  // The order of the tests counts: size < 40 comes first so that size - 40 cannot wrap, and the
  // tail test keeps StoredLength - tail from wrapping later. The product is taken in 64 bits; a
  // 256 × 128 image of kind 0 must claim exactly 131072 bytes.
  if (size < 40 || descriptor.StoredLength > size - 40 || tail > descriptor.StoredLength ||
      !InRange(descriptor.Width, 1, kMaxTiledImageSide) ||
      !InRange(descriptor.Height, 1, kMaxTiledImageSide) ||
      uint64_t{descriptor.UnpackedLength} != uint64_t(descriptor.Width) *
                                                 uint64_t(descriptor.Height) * bytesPerPixel)
    return frWrongSize;
  // Compares the claimed length with what the stream still holds before a buffer of that size is
  // allocated.
  if (stream.Remaining() < int64_t{descriptor.StoredLength}) return frShortRead;
  // Packed bytes that could never fill the claimed size are refused before
  // the size is allocated.
  if (!PackedCanHold(descriptor.StoredLength - tail, descriptor.UnpackedLength)) return frWrongSize;

  // Small images still get the full working buffer: a 10 × 10 gray picture has 100 bytes of pixels
  // in a buffer of 16384.
  const uint64_t outputSize = std::max<uint64_t>(descriptor.UnpackedLength, kWorkingBuffer);
  GuardedPtr<uint8_t> output = GuardedAllocArray<uint8_t>(outputSize, true);
  GuardedPtr<uint8_t> stored = GuardedAllocArray<uint8_t>(std::max<uint32_t>(descriptor.StoredLength, 1));
  if (!output || !stored) return frOutOfMemory;
  if (!stream.ReadExact(stored.get(), descriptor.StoredLength)) return frShortRead;
  chunkLength = uint64_t{size} + kChunkHeadSize;
  // Skips whatever the chunk holds beyond the stored bytes, which is the zero fill in chunks
  // written here.
  if (!stream.SkipExact(int64_t{size} - 40 - descriptor.StoredLength)) return frShortRead;

  const uint32_t packedLength = descriptor.StoredLength - tail;
  if (descriptor.Version == 2)
    UnscrambleBytes(stored.get(), packedLength, descriptor.GroupLength, descriptor.Key,
                    descriptor.Stride);
  uint32_t got = 0;
  const UnpackStatus status =
      Unpack(stored.get(), packedLength, output.get(), descriptor.UnpackedLength, got);
  if (status == UnpackStatus::kNoMemory) return frOutOfMemory;
  // Output that ends early is refused too, so a caller never gets a picture with an unfilled rest.
  if (status != UnpackStatus::kOk || got != descriptor.UnpackedLength) return frWrongSize;
  pixels = std::move(output);
  return frOk;
}

// The kind is not looked at here; FindThumbnailChunk calls this only for kind 0. The copy takes
// the smaller of the two lengths, so that an 8-bit kind, with a quarter of the bytes, is not read
// past its end.
uint8_t ReadThumbnailChunk(TStream& stream, std::unique_ptr<TMTC>& image) {
  TImageDescriptor d;
  GuardedPtr<uint8_t> pixels;
  uint64_t length = 0;
  if (const uint8_t code = ReadImageChunk(stream, d, pixels, length); code != frOk) return code;
  auto result = std::make_unique<TMTC>(d.Width, d.Height);
  if (!result->IsValid()) return frOutOfMemory;
  std::memcpy(result->Bits, pixels.get(),
              static_cast<size_t>(std::min<int64_t>(result->ByteSize(), d.UnpackedLength)));
  image = std::move(result);
  return frOk;
}

uint8_t ReadChannelChunk(TStream& stream, TImageDescriptor& descriptor,
                         std::unique_ptr<TChannel>& channel, uint64_t& chunkLength) {
  GuardedPtr<uint8_t> pixels;
  if (const uint8_t code = ReadImageChunk(stream, descriptor, pixels, chunkLength); code != frOk)
    return code;
  // The kind is tested only after the whole chunk has been read, so on this error the stream is
  // already past it, and descriptor and chunkLength are filled in.
  if (descriptor.Kind != kImageKindGray && descriptor.Kind != kImageKindChannel)
    return frUnsupportedKind;
  auto result = std::make_unique<TChannel>(descriptor.Width, descriptor.Height);
  if (!result->IsValid()) return frOutOfMemory;
  std::memcpy(result->Bits, pixels.get(),
              static_cast<size_t>(std::min<int64_t>(result->ByteSize(), descriptor.UnpackedLength)));
  channel = std::move(result);
  return frOk;
}

// Starts at a chunk boundary and expects chunks to follow one another to the end of the stream.
// Finding no thumbnail counts as success and leaves image untouched, so the caller has to test
// image as well as the code.
uint8_t FindThumbnailChunk(TStream& stream, std::unique_ptr<TMTC>& image) {
  const int64_t end = stream.Size();
  for (;;) {
    const int64_t start = stream.Position();
    if (start < 0) return frSeekFailed;
    if (start >= end) return frOk;
    uint8_t head[kChunkHeadSize];
    if (!stream.ReadExact(head, sizeof head)) return frShortRead;
    const uint32_t size = HeadU32(head + 4);
    if (CheckChunkMagic(head, "KTNL") == frOk) {
      uint8_t bytes[kImageDescriptorSize];
      if (!stream.ReadExact(bytes, sizeof bytes)) return frShortRead;
      if (LoadImageDescriptor(bytes).Kind == kImageKindThumbnail) {
        // ReadThumbnailChunk reads the chunk from its magic on, so the head and descriptor bytes
        // peeked at here have to be read again.
        if (!stream.SetPosition(start)) return frSeekFailed;
        return ReadThumbnailChunk(stream, image);
      }
    }
    // Computed from the chunk's start rather than the current position, which differs if a
    // descriptor was peeked at. A chunk at 100 with size 1044 leads to 1152. Each round moves on
    // by at least the chunk head, so the loop ends even when sizes are 0.
    const int64_t next = start + kChunkHeadSize + int64_t{size};
    if (next > end) return frPastEnd;
    if (!stream.SetPosition(next)) return frSeekFailed;
  }
}

uint8_t ReadImageStreamThumbnail(TStream& stream, std::unique_ptr<TMTC>& image,
                                 TRasterSize& canvasSize) {
  try {
    TImageFileHeader header;
    if (const uint8_t code = ReadImageHeader(stream, header); code != frOk) return code;
    // Set before the search, so the canvas size is known even when the file has no thumbnail or
    // the search fails.
    canvasSize = {header.Width, header.Height};
    return FindThumbnailChunk(stream, image);
  } catch (const std::exception&) {
    return frException;
  }
}

uint8_t ReadImageFileThumbnail(const std::string& path, std::unique_ptr<TMTC>& image,
                               TRasterSize& canvasSize) {
  // Tested separately so that a missing file and one that cannot be opened give different codes.
  if (!FileExists(path)) return frFileMissing;
  auto file = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!file) return frCannotOpen;
  return ReadImageStreamThumbnail(*file, image, canvasSize);
}

}  // namespace kp
