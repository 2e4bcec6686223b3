// Pictures and layers on the clipboard.
//
// Pictures leave and enter as packed device-independent bitmaps (cfDib: the
// 40-byte information header of raster/bmp.h followed by the pixels, rows
// bottom-up). Beside them go two private formats:
//
//   "kpLayerAttr"  the head of a layer chunk of the own layered file
//                  ("KLYR", its size, the 72-byte attribute record of
//                  document/layer_attr.h with flag 0x40 set) and the name,
//                  zero-terminated and padded to 4 bytes, in the build's
//                  code page; no tiles.
//   "kpClipBox"    16 bytes: x, y, width, height (int32) of the selection's
//                  box in canvas coordinates.
//
// "kpMaskAttr", "kpMaskData" and "kpOptAttr" are registered and carry
// nothing.
//
// Every block read from the clipboard is outside data: the readers check
// each size, count and offset against the block before they use it, and a
// malformed block counts as absent.
//
// A system whose clipboard cannot hold large blocks takes a large picture
// through the file "kpClip.bmp" in the user's temporary folder instead; the
// clipboard only announces it. That system is never this one
// (UseClipboardFile is false while the system facts say the modern family),
// so the file is neither written nor read here.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "document/layer_attr.h"
#include "raster/desktop.h"
#include "raster/geometry.h"

namespace kp {

class CLayerData;
class TMTC;
class TPaper;
class TPaperState;
struct TCommandContext;

inline constexpr char kClipboardFileName[] = "kpClip.bmp";
// A packed bitmap above this many bytes goes through the file (where the
// file is used at all).
inline constexpr int64_t kClipboardFileThreshold = 0xEFFFFF;
inline constexpr int64_t kClipBoxSize = 16;
inline constexpr int64_t kLayerAttrHeadSize = 80;

// ---- formats ------------------------------------------------------------------

// Registers the five formats (at start; the others register on use too).
void RegisterClipboardFormats();
uint32_t LayerAttrClipboardFormat();
uint32_t ClipBoxClipboardFormat();

// ---- codecs (pure functions of bytes) -------------------------------------------

// Packed bottom-up bitmaps of a rect of the image (clipped to it): 24 bits
// (B, G, R, rows padded to 4 bytes with zeros) or 32 bits (B, G, R, A). The
// header: size 40, the rect's width and height, 1 plane, the depth, no
// compression, the image size; every other field 0. nullptr for an empty
// rect, an invalid image, pixels a header cannot describe (4 GB or more),
// or when the block cannot be had.
GlobalHandle MakeDib24(const TMTC& image, TRectXYWH rect);
GlobalHandle MakeDib32(const TMTC& image, TRectXYWH rect);

// The header's size and depth: |width|, |height| and the bit count; false
// for a block shorter than the header.
bool DibSize(const uint8_t* data, int64_t size, int32_t& width, int32_t& height, int32_t& bits);
// The picture of a packed bitmap of 24 or 32 bits, upright (a top-down
// bitmap reads as its bottom-up form does). 24 bits: alpha 255; 32 bits:
// alpha from the data. The pixels follow the header (of its own size) and
// a colour table of ClrUsed entries, or when that is 0, of 3 masks for a
// 32-bit bitmap of bit fields with the 40-byte header. nullptr for another
// depth or compression, a width below 1, a height of 0 or INT32_MIN, a
// header, table or rows that do not lie inside the block, or when the
// picture cannot be had.
std::unique_ptr<TMTC> DibToImage(const uint8_t* data, int64_t size);

// The "kpLayerAttr" payload of a layer: its chunk head with flag 0x40 and
// its name; nullptr when the block cannot be had.
GlobalHandle MakeLayerAttrPayload(const CLayerData& layer);
// Reads a payload: the block must hold the 80-byte head starting "KLYR",
// a size field above 71, and the size the field gives; the name is read
// inside it only, to its zero or the end of its area. False otherwise.
bool ReadLayerAttrPayload(const uint8_t* data, int64_t size, SLayerAttr& attributes,
                          std::string& name);

void StoreClipBox(const TRectXYWH& rect, uint8_t bytes[kClipBoxSize]);
// False for a block shorter than 16 bytes or a width or height below 1.
bool ReadClipBoxPayload(const uint8_t* data, int64_t size, TRectXYWH& rect);

// ---- the large-picture file ------------------------------------------------------

// The system cannot hold large blocks on its clipboard (never here).
bool UseClipboardFile();
bool NeedsClipboardFile(int64_t size);
// The temporary folder joined with "kpClip.bmp"; empty without a folder.
std::string ClipboardFileName();
bool ClipboardFileExists();
// True when there was a file to delete.
bool DeleteClipboardFile();
// The file header (14 bytes) and the bitmap, written to a temporary name
// and renamed into place: a failed write leaves no file.
bool WriteClipboardFile(const uint8_t* dib, int64_t size);
// WriteClipboardFile of the block; on failure the file is deleted.
bool WriteClipboardFileFromHandle(const GlobalBlock& block);
// The bitmap of the file (what follows its 14-byte header): nullptr unless
// the file is in use, begins "BM" and is longer than 54 bytes, and all of
// it could be read.
GlobalHandle ReadClipboardFile();

// ---- pictures in and out ------------------------------------------------------

// A packed bitmap is on the clipboard (one announced but never rendered
// does not count), or the large-picture file is in use and exists.
bool ClipboardHasImage(WindowHandle window);
bool ClipboardDibSize(WindowHandle window, int32_t& width, int32_t& height, int32_t& bits);
std::unique_ptr<TMTC> ClipboardDibImage(WindowHandle window);
std::unique_ptr<TMTC> ClipboardFileImage();
// The clipboard's picture: its packed bitmap, or without one the
// large-picture file's; nullptr when there is none or it cannot be read.
std::unique_ptr<TMTC> ClipboardImage(WindowHandle window);
// Puts a rect of the image (clipped; false when empty) on the clipboard as
// a packed bitmap of 32 or 24 bits.
bool CopyImageToClipboard(WindowHandle window, const TMTC& image, const TRectXYWH& rect, bool bits32);
inline bool CopyImageToClipboard24(WindowHandle window, const TMTC& image, const TRectXYWH& rect) {
  return CopyImageToClipboard(window, image, rect, false);
}
inline bool CopyImageToClipboard32(WindowHandle window, const TMTC& image, const TRectXYWH& rect) {
  return CopyImageToClipboard(window, image, rect, true);
}

// ---- the private formats --------------------------------------------------------

bool CopyLayerAttrToClipboard(WindowHandle window, const CLayerData& layer);
void ClearLayerAttrClipboard(WindowHandle window);
// The layer attributes on the clipboard; false when absent or malformed.
bool ReadLayerAttrFromClipboard(WindowHandle window, SLayerAttr& attributes, std::string& name);
bool WriteClipBox(WindowHandle window, const TRectXYWH& rect);
void ClearClipBox(WindowHandle window);
bool ReadClipBox(WindowHandle window, TRectXYWH& rect);

// ---- what the document window does -----------------------------------------------

// Selection use is on and the mask (−1: the current one) has content.
bool HasActiveSelection(const TPaperState& paper, int32_t maskIndex);
// The whole picture as composed (without the grid; over white while the
// background colour is hidden). With an active selection: its box on the
// canvas as the clip box, the picture outside the selection transparent, 32
// bits. Without one: 24 bits, the clip box cleared.
bool CopyPictureToClipboard(WindowHandle window, TPaper& paper);
// The layer (−1: the current one) with its attributes, its whole block as
// 32 bits; with an active selection CopyLayerPartToClipboard.
bool CopyLayerToClipboard(WindowHandle window, TPaper& paper, int32_t layerIndex);
// The selected part of the layer (−1 for either: the current one): the
// layer's attributes, the box of the layer's block and the selection as
// the clip box, and the block with only the selected part (alpha × the
// mask's value) as 32 bits. False without an active selection in the mask.
bool CopyLayerPartToClipboard(WindowHandle window, const TPaperState& paper, int32_t layerIndex,
                              int32_t maskIndex);

// What a paste reads: the picture, and the layer attributes with their name
// and the clip box when present.
struct TClipboardPaste {
  std::unique_ptr<TMTC> picture;
  std::optional<SLayerAttr> attributes;
  std::string name;
  std::optional<TRectXYWH> clipBox;
};
// False, with the warning TextId::NoBitmapOnClipboardWarning,
// when there is no picture.
bool ReadClipboardPaste(WindowHandle window, TClipboardPaste& paste);
// The clipboard's picture as a new layer with the attributes and name that
// came with it (CPasteAsNewLayerCommand): what the paste changed of what
// the window shows (TCommandChange bits), 0 when nothing was pasted (no
// picture, a refused command).
uint32_t PasteClipboardAsNewLayer(WindowHandle window, TPaper& paper, const TCommandContext& context);
// The clipboard's picture into the current layer, without attributes
// (CPasteIntoLayerCommand); what it changed, 0 when nothing was pasted.
uint32_t PasteClipboardIntoLayer(WindowHandle window, TPaper& paper, const TCommandContext& context);

}  // namespace kp
