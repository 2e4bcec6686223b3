/*
 * Puts Qt widgets around a TColorMaskModel, which holds the mode, range, colours and preview
 * image. Controls hand their changes to the model, then ShowMode and ShowRange read the result
 * back into the widgets. In the other direction the model asks for repaints and for its timer
 * through two callbacks that the form sets and clears. The event filter paints the two plain
 * widgets and turns clicks into picks. RunColorMaskDialog sets the model up before the form exists
 * and hands out its list and parameters only after OK.
 */
#include "dialogs/color_mask_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "dialogs/preview_frame_widget.h"
#include "platform/display.h"
#include "raster/texts.h"
#include "widgets/cursors.h"

namespace kp {

namespace {

constexpr int kColorMaskComboHeight = TPreviewLayerModel::kPaintBoxTop;
constexpr int kColorMaskTimerInterval = 100;

QString ColorMaskText(TextId id) { return QString::fromUtf8(Text(id)); }

// Except for the hand, the enum's values are passed on as program cursor numbers, so the two
// numberings must stay in step.
QCursor ColorMaskCursor(TColorMaskModel::TCursor cursor) {
  if (cursor == TColorMaskModel::TCursor::Hand) return QCursor(Qt::PointingHandCursor);
  return ProgramCursor(static_cast<int32_t>(cursor));
}

}  // namespace

// ---- the source view ----------------------------------------------------------------------

PreviewLayerWidget::PreviewLayerWidget(TPreviewLayerModel& model, QWidget* parent) : QWidget(parent) {
  combo_ = new QComboBox(this);
  // The order of the items is the model's target number: 0 for the layer, 1 for the image.
  combo_->addItem(ColorMaskText(TextId::ColorMaskTargetLayer));
  combo_->addItem(ColorMaskText(TextId::ColorMaskTargetImage));
  combo_->setCurrentIndex(model.Target());
  frame_ = new PreviewFrameWidget(model, this);
  resize(TPreviewFrameModel::kPaintBoxSize, TPreviewFrameModel::kPaintBoxSize + TPreviewLayerModel::kHeightLess);
}

QWidget* PreviewLayerWidget::PaintBox1() const { return frame_->PaintBox(); }

void PreviewLayerWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  combo_->setGeometry(0, 0, width(), kColorMaskComboHeight - 4);
  // The combo is 4 pixels lower than its strip, which leaves a gap above the frame. The frame
  // keeps a height of at least 1 when the widget is no higher than the strip.
  frame_->setGeometry(0, kColorMaskComboHeight, width(), std::max(1, height() - kColorMaskComboHeight));
}

// ---- the form --------------------------------------------------------------------------------

ColorMaskForm::ColorMaskForm(TColorMaskModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  LoadProgramCursors();
  setWindowTitle(ColorMaskText(TextId::ColorMaskCaption));
  const int box = TColorMaskModel::kPreviewBoxWidth;

  previewS_ = new QWidget(this);
  previewS_->setGeometry(8, 8, box, TColorMaskModel::kPreviewBoxHeight);
  // Qt does not clear the background of this widget, so the paint code in eventFilter has to fill
  // the whole of it.
  previewS_->setAttribute(Qt::WA_OpaquePaintEvent);
  previewS_->setMouseTracking(true);
  previewS_->installEventFilter(this);

  view_ = new PreviewLayerWidget(model.View(), this);
  view_->move(box + 16, 8);
  // The filter sits on the inner paint box, so the form sees a press there before the frame does
  // and can take it as a pick.
  view_->PaintBox1()->installEventFilter(this);

  const int below = 8 + TColorMaskModel::kPreviewBoxHeight + 16;
  auto* group = new QGroupBox(ColorMaskText(TextId::ColorMaskModeGroup), this);
  group->setGeometry(8, below, box + 16 + 208 - 8, 44);
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(8, 2, 8, 2);
  radios_ = new QButtonGroup(this);
  const TextId items[] = {TextId::ColorMaskModeNew, TextId::ColorMaskModeAdd, TextId::ColorMaskModeSubtract,
                          TextId::ColorMaskModeMove};
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(ColorMaskText(items[i]), group);
    // The button's id is the model's radio number, so the order of items must match the model's.
    radios_->addButton(radio, i);
    row->addWidget(radio);
  }
  radios_->button(model.Radio())->setChecked(true);
  labelV_ = new QLabel(group);
  labelV_->setMinimumWidth(48);
  row->addWidget(labelV_);
  previewC_ = new QWidget(group);
  previewC_->setFixedSize(24, 20);
  previewC_->installEventFilter(this);
  row->addWidget(previewC_);

  const int rangeY = below + 56;
  auto* rangeLabel = new QLabel(ColorMaskText(TextId::ColorMaskRangeLabel), this);
  rangeLabel->setGeometry(8, rangeY, 64, 22);
  numR_ = new QSpinBox(this);
  numR_->setGeometry(76, rangeY, 64, 22);
  numR_->setRange(1, 255);
  rangeLabel->setBuddy(numR_);
  trackR_ = new QSlider(Qt::Horizontal, this);
  trackR_->setGeometry(148, rangeY, box - 140, 22);
  trackR_->setRange(1, 255);
  comboS_ = new QComboBox(this);
  comboS_->setGeometry(box + 16, rangeY, 128, 22);
  comboS_->addItem(ColorMaskText(TextId::ColorMaskDisplayGray));
  comboS_->addItem(ColorMaskText(TextId::ColorMaskDisplayWhite));
  comboS_->addItem(ColorMaskText(TextId::ColorMaskDisplayBlack));
  // Set before the signal is connected, so that showing the model's value does not send it back to
  // the model.
  comboS_->setCurrentIndex(model.Display());
  auto* reset = new QPushButton(ColorMaskText(TextId::ColorMaskResetButton), this);
  reset->setGeometry(box + 16 + 136, rangeY, 72, 22);

  timer_ = new QTimer(this);
  timer_->setInterval(kColorMaskTimerInterval);
  connect(timer_, &QTimer::timeout, this, [this] { model_.TimerTick(); });
  // Both callbacks capture the form; the destructor clears them because the model outlives it.
  model_.OnTimerEnabled = [this](bool on) {
    if (on)
      timer_->start();
    else
      timer_->stop();
  };
  model_.OnInvalidate = [this] {
    previewS_->update();
    previewC_->update();
  };

  // idClicked comes from the user's clicks only, so the setChecked in the reset handler below does
  // not call SetRadio again.
  connect(radios_, &QButtonGroup::idClicked, this, [this](int id) {
    model_.SetRadio(id);
    ShowMode();
  });
  // The spin box and the slider show one range. Moving the spin box to 40 sends 40 to the model,
  // then ShowRange moves the slider; the slider's own signal finds updating_ set and stops there.
  connect(numR_, &QSpinBox::valueChanged, this, [this](int v) {
    if (updating_) return;
    model_.RangeChanged(v);
    ShowRange();
  });
  connect(trackR_, &QSlider::valueChanged, this, [this](int v) {
    if (updating_) return;
    model_.RangeChanged(v);
    ShowRange();
  });
  connect(comboS_, &QComboBox::currentIndexChanged, this, [this](int i) { model_.SetDisplay(i); });
  connect(view_->ComboBox1(), &QComboBox::currentIndexChanged, this, [this](int i) { model_.SetTarget(i); });
  // The model resets first; the radio, the mode label and the range are then read back from it.
  connect(reset, &QPushButton::clicked, this, [this] {
    model_.ResetClick();
    radios_->button(model_.Radio())->setChecked(true);
    ShowMode();
    ShowRange();
  });

  resize(box + 16 + 208 + 8 + 104, rangeY + 36);
  // Fills in the label, the cursors and the range for the first time. The range signals are
  // already connected, but updating_ keeps them from reaching the model.
  ShowMode();
  ShowRange();
}

ColorMaskForm::~ColorMaskForm() {
  model_.OnTimerEnabled = nullptr;
  model_.OnInvalidate = nullptr;
}

// Shows the mode in force, which Shift and Ctrl can change through KeysFrom; the radio buttons are
// left as they are.
void ColorMaskForm::ShowMode() {
  labelV_->setText(ColorMaskText(model_.ModeLabel()));
  const QCursor cursor = ColorMaskCursor(model_.Cursor());
  previewS_->setCursor(cursor);
  view_->PaintBox1()->setCursor(cursor);
}

void ColorMaskForm::ShowRange() {
  updating_ = true;
  numR_->setValue(model_.Range());
  trackR_->setValue(model_.Range());
  updating_ = false;
}

void ColorMaskForm::KeysFrom(Qt::KeyboardModifiers modifiers, int key, bool pressed) {
  // The modifier key itself is not yet (or still) in the modifiers of its
  // own press (release) on every platform.
  bool shift = (modifiers & Qt::ShiftModifier) != 0, ctrl = (modifiers & Qt::ControlModifier) != 0;
  // Pressing Shift may arrive without Shift in the modifiers, and releasing it with Shift still
  // there; the key's own state decides, giving true and false.
  if (key == Qt::Key_Shift) shift = pressed;
  if (key == Qt::Key_Control) ctrl = pressed;
  model_.KeysChanged(shift, ctrl);
  ShowMode();
}

void ColorMaskForm::keyPressEvent(QKeyEvent* event) {
  KeysFrom(event->modifiers(), event->key(), true);
  TDialogBaseForm::keyPressEvent(event);
}

void ColorMaskForm::keyReleaseEvent(QKeyEvent* event) {
  KeysFrom(event->modifiers(), event->key(), false);
  TDialogBaseForm::keyReleaseEvent(event);
}

bool ColorMaskForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == previewS_ && event->type() == QEvent::Paint) {
    QPainter painter(previewS_);
    // The image need not cover the widget, so the rest gets the window colour.
    painter.fillRect(previewS_->rect(), palette().window());
    const TPoint origin = model_.PreviewOrigin();
    DrawToDC(model_.PreviewImage(), painter, origin.x, origin.y);
    return true;
  }
  if (watched == previewC_ && event->type() == QEvent::Paint) {
    QPainter painter(previewC_);
    painter.fillRect(previewC_->rect(), QColor::fromRgb(model_.NewestColor() | 0xFF000000u));
    painter.setPen(palette().windowText().color());
    // A one-pixel outline reaches one pixel past the rectangle's size: 23 × 19 draws the border
    // just inside the 24 × 20 widget.
    painter.drawRect(previewC_->rect().adjusted(0, 0, -1, -1));
    return true;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // Comes before the pick and before MoveMode is asked, so that both go by the modifiers held at
    // this click, even if a key event went to another widget.
    KeysFrom(mouse->modifiers());
    if (watched == previewS_) {
      if (mouse->button() == Qt::LeftButton) model_.PickInPreview(at.x(), at.y());
      // Presses of the other buttons end here too, without a pick.
      return true;
    }
    if (watched == view_->PaintBox1() && !model_.MoveMode()) {
      // A pick; in move mode the frame pans.
      if (mouse->button() == Qt::LeftButton) model_.PickInView(at.x(), at.y());
      return true;
    }
  }
  return TDialogBaseForm::eventFilter(watched, event);
}

void ColorMaskForm::ButtonOKClick() {
  // Confirmed before the base form handles OK, so the model is final when RunColorMaskDialog reads
  // it.
  model_.Confirm();
  TDialogBaseForm::ButtonOKClick();
}

// False for a failed setup as well as for a cancelled dialog; list and params are then left
// untouched.
bool RunColorMaskDialog(TPaper& paper, TFlowImage& flow, int32_t layerIndex, TColorMaskMemory& memory,
                        std::vector<TColorRangeEntry>& list, TColorRangeParams& params, QWidget* owner) {
  // Declared before the form and so destroyed after it, as the form's destructor still writes to
  // the model.
  TColorMaskModel model(memory);
  if (!model.Setup(paper, flow, layerIndex)) return false;
  ColorMaskForm form(model, owner);
  if (RunModalDialog(form) != mrOk) return false;
  list = model.List();
  params = model.Params();
  return true;
}

TColorRangeOutcome ColorRangeSelectDialog(TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                                          TColorMaskMemory& memory, QWidget* owner) {
  // The selection code gets the dialog as a callback that fills the list and the parameters. It
  // holds memory by reference, so it must not be kept beyond this call.
  return ColorRangeSelect(paper, flow, layerIndex,
                          [&memory, owner](TPaper& p, TFlowImage& f, int32_t layer, std::vector<TColorRangeEntry>& list,
                                           TColorRangeParams& params) {
                            return RunColorMaskDialog(p, f, layer, memory, list, params, owner);
                          });
}

}  // namespace kp
