/*
 * Moves pictures and layers between a document and the clipboard. Each copy first sets the private
 * formats that go with it, or clears what an earlier copy left when the clipboard was not emptied,
 * and then hands its pixels to CopyImageToClipboard. A paste reads the bitmap first, and the
 * attributes and clip box only as extras that may be absent. The codecs work on plain bytes, so
 * the clipboard and the large-picture file share them. Nothing is remembered here between calls:
 * the clipboard and that file hold all the state.
 */
#include "files/clipboard.h"
#include "document/commands/paste.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "files/layered_file.h"
#include "raster/app_profile.h"
#include "raster/bmp.h"
#include "raster/bytestream.h"
#include "raster/codepage.h"
#include "raster/color.h"
#include "raster/dib.h"
#include "raster/files.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kp {
namespace {

// Copies the bytes out instead of casting the pointer, because a field inside a clipboard block
// need not be aligned for T. The caller checks beforehand that sizeof(T) bytes are there.
template <class T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bitmap of a rect, bottom-up: the header, then per row the bytes
// rowBytes holds, written by pack (destination, source row of the image).
template <class Pack>
GlobalHandle MakeDib(const TMTC& image, TRectXYWH rect, uint16_t bits, Pack pack) {
  // ClipXYWH narrows the local copy of rect, so the header and the rows below describe the clipped
  // part, not the rect that was asked for.
  if (!image.IsValid() || !image.ClipXYWH(rect)) return nullptr;
  // A 24-bit row is padded to a multiple of 4: 5 pixels take 15 bytes and are stored in 16. Rows
  // of 32 bits need no padding. The product is taken in 64 bits so that the limit below sees the
  // true size.
  const int64_t rowBytes = bits == 24 ? BitmapRowBytes24(rect.w) : int64_t{rect.w} * 4;
  const int64_t pixelBytes = rowBytes * rect.h;
  if (pixelBytes > UINT32_MAX) return nullptr;  // beyond what a header can say
  GlobalHandle block = GlobalBlock::Allocate(kBitmapInfoHeaderSize + pixelBytes);
  if (!block) return nullptr;
  TBitmapInfoHeader header;
  header.Size = kBitmapInfoHeaderSize;
  header.Width = rect.w;
  header.Height = rect.h;
  header.Planes = 1;
  header.BitCount = bits;
  header.Compression = kBitmapRgb;
  header.SizeImage = static_cast<uint32_t>(pixelBytes);
  std::memcpy(block->Data(), &header, sizeof header);
  uint8_t* out = block->Data() + kBitmapInfoHeaderSize;
  // Walks the image upwards while the output moves forwards: for y = 10 and h = 3 the rows 12, 11
  // and 10 are written in that order.
  for (int32_t y = rect.y + rect.h - 1; y >= rect.y; --y, out += rowBytes)
    pack(out, PixelAddress32(image, rect.x, y), rect.w);
  return block;
}

// A clipboard routine's block read into a picture (the routine's data is
// valid only while it runs).
std::unique_ptr<TMTC> WithDib(WindowHandle window) {
  std::unique_ptr<TMTC> image;
  // DibToImage copies the pixels into a picture of its own, so the result stays valid after the
  // routine ends. A bitmap it refuses leaves image null.
  WithClipboardData(window, cfDib, [&](const uint8_t* data, int64_t size) {
    image = DibToImage(data, size);
    return image != nullptr;
  });
  return image;
}

}  // namespace

// ---- formats --------------------------------------------------------------------

void RegisterClipboardFormats() {
  for (const char* name : {"kpLayerAttr", "kpMaskAttr", "kpMaskData", "kpClipBox", "kpOptAttr"})
    RegisterClipboardFormat(name);
}

// Writers and readers both get the identifier through this function, so the name is spelled the
// same on both sides. The number itself is never stored.
uint32_t LayerAttrClipboardFormat() { return RegisterClipboardFormat("kpLayerAttr"); }
uint32_t ClipBoxClipboardFormat() { return RegisterClipboardFormat("kpClipBox"); }

// ---- codecs ---------------------------------------------------------------------

GlobalHandle MakeDib24(const TMTC& image, TRectXYWH rect) {
  // The padding stays zero: the block is zero-filled.
  return MakeDib(image, rect, 24, [](uint8_t* out, const uint32_t* row, int32_t w) {
    Row32To24(out, row, w);
  });
}

GlobalHandle MakeDib32(const TMTC& image, TRectXYWH rect) {
  // A picture row is already laid out as the bitmap wants it, so it is copied whole, alpha
  // included.
  return MakeDib(image, rect, 32, [](uint8_t* out, const uint32_t* row, int32_t w) {
    std::memcpy(out, row, static_cast<size_t>(w) * 4);
  });
}

// Reads the header only. A depth or compression that DibToImage refuses is still reported with
// true, so success here does not mean the picture can be read.
bool DibSize(const uint8_t* data, int64_t size, int32_t& width, int32_t& height, int32_t& bits) {
  if (!data || size < kBitmapInfoHeaderSize) return false;
  TBitmapInfoHeader header;
  std::memcpy(&header, data, sizeof header);
  // INT32_MIN has no positive counterpart in 32 bits.
  width = header.Width == INT32_MIN ? INT32_MAX : std::abs(header.Width);
  height = header.Height == INT32_MIN ? INT32_MAX : std::abs(header.Height);
  bits = header.BitCount;
  return true;
}

std::unique_ptr<TMTC> DibToImage(const uint8_t* data, int64_t size) {
  if (!data || size < kBitmapInfoHeaderSize) return nullptr;
  TBitmapInfoHeader header;
  std::memcpy(&header, data, sizeof header);
  // Longer headers than the 40-byte one are accepted; their extra fields are skipped, since the
  // offset below starts from header.Size.
  if (header.Size < kBitmapInfoHeaderSize || header.Size > size) return nullptr;
  if (header.BitCount != 24 && header.BitCount != 32) return nullptr;
  // Rows of plain pixels only: bit fields are read as B, G, R, A like the
  // plain form.
  const bool bitFields = header.Compression == kBitmapBitFields && header.BitCount == 32;
  if (header.Compression != kBitmapRgb && !bitFields) return nullptr;
  // A negative height marks a top-down bitmap and is allowed. INT32_MIN is refused because its row
  // count, 2147483648, does not fit the int32_t that Resize is given.
  if (header.Width <= 0 || header.Height == 0 || header.Height == INT32_MIN) return nullptr;
  // Where the rows begin: after the header and its colour table (the masks
  // of a bit-field bitmap follow only the 40-byte header; longer headers
  // hold them).
  int64_t tableEntries = header.ClrUsed;
  // Such a bitmap has its first row at 40 + 3 * 4 = byte 52. With a longer header the masks are
  // already counted in header.Size.
  if (tableEntries == 0 && bitFields && header.Size == kBitmapInfoHeaderSize) tableEntries = 3;
  // ClrUsed is any 32-bit number from outside; in 64 bits its product with 4 cannot wrap round to
  // a small offset that would pass the next check.
  const int64_t offset = int64_t{header.Size} + tableEntries * 4;
  if (offset > size) return nullptr;
  const bool topDown = header.Height < 0;
  // The height is widened before it is negated. The result is at least 1, which the division by
  // rows below relies on.
  const int64_t rows = topDown ? -int64_t{header.Height} : header.Height;
  const int64_t rowBytes = header.BitCount == 24 ? BitmapRowBytes24(header.Width)
                                                 : int64_t{header.Width} * 4;
  // Every row with its padding inside the block, before the picture is made.
  if (rowBytes > (size - offset) / rows) return nullptr;
  auto image = std::make_unique<TMTC>();
  if (!image->Resize(header.Width, static_cast<int32_t>(rows))) return nullptr;
  const uint8_t* row = data + offset;
  for (int64_t i = 0; i < rows; ++i, row += rowBytes) {
    // The first row of a bottom-up bitmap is the picture's last.
    uint32_t* out = PixelAddress32(*image, 0, static_cast<int32_t>(topDown ? i : rows - 1 - i));
    if (header.BitCount == 32) {
      // At 32 bits rowBytes is exactly the width times 4, so the copy fills one picture row and no
      // more.
      std::memcpy(out, row, static_cast<size_t>(rowBytes));
    } else {
      Row24To32(out, row, header.Width);
      // The source has no alpha, so each pixel is made opaque.
      for (int32_t x = 0; x < header.Width; ++x) out[x] |= 0xFF000000u;
    }
  }
  return image;
}

GlobalHandle MakeLayerAttrPayload(const CLayerData& layer) {
  TMemoryStream stream;
  // The size test also guarantees that the flag byte changed below lies inside the stream.
  if (WriteLayerChunk(stream, layer) != frOk || stream.Size() < kLayerAttrHeadSize) return nullptr;
  const int64_t bytes = stream.Size();
  // The copy's mark: the record came from the clipboard.
  uint8_t* head = stream.Memory();
  // Byte 12 of the block: the magic and size take 8 bytes, and the flag sits at offset 4 of the
  // attribute record. Only the copy in the stream is marked; the layer itself stays as it was.
  head[8 + 4] |= static_cast<uint8_t>(kLayerAttrClipboard);
  // The handle is filled from the stream's current position, which writing left at the end.
  stream.SetPosition(0);
  return StreamToGlobalHandle(stream, bytes);
}

bool ReadLayerAttrPayload(const uint8_t* data, int64_t size, SLayerAttr& attributes,
                          std::string& name) {
  if (!data || size < kLayerAttrHeadSize || std::memcmp(data, "KLYR", 4) != 0) return false;
  const uint32_t chunkSize = Load<uint32_t>(data + 4);
  // The size field counts the bytes after the first 8. With 80 in it, the block must hold 88
  // bytes: 72 of attributes and 8 of name area. The sum is made in 64 bits so that a huge size
  // field cannot wrap and pass.
  if (chunkSize < kLayerAttrSize || 8 + int64_t{chunkSize} > size) return false;
  attributes = LoadLayerAttr(data + 8);
  const std::string_view area(reinterpret_cast<const char*>(data) + kLayerAttrHeadSize,
                              chunkSize - kLayerAttrSize);
  // Without a zero, find gives npos and substr takes the whole area, so the name cannot run past
  // the chunk.
  name = CodePageToUtf8(area.substr(0, area.find('\0')));
  return true;
}

// The order x, y, w, h and the machine's own byte order must match what ReadClipBoxPayload loads
// at offsets 0, 4, 8 and 12.
void StoreClipBox(const TRectXYWH& rect, uint8_t bytes[kClipBoxSize]) {
  const int32_t values[4] = {rect.x, rect.y, rect.w, rect.h};
  std::memcpy(bytes, values, sizeof values);
}

bool ReadClipBoxPayload(const uint8_t* data, int64_t size, TRectXYWH& rect) {
  if (!data || size < kClipBoxSize) return false;
  const TRectXYWH r{Load<int32_t>(data), Load<int32_t>(data + 4), Load<int32_t>(data + 8),
                    Load<int32_t>(data + 12)};
  // Only the size is judged; x and y may be any value, negative ones included. The caller's rect
  // is written after this test, so a refused block leaves it unchanged.
  if (r.w < 1 || r.h < 1) return false;
  rect = r;
  return true;
}

// ---- the large-picture file ------------------------------------------------------

bool UseClipboardFile() { return !AppProfile().Facts().IsWindowsNT; }

// The limit itself still goes on the clipboard: 15728639 bytes do, while 15728640 (15 MiB) go
// through the file.
bool NeedsClipboardFile(int64_t size) { return UseClipboardFile() && size > kClipboardFileThreshold; }

std::string ClipboardFileName() {
  std::string folder = AppProfile().TempFolder();
  // An empty result means there is nowhere to put the file; the functions below test for it before
  // they touch the disk.
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder + kClipboardFileName;
}

bool ClipboardFileExists() {
  const std::string path = ClipboardFileName();
  struct stat info {};
  // Only a regular file counts. A folder with that name is treated as absent, so
  // DeleteClipboardFile does not try to remove it.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DeleteClipboardFile() {
  return ClipboardFileExists() && ::unlink(ClipboardFileName().c_str()) == 0;
}

bool WriteClipboardFile(const uint8_t* dib, int64_t size) {
  const std::string path = ClipboardFileName();
  // The file size, 14 bytes more than the bitmap, must fit the 32-bit field of the file header.
  if (path.empty() || !dib || size <= 0 || size + kBitmapFileHeaderSize > UINT32_MAX) return false;
  TBitmapFileHeader file;
  file.FileSize = static_cast<uint32_t>(size + kBitmapFileHeaderSize);
  // The pixels start at 14 + 40 = byte 54. This holds for bitmaps as MakeDib builds them, with the
  // 40-byte header and no colour table.
  file.OffBits = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
  uint8_t head[kBitmapFileHeaderSize];
  StoreBitmapFileHeader(file, head);
  return WriteFileAtomically(path, [&](TStream& out) {
    return out.WriteExact(head, sizeof head) && out.WriteExact(dib, size);
  });
}

bool WriteClipboardFileFromHandle(const GlobalBlock& block) {
  if (WriteClipboardFile(block.Data(), block.Size())) return true;
  // A write that failed may have left the picture of an earlier copy in place; it is removed so
  // that a paste does not take it for this one.
  DeleteClipboardFile();
  return false;
}

GlobalHandle ReadClipboardFile() {
  if (!UseClipboardFile()) return nullptr;
  const std::string path = ClipboardFileName();
  if (path.empty()) return nullptr;
  auto stream = SafeCreateFileStream(path, fmOpenRead);
  if (!stream) return nullptr;
  uint8_t head[kBitmapFileHeaderSize];
  const int64_t fileSize = stream->Size();
  // At least one byte must follow the two headers. Reading the file header leaves the stream at
  // byte 14, where the packed bitmap starts, so the rest of the file goes into the handle as it
  // is.
  if (fileSize <= kBitmapFileHeaderSize + kBitmapInfoHeaderSize ||
      !stream->ReadExact(head, sizeof head) || LoadBitmapFileHeader(head).Type != kBitmapFileType)
    return nullptr;
  return StreamToGlobalHandle(*stream, fileSize - kBitmapFileHeaderSize);
}

// ---- pictures in and out ------------------------------------------------------

bool ClipboardHasImage(WindowHandle window) {
  // Tells only that something is there. ClipboardImage can still give nullptr when the bitmap
  // turns out to be unreadable.
  return ClipboardHasFormat(window, cfDib) || (UseClipboardFile() && ClipboardFileExists());
}

bool ClipboardDibSize(WindowHandle window, int32_t& width, int32_t& height, int32_t& bits) {
  return WithClipboardData(window, cfDib, [&](const uint8_t* data, int64_t size) {
    return DibSize(data, size, width, height, bits);
  });
}

std::unique_ptr<TMTC> ClipboardDibImage(WindowHandle window) { return WithDib(window); }

std::unique_ptr<TMTC> ClipboardFileImage() {
  GlobalHandle block = ReadClipboardFile();
  // The picture holds its own pixels, so the block may be released on return.
  return block ? DibToImage(block->Data(), block->Size()) : nullptr;
}

std::unique_ptr<TMTC> ClipboardImage(WindowHandle window) {
  // An exception while the picture is read, such as one from a failed allocation, ends here as
  // nullptr, which the paste functions report as no picture.
  try {
    // Another program's picture of any depth reaches us as 32 bits (the
    // platform converts it); a packed bitmap of fewer bits is not read.
    if (!ClipboardHasFormat(window, cfDib)) return ClipboardFileImage();
    // The file is no second chance: when a bitmap is on the clipboard but cannot be read, the
    // result is nullptr.
    return ClipboardDibImage(window);
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool CopyImageToClipboard(WindowHandle window, const TMTC& image, const TRectXYWH& rect,
                          bool bits32) {
  GlobalHandle block = bits32 ? MakeDib32(image, rect) : MakeDib24(image, rect);
  if (!block) return false;
  if (NeedsClipboardFile(block->Size())) {
    // The clipboard only announces the bitmap here; the pixels go to the file, and whether that
    // write worked is the result.
    SetClipboardDelayed(window, cfDib);
    return WriteClipboardFileFromHandle(*block);
  }
  const bool put = SetClipboardHandle(window, cfDib, block);
  if (!put) DebugLog().Write("CopyImageToClipboard: the clipboard did not take the bitmap");
  // An older large picture must not stand in for this one.
  DeleteClipboardFile();
  return put;
}

// ---- the private formats --------------------------------------------------------

bool CopyLayerAttrToClipboard(WindowHandle window, const CLayerData& layer) {
  GlobalHandle block = MakeLayerAttrPayload(layer);
  return block && SetClipboardHandle(window, LayerAttrClipboardFormat(), block);
}

void ClearLayerAttrClipboard(WindowHandle window) {
  // Announces the format without data in place of an earlier payload, so the next paste does not
  // give a picture the name and attributes of a layer it did not come from.
  SetClipboardDelayed(window, LayerAttrClipboardFormat());
}

bool ReadLayerAttrFromClipboard(WindowHandle window, SLayerAttr& attributes, std::string& name) {
  return WithClipboardData(window, LayerAttrClipboardFormat(),
                           [&](const uint8_t* data, int64_t size) {
                             // A payload that fails its checks makes the whole call false, the
                             // same answer as for an absent format.
                             return ReadLayerAttrPayload(data, size, attributes, name);
                           });
}

bool WriteClipBox(WindowHandle window, const TRectXYWH& rect) {
  GlobalHandle block = GlobalBlock::Allocate(kClipBoxSize);
  if (!block) return false;
  StoreClipBox(rect, block->Data());
  return SetClipboardHandle(window, ClipBoxClipboardFormat(), block);
}

void ClearClipBox(WindowHandle window) { SetClipboardDelayed(window, ClipBoxClipboardFormat()); }

bool ReadClipBox(WindowHandle window, TRectXYWH& rect) {
  return WithClipboardData(window, ClipBoxClipboardFormat(), [&](const uint8_t* data, int64_t size) {
    return ReadClipBoxPayload(data, size, rect);
  });
}

// ---- what the document window does -----------------------------------------------

bool HasActiveSelection(const TPaperState& paper, int32_t maskIndex) {
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  // Both are needed: a mask with content does not count while selection use is off.
  return paper.SelectionEnabled && CMaskData::HasMask(paper.MaskAt(maskIndex));
}

bool CopyPictureToClipboard(WindowHandle window, TPaper& paper) {
  ScopedWaitCursor wait;
  // The clipboard is emptied unless the program owns it; what it keeps of
  // an earlier copy of ours (a layer's attributes, a clip box) is cleared.
  const bool emptied = ClearClipboard(window, false);
  if (!emptied) ClearLayerAttrClipboard(window);
  const TRectXYWH canvas{0, 0, TPaperState::Of(paper).CanvasWidth(),
                         TPaperState::Of(paper).CanvasHeight()};
  // Composed without the grid, over white while the background colour is
  // hidden (the background is white then); the view's composite comes back
  // afterwards.
  TMTC picture;
  IDocumentPicture::Of(paper).CompositeRectOverColor(canvas, false);
  const bool made = picture.Resize(canvas.w, canvas.h) &&
                    picture.CopyFromAt(0, 0, TPaperState::Of(paper).CanvasImage());
  // Runs before made is tested, so the view gets its normal composite back even when the copy of
  // the canvas failed.
  IDocumentPicture::Of(paper).CompositeRect(canvas, true);
  if (!made) return false;
  const CMaskData* mask = TPaperState::Of(paper).CurrentMask();
  if (!HasActiveSelection(TPaperState::Of(paper), -1)) {
    // Without a selection there is no transparency to carry, so 24 bits are enough.
    if (!emptied) ClearClipBox(window);
    return CopyImageToClipboard24(window, picture, canvas);
  }
  TRectLTRB box;
  TRectXYWH boxRect;
  // A selection can reach beyond the canvas; only the part inside becomes the clip box. When
  // nothing is left inside, the other branch drops the clip box and leaves the alpha to the mask
  // values below.
  if (mask->ContentBounds(box) && IntersectLTRB(box, {0, 0, canvas.w, canvas.h})) {
    LTRBToXYWH(box, boxRect);
    WriteClipBox(window, boxRect);
    // Everything starts transparent and only the box becomes opaque, so pixels outside it stay at
    // 0 when the loop below multiplies.
    picture.SetAlpha(0);
    picture.SetAlphaRect(boxRect, 255);
  } else {
    if (!emptied) ClearClipBox(window);
    picture.SetAlpha(255);
  }
  // The selection's values scale the alpha: the part outside is transparent.
  for (int32_t y = 0; y < canvas.h; ++y) {
    uint32_t* row = PixelAddress32(picture, 0, y);
    for (int32_t x = 0; x < canvas.w; ++x) {
      // Negative values from the mask count as 0; cast to unsigned they would become huge factors.
      const int32_t m = std::max(mask->ValueAtCanvas(x, y), 0);
      // Inside the box the alpha is 255, so a mask value of 128 gives 128; outside it, 0 stays 0.
      const uint32_t a = MulDiv255(ChannelA(row[x]), static_cast<uint32_t>(m));
      // Only the alpha byte is replaced. The colours are not multiplied by it, so a half-selected
      // pixel keeps its full colour.
      row[x] = (row[x] & 0x00FFFFFFu) | a << 24;
    }
  }
  return CopyImageToClipboard32(window, picture, canvas);
}

bool CopyLayerToClipboard(WindowHandle window, TPaper& paper, int32_t layerIndex) {
  const TPaperState& state = TPaperState::Of(paper);
  // With a selection the other function does the whole job, including the choice of the current
  // layer for a negative index, so the clipboard must not be touched before this point.
  if (HasActiveSelection(state, -1)) return CopyLayerPartToClipboard(window, state, layerIndex, -1);
  if (layerIndex < 0) layerIndex = TPaperState::Of(paper).CurrentLayerIndex();
  const CLayerData* layer = TPaperState::Of(paper).LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  ScopedWaitCursor wait;
  // Only the clip box needs clearing, because the attributes are overwritten by the next step.
  if (!ClearClipboard(window, true)) ClearClipBox(window);
  if (!CopyLayerAttrToClipboard(window, *layer)) return false;
  TMTC pixels;
  const TRasterSize block = layer->BlockSize();
  // The picture has the size of the layer's block, not of the canvas.
  if (!pixels.Resize(block.Width, block.Height) || !layer->DrawTo(pixels)) return false;
  return CopyImageToClipboard32(window, pixels, {0, 0, block.Width, block.Height});
}

bool CopyLayerPartToClipboard(WindowHandle window, const TPaperState& paper, int32_t layerIndex,
                              int32_t maskIndex) {
  if (!HasActiveSelection(paper, maskIndex)) return false;
  if (layerIndex < 0) layerIndex = paper.CurrentLayerIndex();
  if (maskIndex < 0) maskIndex = paper.CurrentMaskIndex();
  const CLayerData* layer = paper.LayerAt(layerIndex);
  const CMaskData* mask = paper.MaskAt(maskIndex);
  if (!layer || !layer->Pixels) return false;
  ScopedWaitCursor wait;
  // The masked copy is made before the clipboard is emptied, so a failure here leaves the
  // clipboard's contents alone. The layer itself is not changed.
  std::unique_ptr<CLayerData> part = MaskedLayerCopy(*layer, *mask);
  if (!part) return false;
  const bool emptied = ClearClipboard(window, false);
  // The attributes come from the full layer, not from the masked part, so they match the bitmap
  // below, which also covers the whole block.
  if (!CopyLayerAttrToClipboard(window, *layer)) return false;
  TRectLTRB box, content;
  layer->BlockBounds(box);
  // The box shrinks to what the layer's block and the selection share. If they share nothing, an
  // old clip box is cleared and the copy still goes on.
  if (mask->ContentBounds(content) && IntersectLTRB(box, content)) {
    TRectXYWH boxRect;
    LTRBToXYWH(box, boxRect);
    WriteClipBox(window, boxRect);
  } else if (!emptied) {
    ClearClipBox(window);
  }
  TMTC pixels;
  const TRasterSize block = layer->BlockSize();
  // The part is drawn into a picture of the full block's size, so the selected pixels keep their
  // place within the layer.
  if (!pixels.Resize(block.Width, block.Height) || !part->DrawTo(pixels)) return false;
  return CopyImageToClipboard32(window, pixels, {0, 0, block.Width, block.Height});
}

bool ReadClipboardPaste(WindowHandle window, TClipboardPaste& paste) {
  // Starts from an empty result, so nothing of an earlier paste survives in fields that this one
  // does not fill.
  paste = TClipboardPaste{};
  paste.picture = ClipboardImage(window);
  if (!paste.picture) {
    ShowWarning(Text(TextId::NoBitmapOnClipboardWarning));
    return false;
  }
  SLayerAttr attributes;
  // Missing or malformed attributes do not stop the paste: the picture goes on without them, and
  // the name is emptied because it belongs to them.
  if (ReadLayerAttrFromClipboard(window, attributes, paste.name))
    paste.attributes = attributes;
  else
    paste.name.clear();
  TRectXYWH box;
  // The box is optional in the same way; clipBox stays without a value when it is absent or
  // refused.
  if (ReadClipBox(window, box)) paste.clipBox = box;
  return true;
}

uint32_t PasteClipboardAsNewLayer(WindowHandle window, TPaper& paper, const TCommandContext& context) {
  TClipboardPaste paste;
  if (!ReadClipboardPaste(window, paste)) return 0;
  // The command is given a pointer into paste, and null when no attributes came. The paste is
  // declared first and therefore outlives the command.
  CPasteAsNewLayerCommand command(*paste.picture, paste.attributes ? &*paste.attributes : nullptr,
                                  paste.name);
  return command.Run(paper, context) ? command.Changes() : 0;
}

uint32_t PasteClipboardIntoLayer(WindowHandle window, TPaper& paper, const TCommandContext& context) {
  // Reads the picture alone: attributes and a clip box on the clipboard have no effect on this
  // paste.
  std::unique_ptr<TMTC> picture = ClipboardImage(window);
  if (!picture) {
    ShowWarning(Text(TextId::NoBitmapOnClipboardWarning));
    return 0;
  }
  // The target is the layer that is current at this moment. The picture stays owned here until the
  // command has run.
  CPasteIntoLayerCommand command(TPaperState::Of(paper).CurrentLayerIndex(), *picture, nullptr, {});
  return command.Run(paper, context) ? command.Changes() : 0;
}

}  // namespace kp
