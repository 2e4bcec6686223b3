#include "files/document_export.h"

#include "document/paper.h"
#include "raster/ttc.h"

namespace kp {

ScopedExportComposite::ScopedExportComposite(TPaper& paper, bool exporting)
    : paper_(paper), exporting_(exporting) {
  if (!exporting_) return;
  if (paper_.ShowBackgroundColor == 0) {
    // The display can only show the colour while it is white.
    colour_ = paper_.BackgroundColor();
    paper_.SetBackgroundColor(0xFFFFFF);
    switched_ = paper_.SetBackgroundDisplay(true, paper_.CheckerBackdrop != 0, false);
    if (!switched_) paper_.SetBackgroundColor(colour_);
  }
  paper_.CompositeAll(false);
}

ScopedExportComposite::~ScopedExportComposite() {
  if (switched_) {
    paper_.SetBackgroundDisplay(false, paper_.CheckerBackdrop != 0, true);
    paper_.SetBackgroundColor(colour_);
    paper_.CompositeAll(true);
  } else if (exporting_ && paper_.GridVisible()) {
    paper_.CompositeAll(true);
  }
}

bool WriteCompositeBmp(TPaper& paper, const std::string& path) {
  return paper.CanvasImage().SaveToBmpFile(path, paper.Resolution);
}

bool WriteCompositePng(TPaper& paper, const std::string& path) {
  TBitmapInfoHeader header;
  GuardedPtr<uint8_t> block;
  if (!paper.CanvasImage().ExportDib24(paper.Resolution, header, block)) return false;
  return PngSaveImage(path, header, block.get(), -1) == isOk;
}

bool WriteCompositeJpeg(TPaper& paper, const std::string& path, const TJpegWriterOptions& options) {
  const TTC& image = paper.CanvasImage();
  if (!image.IsValid()) return false;
  // The display raster is a bottom-up bitmap: with a positive height its
  // block is the upright picture.
  TBitmapInfoHeader header;
  image.FillBitmapInfoHeader(header, paper.Resolution);
  return JpegSaveImage(path, header, image.Bits, options) == isOk;
}

}  // namespace kp
