#include "files/document_export.h"

#include <memory>

#include "document/paper.h"
#include "raster/banded_ttc.h"
#include "raster/bmp.h"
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
  const TTC& image = paper.CanvasImage();
  if (!image.IsValid()) return false;
  // The encoder takes the composite's rows as they stand: no packed copy
  // of the whole picture.
  TImageRows rows;
  rows.Width = image.Width;
  rows.Height = image.Height;
  rows.PelsPerMeterX = rows.PelsPerMeterY = PelsPerMeterFromDpi(paper.Resolution);
  rows.Row = [&image](int32_t y) { return static_cast<const uint8_t*>(image.PixelAddress(0, y)); };
  return PngSaveRows(path, rows) == isOk;
}

bool WriteCompositeJpeg(TPaper& paper, const std::string& path, const TJpegWriterOptions& options) {
  const TBandedTTC& composite = paper.CompositeImage();
  if (!composite.IsValid()) return false;
  // The encoder takes one block: a composite held in bands is copied into
  // one for the save and given back after.
  std::unique_ptr<TTC> flat;
  if (!composite.IsFlat()) {
    flat = std::make_unique<TTC>(composite.Width, composite.Height, false);
    if (!flat->IsValid()) return false;
    flat->CopyBits(composite);
  }
  const TTC& image = flat ? *flat : static_cast<const TTC&>(composite);
  // The display raster is a bottom-up bitmap: with a positive height its
  // block is the upright picture.
  TBitmapInfoHeader header;
  image.FillBitmapInfoHeader(header, paper.Resolution);
  return JpegSaveImage(path, header, image.Bits, options) == isOk;
}

}  // namespace kp
