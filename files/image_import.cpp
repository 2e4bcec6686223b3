/*
 * Turns a picture file or stream into a new 32-bit raster. The path entry picks a reader by the
 * extension alone, opens the file and passes it to the stream entry, which decodes into a
 * temporary bitmap and copies that through ConvertTo32. The PSD preview ends in the same
 * conversion but has its own reader. Nothing is shared between calls, and a null result stands for
 * every failure, whatever its cause.
 */
#include "files/image_import.h"

#include <algorithm>
#include <cctype>

#include "files/image_library.h"
#include "files/psd_reader.h"
#include "raster/files.h"

namespace kp {
namespace {

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "a.b/photo" has no extension, while
  // "a.b/Photo.JPG" gives ".jpg".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  // tolower is undefined for negative char values, hence the unsigned char parameter.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

TImageFileKind ImageFileKindOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".bmp") return TImageFileKind::Bmp;
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jif" || ext == ".jfif" ||
      ext == ".jfi")
    return TImageFileKind::Jpeg;
  if (ext == ".png") return TImageFileKind::Png;
  if (ext == ".psd") return TImageFileKind::Psd;
  return TImageFileKind::None;
}

std::unique_ptr<TMTC> ConvertTo32(const TBitmapInfoHeader& header, const uint8_t* bits,
                                  uint64_t size) {
  const int32_t height = header.Height < 0 ? -header.Height : header.Height;
  auto image = std::make_unique<TMTC>(header.Width, height);
  if (!image->IsValid()) return nullptr;
  // The raster's rows are contiguous and top-down.
  if (BmpConv32(header, bits, size, header.Width, height, reinterpret_cast<uint32_t*>(image->Bits)) !=
      isOk)
    return nullptr;
  return image;
}

std::unique_ptr<TMTC> ImportImageStream(TStream& stream, TImageFileKind kind,
                                        int32_t* resolution, TUnsupportedContent* unsupported) {
  TImageBits picture;
  uint8_t status;
  switch (kind) {
    case TImageFileKind::Bmp: status = BmpGetImage(stream, picture, unsupported); break;
    case TImageFileKind::Jpeg: status = JpegGetImage(stream, picture, unsupported); break;
    // The PNG and PSD readers take no unsupported argument, so it stays untouched for these two
    // kinds.
    case TImageFileKind::Png: status = PngGetImage(stream, picture); break;
    case TImageFileKind::Psd: status = PsdGetImage(stream, picture); break;
    default: return nullptr;
  }
  if (status != isOk) return nullptr;
  // The raster gets its own copy, and picture frees the decoded bits on return.
  std::unique_ptr<TMTC> image = ConvertTo32(picture.Header, picture.Bits.get(), picture.Size);
  // Written only with a finished raster; on failure the caller's value is left as it was.
  if (image && resolution) *resolution = DpiFromBitmapHeader(picture.Header);
  return image;
}

std::unique_ptr<TMTC> ImportImageFile(const std::string& path, int32_t* resolution,
                                      TUnsupportedContent* unsupported) {
  const TImageFileKind kind = ImageFileKindOf(path);
  if (kind == TImageFileKind::None) return nullptr;
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!file) return nullptr;
  return ImportImageStream(*file, kind, resolution, unsupported);
}

std::unique_ptr<TMTC> ImportPsdPreview(const std::string& path, TRasterSize& size) {
  // Checked before opening, so that another kind costs no file access.
  if (ImageFileKindOf(path) != TImageFileKind::Psd) return nullptr;
  std::unique_ptr<TFileStream> file = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!file) return nullptr;
  TImageBits picture;
  if (PsdGetPreview(*file, picture, size) != isOk) return nullptr;
  return ConvertTo32(picture.Header, picture.Bits.get(), picture.Size);
}

}  // namespace kp
