// Reading a picture file of any kind the image library knows into a new
// 32-bit raster: the image import of the main window, the texture, nib,
// brush and tone editors and the open dialog's preview use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/bmp.h"
#include "raster/bytestream.h"
#include "raster/dib.h"

namespace kp {

struct TUnsupportedContent;

enum class TImageFileKind : uint8_t { None, Bmp, Jpeg, Png, Psd };

// The kind an extension names, compared without regard to case: ".bmp";
// ".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi"; ".png"; ".psd"; None
// for any other.
TImageFileKind ImageFileKindOf(const std::string& path);

// The picture at the path as a new raster (rows top-down), or nullptr for an
// unknown extension (the file is not opened), a picture that cannot be read
// or too little memory. resolution, when given, receives the picture's dpi
// (0 when it carries none). A PSD file gives its merged image. A picture
// of a kind the readers do not take is named in unsupported, when given.
std::unique_ptr<TMTC> ImportImageFile(const std::string& path, int32_t* resolution = nullptr,
                                      TUnsupportedContent* unsupported = nullptr);
// The same from a stream holding a picture of the kind.
std::unique_ptr<TMTC> ImportImageStream(TStream& stream, TImageFileKind kind,
                                        int32_t* resolution = nullptr,
                                        TUnsupportedContent* unsupported = nullptr);
// The preview picture of a PSD file (its thumbnail when it has one, else
// its merged image) with the document's size; nullptr for any other
// extension (the preview then falls back to ImportImageFile).
std::unique_ptr<TMTC> ImportPsdPreview(const std::string& path, TRasterSize& size);

// A new raster of the header's size holding the picture (24 or 32 bits,
// either row order, size bytes of bits); nullptr when it cannot be made.
std::unique_ptr<TMTC> ConvertTo32(const TBitmapInfoHeader& header, const uint8_t* bits,
                                  uint64_t size);

}  // namespace kp
