// Documents opened from and saved as PSD: the document side of the PSD
// reader and writer (files/psd_reader.h, files/psd_writer.h).
//
// Opening: each PSD layer becomes a layer with its place (a layer that
// reaches outside the canvas gets a block of the union of both, the
// canvas window inside it), opacity, blend row, visibility, protected
// alpha and name; a PSD without layers gives one layer from the merged
// image; the extra alpha channels become masks named from the file's alpha
// names. A failed layer or mask is reported with a warning and the others
// load.
//
// Saving: every layer as its whole block with four channels (transparency,
// red, green, blue), its blend row as the row's own key (dissolve as
// "diss" with the dissolve amount as opacity), the composite image as the
// merged image, the masks up to the last one with content (at most 21) as
// named alpha channels, and a 128-pixel thumbnail. A failed save leaves the
// file that was there.
#pragma once

#include <cstdint>
#include <string>

#include "raster/bytestream.h"
#include "raster/geometry.h"

namespace kp {

class TPaper;
struct TUnsupportedContent;

// Result codes of the PSD files, beside those of files/chunk_io.h.
enum TPsdResult : uint8_t {
  prFileExists = 5,       // saving over a file without overwrite
  prNotPsd = 52,          // not a PSD this reader takes
  prCannotOpen = 53,      // the reading or writing handle cannot be made
  prNoDocument = 55,      // no document information (damaged layer records)
  prNoMergedChannel = 56,  // the merged image gave no channel
  prNoLayer = 57,         // no layer read (also: a layer without any channel)
  prNoMask = 58,          // no alpha channel became a mask
};

// Opens the PSD file as the document: 0, or the code of the first failure
// that stops the load (4 missing file, 53, 52, 55, 15 for a colour mode or
// depth other than 8-bit grayscale and RGB and 1-bit bitmap); 57 when not
// one layer (nor the merged image) could be read. The document window
// composes the document afterwards. What the file holds that is not read
// (the mode or depth of 15; the compression of channels none of which
// could be read) is named in unsupported, when given; a compression that
// lost only some layers or masks is named in their warning.
uint8_t LoadPsdFile(const std::string& path, TPaper& paper, TUnsupportedContent* unsupported = nullptr);
// The same from a stream; name is the document's file name.
uint8_t LoadPsdStream(TStream& stream, TPaper& paper, const std::string& name,
                      TUnsupportedContent* unsupported = nullptr);

// Saves the document as PSD: 0, 5 for an existing file without overwrite,
// else the writer's status as a result code. compression is the "psdSaveVer"
// setting; every value writes the same PackBits file.
uint8_t SavePsdFile(const std::string& path, TPaper& paper, int32_t compression, bool overwrite);
// The same into a stream from its position.
uint8_t SavePsdStream(TStream& stream, TPaper& paper, int32_t compression, const std::string& name);

// The thumbnail's size for a canvas: the canvas itself when it fits 128 ×
// 128, else the largest size of its aspect ratio that does; the width
// then rounded up to a multiple of 4.
TRasterSize PsdThumbnailSize(int32_t canvasWidth, int32_t canvasHeight);

}  // namespace kp
