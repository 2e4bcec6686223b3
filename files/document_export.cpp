#include "files/document_export.h"

#include <memory>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "raster/banded_ttc.h"
#include "raster/bmp.h"
#include "raster/ttc.h"

namespace kp {

ScopedExportComposite::ScopedExportComposite(TPaper& paper, bool exporting)
    : paper_(paper), exporting_(exporting) {
  if (!exporting_) return;
  const TPaperState& state = TPaperState::Of(paper_);
  IDocumentPicture& picture = IDocumentPicture::Of(paper_);
  if (state.ShowBackgroundColor == 0) {
    // The display can only show the colour while it is white.
    IDocumentBuilder& builder = IDocumentBuilder::Of(paper_);
    colour_ = state.BackgroundColor();
    builder.SetBackgroundColor(0xFFFFFF);
    switched_ = picture.SetBackgroundDisplay(true, state.CheckerBackdrop != 0, false);
    if (!switched_) builder.SetBackgroundColor(colour_);
  }
  picture.CompositeAll(false);
}

ScopedExportComposite::~ScopedExportComposite() {
  const TPaperState& state = TPaperState::Of(paper_);
  IDocumentPicture& picture = IDocumentPicture::Of(paper_);
  if (switched_) {
    picture.SetBackgroundDisplay(false, state.CheckerBackdrop != 0, true);
    IDocumentBuilder::Of(paper_).SetBackgroundColor(colour_);
    picture.CompositeAll(true);
  } else if (exporting_ && state.GridVisible()) {
    picture.CompositeAll(true);
  }
}

bool WriteCompositeBmp(TPaper& paper, const std::string& path) {
  const TPaperState& state = TPaperState::Of(paper);
  return state.CanvasImage().SaveToBmpFile(path, state.Resolution);
}

bool WriteCompositePng(TPaper& paper, const std::string& path) {
  const TPaperState& state = TPaperState::Of(paper);
  const TTC& image = state.CanvasImage();
  if (!image.IsValid()) return false;
  // The encoder takes the composite's rows as they stand: no packed copy
  // of the whole picture.
  TImageRows rows;
  rows.Width = image.Width;
  rows.Height = image.Height;
  rows.PelsPerMeterX = rows.PelsPerMeterY = PelsPerMeterFromDpi(state.Resolution);
  rows.Row = [&image](int32_t y) { return static_cast<const uint8_t*>(image.PixelAddress(0, y)); };
  return PngSaveRows(path, rows) == isOk;
}

bool WriteCompositeJpeg(TPaper& paper, const std::string& path, const TJpegWriterOptions& options) {
  const TPaperState& state = TPaperState::Of(paper);
  const TBandedTTC& composite = state.CompositeImage();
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
  image.FillBitmapInfoHeader(header, state.Resolution);
  return JpegSaveImage(path, header, image.Bits, options) == isOk;
}

}  // namespace kp
