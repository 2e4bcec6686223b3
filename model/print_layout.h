// The print dialog without a window: the printer's paper with the document
// placed on it, and the position, size, scale and repetition of the printed
// image, edited in units of the user's choice on a live preview.
//
// Lengths are kept in printer pixels (position x, y of the first copy from
// the paper's physical edge; size w, h of one copy). The fields show them in
// their units (0 dots, 1 inch, 2 cm, 3 mm, converted at the printer's
// resolution); the scale shows "%" (natural size at the document's
// resolution) or the logical per cent, PrintLogicalPercent (printer pixels per image pixel).
//
// The printer is read through IPrinterInfo (the view's is the Qt printer;
// tests give a fake). The preview draws the page and the image area into
// two surfaces of the 248 × 248 box; the document itself is drawn by the
// render callback the document window gives, with 1 sample per axis while
// the image is dragged and 4 otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "raster/geometry.h"
#include "kit/memory_graphic.h"
#include "kit/num_mngr.h"

namespace kp {

// The print settings a document window keeps for its document.
struct TPrintSettings {
  int32_t RepeatX = 1, RepeatY = 1;  // copies side by side and one above the other
  bool Fit = false;                  // fit the repeated image into the printable area
  bool Centre = true;                // centre the repeated image on the paper
  float PositionX = 0, PositionY = 0;  // millimetres from the paper's physical edge
  float Scale = 1.0f;  // printed size relative to the natural size at the document's resolution
};

// What the program knows of the printer; lengths in printer pixels.
struct TPrinterInfo {
  std::string DeviceName, PrinterName, FormName;
  int32_t PhysicalWidth = 0, PhysicalHeight = 0;
  int32_t PrintableLeft = 0, PrintableTop = 0, PrintableRight = 0, PrintableBottom = 0;
  int32_t DpiX = 0, DpiY = 0;
  int32_t ColorMode = 0;    // 1 monochrome, 2 colour
  int32_t Orientation = 0;  // 0 portrait, 1 landscape
  int32_t Copies = 1;
};

class IPrinterInfo {
 public:
  virtual ~IPrinterInfo() = default;
  virtual bool HasPrinter() = 0;
  // False without a printer.
  virtual bool ReadPrinterInfo(TPrinterInfo& info) = 0;
};

// Draws the document, repeated rx × ry times, into the image rectangle of
// the surface with samples × samples samples per pixel.
using TPrintRenderCallback =
    std::function<void(TMemoryGraphic& surface, int32_t samples, int32_t rx, int32_t ry, const TRectLTRB& image)>;

// The modal results of the print dialog.
inline constexpr int kPrintResultPrint = 1, kPrintResultCancel = 2, kPrintResultEnd = 8;

class PrintLayoutModel {
 public:
  static constexpr int32_t kBoxSize = 248;
  enum TDragKind : uint8_t { dkNone = 0, dkTopLeft, dkTopRight, dkBottomLeft, dkBottomRight, dkInside };

  PrintLayoutModel(IPrinterInfo& printer, TPrintRenderCallback render);

  // ---- set-up and result ----
  // False (and not ready) for a canvas or resolution that is not positive,
  // without a printer, or with printer information that has no size or
  // resolution.
  bool Setup(const TPrintSettings& settings, int32_t width, int32_t height, int32_t resolution);
  bool Ready() const { return ready_; }
  void StoreSettings(TPrintSettings& settings) const;
  // After the page set-up dialog was confirmed: the printer read again and
  // the dialog set up again with the settings as they are now.
  bool PageSetupChanged();

  // ---- the fields ----
  TNumMngr NumX, NumY, NumW, NumH, NumScale, NumRepeatX, NumRepeatY;
  int32_t UnitX = 3, UnitY = 3, UnitW = 3, UnitH = 3;  // 0 dots, 1 inch, 2 cm, 3 mm
  int32_t UnitPaperW = 3, UnitPaperH = 3;
  int32_t UnitImageW = 3, UnitImageH = 3;  // 0 pixels
  int32_t ScaleUnit = 0;                   // 0 percent, 1 logical percent (PrintLogicalPercent)
  bool AutoSize = false, Center = true, Repeat = false;
  bool ShowImageInfo = true, ShowPrinterInfo = true;

  // ---- the user's changes ----
  void SetAutoSize(bool on);
  void SetCenter(bool on);
  void SetRepeat(bool on);
  // A unit box changed: 0..3 X, Y, W, H, 4 the scale, 5..8 paper W, H and
  // image W, H.
  void SetUnit(int32_t box, int32_t unit);

  // ---- what the view shows ----
  // printer pixels per image pixel (logical) or the scale of the settings
  double CurrentScale(bool logical) const;
  double X() const { return x_; }
  double Y() const { return y_; }
  double W() const { return w_; }
  double H() const { return h_; }
  const TPrinterInfo& Printer() const { return info_; }
  int32_t ImageResolution() const { return imageRes_; }
  // The edit's format of a field.
  static const char* FieldFormat() { return "%1.5g"; }
  bool CenterEnabled() const { return !AutoSize; }
  bool SizeEnabled() const { return !AutoSize; }
  bool PositionEnabled() const { return !Center && !AutoSize; }
  bool RepeatEnabled() const { return Repeat; }
  // The information labels: the image's and the paper's sizes in their units.
  std::string ImageWidthText() const;
  std::string ImageHeightText() const;
  std::string PaperWidthText() const;
  std::string PaperHeightText() const;
  // The folding information panels.
  struct TFold {
    int32_t ImagePanelHeight, PrinterCheckTop, PrinterPanelTop, PrinterPanelHeight, ClientHeight;
  };
  TFold Fold() const;

  // ---- the preview ----
  const TRectLTRB& PageRect() const { return pageRect_; }
  const TRectLTRB& ImageRect() const { return imageRect_; }
  const TMemoryGraphic& PageSurface() const { return page_; }
  const TMemoryGraphic& ImageSurface() const { return image_; }
  // The box's picture: the page, the image surface inside the page rectangle.
  void Compose(TMemoryGraphic& box) const;
  uint8_t HitTest(int32_t x, int32_t y) const;
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp();
  uint8_t DragKind() const { return drag_; }

  // The model redrew the preview or changed fields: the view shows them.
  std::function<void()> OnChanged;

 private:
  void ReadPrinter();
  void FitSize();
  void CentrePosition();
  void UpdateScaleLimits();
  void SetPositionField(TNumMngr& field, int32_t unit, double dpi, double value);
  void SetSizeField(TNumMngr& field, int32_t unit, double dpi, double aspect, double value);
  void ShowSizeAndScale();
  void ShowPosition();
  void DrawPage();
  void DrawImageArea();
  void NumPositionChange(TNumMngr& sender);
  void NumSizeChange(TNumMngr& sender);
  void NumRepeatChange();
  void Changed() {
    if (OnChanged) OnChanged();
  }

  IPrinterInfo& printer_;
  TPrintRenderCallback render_;
  TPrinterInfo info_;
  bool hasPrinter_ = false;
  bool ready_ = false, updating_ = false;
  int32_t imageW_ = 0, imageH_ = 0, imageRes_ = 0;
  double x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  TRectLTRB pageRect_{}, imageRect_{};
  TMemoryGraphic page_, image_;
  uint8_t drag_ = dkNone;
  int32_t lastX_ = 0, lastY_ = 0;
};

}  // namespace kp
