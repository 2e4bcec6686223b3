/*
 * Lets the user place an image on the printer's page and returns the settings chosen.
 * RunPrintDialog builds a PrintLayoutModel from the printer's facts, puts a TFormPrint over it and
 * runs the form modally. The controls write straight into the model, and the model's OnChanged
 * brings the form back in step through RefreshControls. QtPrinterInfo translates a QPrinter into
 * the plain record the model reads, all in device pixels. The settings are written back only when
 * the form ends with print or with the button that keeps them.
 */
#include "dialogs/print_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <new>

#include "platform/surface_blit.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"
#include "raster/units.h"
#include "widgets/num_edit.h"

namespace kp {

namespace {

QString PrintText(TextId id) { return QString::fromUtf8(Text(id)); }

// The limit counts QString's UTF-16 units, not bytes: 32 letters "é" pass whole and become 64
// bytes of UTF-8.
std::string FirstChars(const QString& text, int count) { return text.left(count).toStdString(); }

QLabel* PrintLabel(QWidget* parent, const QString& text, int x, int y, int width,
                   Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, width, 20);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

// The preview box: the model's page with the image over it; the mouse
// drags the image.
class PrintPreviewBox final : public QWidget {
 public:
  PrintPreviewBox(PrintLayoutModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedSize(PrintLayoutModel::kBoxSize, PrintLayoutModel::kBoxSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The page is composed anew on every paint, so a plain update() is enough to show a changed
    // model. box_ is a member and is used again from one paint to the next.
    model_.Compose(box_);
    QPainter painter(this);
    DrawTo(painter, box_, 0, 0, box_.Width(), box_.Height());
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) model_.MouseDown(event->pos().x(), event->pos().y());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // A move event carries no button of its own, so the held buttons are tested here, where press
    // and release test the one that changed.
    if (event->buttons() & Qt::LeftButton) model_.MouseMove(event->pos().x(), event->pos().y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) model_.MouseUp();
  }

 private:
  PrintLayoutModel& model_;
  TMemoryGraphic box_;
};

constexpr int kPrintFormWidth = 600;
// The button column at the right edge.
constexpr int kPrintButtonsX = kPrintFormWidth - 16 - 88;

}  // namespace

bool QtPrinterInfo::HasPrinter() { return true; }

// Fills the record from the printer's current page layout, with sizes and margins in pixels at the
// printer's resolution. The record is reset first, so no value of an earlier reading stays behind.
bool QtPrinterInfo::ReadPrinterInfo(TPrinterInfo& info) {
  const int resolution = printer_.resolution();
  const QPageLayout layout = printer_.pageLayout();
  const QRect full = layout.fullRectPixels(resolution);
  const QRect paint = layout.paintRectPixels(resolution);
  info = TPrinterInfo{};
  // Without a named printer Qt prints into a PDF file.
  const QString name =
      printer_.printerName().isEmpty() ? PrintText(TextId::PrinterNamePdf) : printer_.printerName();
  info.DeviceName = FirstChars(name, 32);
  info.PrinterName = name.toStdString();
  info.FormName = FirstChars(layout.pageSize().name(), 32);
  info.PhysicalWidth = full.width();
  info.PhysicalHeight = full.height();
  info.PrintableLeft = paint.left();
  info.PrintableTop = paint.top();
  // Right and bottom are exclusive edges. QRect::right() would be one less: with left 100 and
  // width 2000 this gives 2100, right() gives 2099.
  info.PrintableRight = paint.left() + paint.width();
  info.PrintableBottom = paint.top() + paint.height();
  info.DpiX = info.DpiY = resolution;
  // 2 stands for colour and 1 for monochrome; RefreshControls tests for the same 2.
  info.ColorMode = printer_.colorMode() == QPrinter::Color ? 2 : 1;
  info.Orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
  info.Copies = printer_.copyCount();
  return true;
}

bool HasPrinter() {
  QPrinter printer;
  return QtPrinterInfo(printer).HasPrinter();
}

// Expects a model whose Setup has succeeded and which outlives the form, since the fields and
// lambdas refer to it directly.
TFormPrint::TFormPrint(PrintLayoutModel& model, std::function<bool()> pageSetup, QWidget* owner)
    : TDialogBaseForm(owner), model_(model), pageSetup_(std::move(pageSetup)) {
  setWindowTitle(PrintText(TextId::PrintCaption));
  resize(kPrintFormWidth, 448);
  ButtonOK()->setText(PrintText(TextId::PrintButton));

  BoxPreview = new PrintPreviewBox(model_, this);
  BoxPreview->move(8, 8);

  // The placement fields, between the preview and the buttons.
  const int x0 = 264;
  EdtX = AddField(model_.NumX, TextId::PrintPositionX, x0, 8);
  // The first argument is the box number that SetUnit receives: 0 to 3 for X, Y, width and height,
  // 4 for the scale box, 5 and 6 for the paper, 7 and 8 for the image.
  CmbX = AddUnitBox(0, false, this, x0 + 120, 8);
  EdtY = AddField(model_.NumY, TextId::PrintPositionY, x0, 32);
  CmbY = AddUnitBox(1, false, this, x0 + 120, 32);
  EdtW = AddField(model_.NumW, TextId::PrintWidth, x0, 64);
  CmbW = AddUnitBox(2, false, this, x0 + 120, 64);
  EdtH = AddField(model_.NumH, TextId::PrintHeight, x0, 88);
  CmbH = AddUnitBox(3, false, this, x0 + 120, 88);
  EdtScale = AddField(model_.NumScale, TextId::PrintScale, x0, 112);
  CmbScale = new QComboBox(this);
  CmbScale->addItem(QStringLiteral("%"));
  CmbScale->addItem(QString::fromStdString(FormatText(TextId::PrintLogicalPercent, {})));
  CmbScale->setGeometry(x0 + 120, 112, 80, 20);
  // activated fires only on a user's choice, not on setCurrentIndex, so showing the model's unit
  // does not set it again.
  connect(CmbScale, &QComboBox::activated, this, [this](int index) { model_.SetUnit(4, index); });

  ChkAutoSize = new QCheckBox(PrintText(TextId::PrintAutoSize), this);
  ChkAutoSize->setGeometry(x0, 144, 200, 20);
  // clicked, unlike toggled, is not emitted by setChecked, so only the user's click reaches the
  // model.
  connect(ChkAutoSize, &QCheckBox::clicked, this, [this](bool on) { model_.SetAutoSize(on); });
  ChkCenter = new QCheckBox(PrintText(TextId::PrintCenter), this);
  ChkCenter->setGeometry(x0, 166, 200, 20);
  connect(ChkCenter, &QCheckBox::clicked, this, [this](bool on) { model_.SetCenter(on); });
  ChkRepeat = new QCheckBox(PrintText(TextId::PrintRepeat), this);
  ChkRepeat->setGeometry(x0, 188, 200, 20);
  connect(ChkRepeat, &QCheckBox::clicked, this, [this](bool on) { model_.SetRepeat(on); });
  EdtRepeatX = AddField(model_.NumRepeatX, TextId::PrintRepeatX, x0 + 16, 212);
  EdtRepeatY = AddField(model_.NumRepeatY, TextId::PrintRepeatY, x0 + 16, 236);
  // The repeat counts are shown without decimals, in place of the format AddField gave them.
  for (TNumEdit* edit : {EdtRepeatX, EdtRepeatY}) edit->SetFormatString("%1.0f");

  BtnEnd = new QPushButton(PrintText(TextId::PrintEnd), this);
  BtnEnd->setGeometry(kPrintButtonsX, 72, 88, 20);
  // Keeps the button from becoming the dialog's default when it gets the focus, which would give
  // it the Enter key.
  BtnEnd->setAutoDefault(false);
  // Closes the form with a result of its own, on which RunPrintDialog stores the settings but
  // tells its caller not to print.
  connect(BtnEnd, &QPushButton::clicked, this, [this] { done(kPrintResultEnd); });
  BtnSetup = new QPushButton(PrintText(TextId::PrintPageSetup), this);
  BtnSetup->setGeometry(kPrintButtonsX, 104, 88, 20);
  BtnSetup->setAutoDefault(false);
  connect(BtnSetup, &QPushButton::clicked, this, [this] {
    // The model hears of the page set-up only when it was confirmed. An empty callback is allowed
    // and makes the button do nothing.
    if (pageSetup_ && pageSetup_()) model_.PageSetupChanged();
  });

  // The information panels below the preview, each folding to a line.
  ChkImage = new QCheckBox(PrintText(TextId::PrintImageInfo), this);
  ChkImage->setGeometry(16, 262, 200, 18);
  GrpImage = new QFrame(this);
  GrpImage->setFrameShape(QFrame::StyledPanel);
  GrpImage->setGeometry(8, 272, kPrintFormWidth - 16, 48);
  PrintLabel(GrpImage, PrintText(TextId::PrintInfoWidth), 8, 16, 60);
  LblImageW = PrintLabel(GrpImage, {}, 70, 16, 70, Qt::AlignRight);
  CmbImageW = AddUnitBox(7, true, GrpImage, 144, 16);
  PrintLabel(GrpImage, PrintText(TextId::PrintInfoHeight), 224, 16, 60);
  LblImageH = PrintLabel(GrpImage, {}, 286, 16, 70, Qt::AlignRight);
  CmbImageH = AddUnitBox(8, true, GrpImage, 360, 16);
  LblPPI = PrintLabel(GrpImage, {}, 456, 16, 120);
  connect(ChkImage, &QCheckBox::clicked, this, [this](bool on) {
    // The flag is set directly on the model, so the new fold has to be applied here by hand.
    model_.ShowImageInfo = on;
    ApplyFold();
  });

  ChkPrinter = new QCheckBox(PrintText(TextId::PrintPrinterInfo), this);
  ChkPrinter->setGeometry(16, 318, 200, 18);
  GrpPrinter = new QFrame(this);
  GrpPrinter->setFrameShape(QFrame::StyledPanel);
  GrpPrinter->setGeometry(8, 336, kPrintFormWidth - 16, 104);
  LblPrinterName = PrintLabel(GrpPrinter, {}, 8, 14, 300);
  LblPaperSize = PrintLabel(GrpPrinter, {}, 316, 14, 200);
  PrintLabel(GrpPrinter, PrintText(TextId::PrintInfoWidth), 8, 38, 60);
  LblPaperW = PrintLabel(GrpPrinter, {}, 70, 38, 70, Qt::AlignRight);
  CmbPaperW = AddUnitBox(5, false, GrpPrinter, 144, 38);
  PrintLabel(GrpPrinter, PrintText(TextId::PrintInfoHeight), 224, 38, 60);
  LblPaperH = PrintLabel(GrpPrinter, {}, 286, 38, 70, Qt::AlignRight);
  CmbPaperH = AddUnitBox(6, false, GrpPrinter, 360, 38);
  LblDpiX = PrintLabel(GrpPrinter, {}, 8, 62, 150);
  LblDpiY = PrintLabel(GrpPrinter, {}, 160, 62, 150);
  LblPaperC = PrintLabel(GrpPrinter, {}, 8, 80, 150);
  LblOrientation = PrintLabel(GrpPrinter, {}, 160, 80, 150);
  connect(ChkPrinter, &QCheckBox::clicked, this, [this](bool on) {
    model_.ShowPrinterInfo = on;
    ApplyFold();
  });

  // Hooked up last, because RefreshControls and ApplyFold use nearly all the controls made above;
  // a change reported earlier would meet pointers not yet set.
  model_.OnChanged = [this] { RefreshControls(); };
  RefreshControls();
  ApplyFold();
}

// Cuts the ties into the model, which outlives the form: OnChanged captures this, and the seven
// edits are associated with number fields of the model. The edits still exist here, as the base
// destructor deletes them afterwards.
TFormPrint::~TFormPrint() {
  model_.OnChanged = nullptr;
  for (TNumEdit* edit : {EdtX, EdtY, EdtW, EdtH, EdtScale, EdtRepeatX, EdtRepeatY}) edit->SetAssociate(nullptr);
}

// Makes a caption and an edit tied to a number of the model. With x = 264 the caption starts at
// 264, the edit covers 316 to 380, and the unit box the constructor puts at 384 follows after a
// gap of 4. The buddy lets a shortcut in the caption focus the edit.
TNumEdit* TFormPrint::AddField(TNumMngr& field, TextId label, int x, int y, QWidget* parent) {
  QWidget* owner = parent ? parent : this;
  QLabel* caption = PrintLabel(owner, PrintText(label), x, y, 50);
  auto* edit = new TNumEdit(owner);
  edit->setGeometry(x + 52, y, 64, 20);
  edit->SetFormatString(PrintLayoutModel::FieldFormat());
  edit->SetAssociate(&field);
  caption->setBuddy(edit);
  return edit;
}

// The order of the items matters, because the bare index goes to SetUnit: 0 is pixel or dot, 1
// inch, 2 centimetre, 3 millimetre.
QComboBox* TFormPrint::AddUnitBox(int box, bool imageUnits, QWidget* parent, int x, int y) {
  auto* combo = new QComboBox(parent);
  combo->addItem(QString::fromUtf8(Text(imageUnits ? TextId::UnitPixel : TextId::UnitDot)));
  for (int32_t unit : {kUnitInch, kUnitCm, kUnitMm}) combo->addItem(QString::fromUtf8(UnitName(unit)));
  combo->setGeometry(x, y, 80, 20);
  // Starts on millimetres; set from code, this does not emit activated.
  combo->setCurrentIndex(3);
  connect(combo, &QComboBox::activated, this, [this, box](int index) { model_.SetUnit(box, index); });
  return combo;
}

// Lays out the lower part of the form from the heights and positions the model computes for the
// two show flags. The fixed heights replace those from the constructor, and the form then takes
// the matching client height at an unchanged width. It must run after each change of either flag,
// as RefreshControls does not move anything.
void TFormPrint::ApplyFold() {
  const PrintLayoutModel::TFold fold = model_.Fold();
  GrpImage->setFixedHeight(fold.ImagePanelHeight);
  GrpImage->setEnabled(model_.ShowImageInfo);
  ChkPrinter->move(ChkPrinter->x(), fold.PrinterCheckTop - 10);
  GrpPrinter->move(GrpPrinter->x(), fold.PrinterPanelTop);
  GrpPrinter->setFixedHeight(fold.PrinterPanelHeight);
  GrpPrinter->setEnabled(model_.ShowPrinterInfo);
  for (QWidget* child : GrpImage->findChildren<QWidget*>()) child->setVisible(model_.ShowImageInfo);
  for (QWidget* child : GrpPrinter->findChildren<QWidget*>()) child->setVisible(model_.ShowPrinterInfo);
  ResizeShown(width(), fold.ClientHeight);
}

void TFormPrint::RefreshControls() {
  // A control changed below could make the model report a change and call this again; the flag
  // ends such a nested call at once.
  if (refreshing_) return;
  refreshing_ = true;
  {
    // The blockers hold only to the end of this block, so the boxes signal normally again
    // afterwards.
    const QSignalBlocker q1(ChkAutoSize), q2(ChkCenter), q3(ChkRepeat), q4(ChkImage), q5(ChkPrinter);
    ChkAutoSize->setChecked(model_.AutoSize);
    ChkCenter->setChecked(model_.Center);
    ChkRepeat->setChecked(model_.Repeat);
    ChkImage->setChecked(model_.ShowImageInfo);
    ChkPrinter->setChecked(model_.ShowPrinterInfo);
  }
  {
    const QSignalBlocker q(CmbScale);
    CmbScale->setCurrentIndex(model_.ScaleUnit);
  }
  // What may be edited is decided by the model alone. The numbers are not written here, since the
  // edits are associated with the model's fields.
  ChkCenter->setEnabled(model_.CenterEnabled());
  for (QWidget* w : {static_cast<QWidget*>(EdtW), static_cast<QWidget*>(EdtH), static_cast<QWidget*>(EdtScale)})
    w->setEnabled(model_.SizeEnabled());
  EdtX->setEnabled(model_.PositionEnabled());
  EdtY->setEnabled(model_.PositionEnabled());
  EdtRepeatX->setEnabled(model_.RepeatEnabled());
  EdtRepeatY->setEnabled(model_.RepeatEnabled());

  const TPrinterInfo& p = model_.Printer();
  LblImageW->setText(QString::fromStdString(model_.ImageWidthText()));
  LblImageH->setText(QString::fromStdString(model_.ImageHeightText()));
  LblPPI->setText(QString::fromStdString(FormatText(TextId::PrintResolutionValue, {model_.ImageResolution()})));
  LblPrinterName->setText(QString::fromStdString(p.PrinterName));
  LblPaperSize->setText(QString::fromStdString(p.FormName));
  LblPaperW->setText(QString::fromStdString(model_.PaperWidthText()));
  LblPaperH->setText(QString::fromStdString(model_.PaperHeightText()));
  LblDpiX->setText(QString::fromStdString(FormatText(TextId::PrintDpiX, {p.DpiX})));
  LblDpiY->setText(QString::fromStdString(FormatText(TextId::PrintDpiY, {p.DpiY})));
  // Any colour mode other than 2 is shown as monochrome, as any orientation other than 1 below is
  // shown as portrait.
  LblPaperC->setText(PrintText(p.ColorMode == 2 ? TextId::PrintColour : TextId::PrintMonochrome));
  LblOrientation->setText(PrintText(p.Orientation == 1 ? TextId::PrintLandscape : TextId::PrintPortrait));
  BoxPreview->update();
  refreshing_ = false;
}

// The settings stay untouched on each path that returns cancel.
int RunPrintDialog(TPrintSettings& settings, int32_t width, int32_t height, int32_t resolution,
                   TPrintRenderCallback render, IPrinterInfo& printer, std::function<bool()> pageSetup,
                   QWidget* owner) {
  if (!printer.HasPrinter()) return kPrintResultCancel;
  // The model is declared before the form so that it is destroyed after it; the form's destructor
  // still reaches into the model.
  std::unique_ptr<PrintLayoutModel> model;
  std::unique_ptr<TFormPrint> form;
  // The form is made only when Setup accepts the settings, so a null form means a refused set-up.
  // That and a failed allocation both end as a cancel.
  if (!TryAllocate([&] {
        model = std::make_unique<PrintLayoutModel>(printer, std::move(render));
        if (model->Setup(settings, width, height, resolution))
          form = std::make_unique<TFormPrint>(*model, std::move(pageSetup), owner);
      }) ||
      !form)
    return kPrintResultCancel;
  const int result = RunModal(*form);
  // Other results, whatever their number, are folded into cancel, so callers have just three
  // values to tell apart.
  if (result != kPrintResultPrint && result != kPrintResultEnd) return kPrintResultCancel;
  model->StoreSettings(settings);
  return result;
}

// The page set-up dialog changes the same QPrinter that info reads, so the next ReadPrinterInfo
// delivers the new paper. info is a local, which is enough because the inner call returns only
// after the modal run.
int RunPrintDialog(TPrintSettings& settings, int32_t width, int32_t height, int32_t resolution,
                   TPrintRenderCallback render, QPrinter& printer, QWidget* owner) {
  QtPrinterInfo info(printer);
  return RunPrintDialog(settings, width, height, resolution, std::move(render), info, [&printer, owner] {
    QPageSetupDialog dialog(&printer, owner);
    return RunModal(dialog) == QDialog::Accepted;
  }, owner);
}

}  // namespace kp
