/*
 * Shows the preset popup and keeps its window, child widgets and model in step. The model gives
 * its rectangles in client coordinates, and the form shifts them by the frame before it places or
 * paints anything. Sizes travel both ways: ApplyClientSize takes the model's size to the window,
 * and resizeEvent takes the window's size back to the model, both ending in LayOut. Button states
 * do the same: ReadControls sets the buttons with reading_ raised, and the buttons' handlers write
 * to the model when it is not. The mouse handlers share resizing_, which holds the dragged edges
 * from press to release.
 */
#include "widgets/preset_popup_form.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>

#include "platform/surface_blit.h"
#include "raster/host.h"
#include "raster/texts.h"
#include "widgets/glyph_label.h"
#include "kit/appearance.h"
#include "widgets/num_popup_button.h"

namespace kp {

namespace {

// The client area starts inside the popup's sizing frame.
constexpr int kPresetFrame = TPresetPopupForm::kFrame;

// From the model's client coordinates to the form's own. A rectangle whose right or bottom lies
// before its left or top comes out with size 0, not a negative one: with l = 10 and r = 6 the
// result has x = 14 and width 0.
QRect ClientRect(const TRectLTRB& r) {
  return QRect(r.l + kPresetFrame, r.t + kPresetFrame, std::max(0, r.r - r.l), std::max(0, r.b - r.t));
}

// Measured on the image for state 0 even while the hot image (state 1) is painted, so hovering
// does not move the layout or the hit areas.
TRasterSize ArrowSize(int32_t glyph) {
  const TMemoryGraphic& image = AppearanceManager().GetArrowImage(glyph, 0);
  return {image.Width(), image.Height()};
}

// The largest client the work area of the screen under the popup holds.
TRasterSize LargestClient(const QWidget& form) {
  const QScreen* screen = form.screen();
  if (!screen) return {1 << 20, 1 << 20};
  const QRect work = screen->availableGeometry();
  return {work.width() - 2 * kPresetFrame, work.height() - 2 * kPresetFrame};
}

}  // namespace

// ---- the preview --------------------------------------------------------------------------

TPresetPreviewWidget::TPresetPreviewWidget(TPresetPreview& preview, QWidget* parent)
    : KitControl(parent), preview_(preview) {
  // The preview belongs to the model, not to this widget, so this callback is cleared in the
  // form's destructor.
  preview_.OnInvalidate = [this] { update(); };
}

void TPresetPreviewWidget::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  // The geometry that LayOut gives the widget reaches the preview through here.
  preview_.SetBounds(width(), height());
}

// ---- the form -----------------------------------------------------------------------------

TPresetPopupForm::TPresetPopupForm(std::unique_ptr<TkPListView> list, TPresetKind kind, QWidget* owner)
    : TPopupBaseForm(owner) {
  // The cursor shape and the hot buttons follow the mouse with no button held, and Qt sends such
  // moves only with tracking on.
  setMouseTracking(true);
  // Taken before the pointer is moved into the list widget below. The view itself stays where it
  // is, so the model's reference to it holds after the move.
  TkPListView& view = *list;
  view.SetOptions(lvoHasCurrent | lvoDoubleClickEdits);
  model_ = std::make_unique<TPresetPopupModel>(kind, view);
  list_ = new TItemListWidget(std::move(list), this);
  list_->AttachScrollBar();
  if (TPresetPreview* preview = model_->Preview()) preview_ = new TPresetPreviewWidget(*preview, this);
  // The rows exist for their own kind only. For other kinds their pointers stay null, and
  // ReadControls and LayOut test the first gradation button and the invert button to see which row
  // there is.
  if (kind == TPresetKind::Gradation) BuildGradationRow();
  if (kind == TPresetKind::Tone) BuildToneRow();
  model_->OnLayoutChanged = [this] { ApplyClientSize(); };
  model_->OnControlsChanged = [this] { ReadControls(); };
  ApplyClientSize();
  ReadControls();
}

TPresetPopupForm::~TPresetPopupForm() {
  // The model is a member and the child widgets are deleted later by the QWidget base, so the
  // callbacks are cut first: none may reach a form that is partly gone.
  model_->OnLayoutChanged = nullptr;
  model_->OnControlsChanged = nullptr;
  if (TPresetPreview* preview = model_->Preview()) preview->OnInvalidate = nullptr;
}

void TPresetPopupForm::BuildGradationRow() {
  static constexpr TkPGlyphType kGlyphs[6] = {kgGradLinear, kgGradRadial, kgGradCircular,
                                              kgGradReturn, kgGradInfinity, kgGradRemind};
  // The first three buttons share a group and may not all be up, so they act as a choice of one
  // shape. The other three have a group each and may go up, so they switch on and off
  // independently.
  static constexpr int32_t kGroups[6] = {320, 320, 320, 321, 322, 323};
  static constexpr int32_t kHints[6] = {gpcLinear, gpcRadial, gpcCircular, gpcReturn, gpcInfinity, gpcRemind};
  for (int i = 0; i < 6; ++i) {
    auto* b = new TkPGlyphButton(this);
    b->SetGlyphType(kGlyphs[i]);
    b->Model().SetGroupIndex(kGroups[i]);
    b->Model().SetAllowAllUp(i >= 3);
    b->SetHint(QString::fromStdString(PresetSetOps().GradationPanelHint(kHints[i])));
    b->Model().OnChange = [this](TItemPickerModel&) { ApplyGradationButtons(); };
    gradButtons_[i] = b;
  }
  repeatLabel_ = new TkPGlyphLabel(this);
  repeatLabel_->SetGlyphType(kgGradRepeat);
  repeatLabel_->SetHint(QString::fromStdString(PresetSetOps().GradationPanelHint(gpcRepeatLabel)));
  repeatEdit_ = new TNumLabelEditPopup(this);
  // The edit works on the model's number directly, which is why neither ReadControls nor
  // ApplyGradationButtons handles the repeat count.
  repeatEdit_->SetAssociate(&model_->RepeatCount);
  repeatEdit_->SetFormatString("%1.0f");
  repeatEdit_->SetCenterLine(false);
  repeatEdit_->SetOrientation(gtHorizontal);
  repeatEdit_->SetHint(QString::fromStdString(PresetSetOps().GradationPanelHint(gpcRepeatCount)));
}

void TPresetPopupForm::BuildToneRow() {
  static constexpr TkPGlyphType kGlyphs[3] = {kgZoom, kgOffsetX, kgOffsetY};
  static constexpr TextId kHints[3] = {TextId::PresetToneScaleHint, TextId::PresetToneLeftHint,
                                       TextId::PresetToneTopHint};
  // The order must match the glyphs and hints above, as one index picks from all three arrays.
  TNumMngr* numbers[3] = {&model_->Scale, &model_->OffsetX, &model_->OffsetY};
  for (int i = 0; i < 3; ++i) {
    toneLabels_[i] = new TkPGlyphLabel(this);
    toneLabels_[i]->SetGlyphType(kGlyphs[i]);
    toneLabels_[i]->SetHint(QString::fromUtf8(Text(kHints[i])));
    toneEdits_[i] = new TNumLabelEditPopup(this);
    toneEdits_[i]->SetAssociate(numbers[i]);
    toneEdits_[i]->SetFormatString("%1.0f");
    toneEdits_[i]->SetOrientation(gtHorizontal);
    toneEdits_[i]->SetCenterLine(i == 0);
    toneEdits_[i]->SetHint(QString::fromUtf8(Text(kHints[i])));
  }
  invertButton_ = new TkPGlyphButton(this);
  invertButton_->SetGlyphType(kgInvert);
  invertButton_->Model().SetGroupIndex(330);
  // Alone in its group, the button could not be released again without this.
  invertButton_->Model().SetAllowAllUp(true);
  invertButton_->SetHint(QString::fromUtf8(Text(TextId::PresetToneInvertHint)));
  invertButton_->Model().OnChange = [this](TItemPickerModel& m) {
    if (reading_) return;
    model_->ToneInvert = m.Down();
    model_->ApplyToneControls();
  };
}

// The buttons into the model's row, then into the list.
void TPresetPopupForm::ApplyGradationButtons() {
  // Guards against copying a half-set row back into the model. If the shape goes from 0 to 2,
  // ReadControls first releases button 0; at that moment no shape button is down, and the line
  // below would store 3.
  if (reading_) return;
  TPresetPopupModel& m = *model_;
  // The first button found down wins, and 3 stands for none of them: circular alone gives 2.
  // ReadControls matches this, since a shape of 3 equals no button's index.
  m.GradShape = gradButtons_[0]->Model().Down() ? 0 : gradButtons_[1]->Model().Down() ? 1
              : gradButtons_[2]->Model().Down() ? 2 : 3;
  m.GradReturn = gradButtons_[3]->Model().Down();
  m.GradInfinity = gradButtons_[4]->Model().Down();
  m.GradRemind = gradButtons_[5]->Model().Down();
  m.ApplyGradationControls();
}

// The model's rows onto the widgets (their events do nothing meanwhile).
void TPresetPopupForm::ReadControls() {
  reading_ = true;
  const TPresetPopupModel& m = *model_;
  if (gradButtons_[0]) {
    for (int i = 0; i < 3; ++i) gradButtons_[i]->Model().SetDown(m.GradShape == i);
    gradButtons_[3]->Model().SetDown(m.GradReturn);
    gradButtons_[4]->Model().SetDown(m.GradInfinity);
    gradButtons_[5]->Model().SetEnabled(m.GradRemindEnabled);
    gradButtons_[5]->Model().SetDown(m.GradRemind);
  }
  if (invertButton_) invertButton_->Model().SetDown(m.ToneInvert);
  reading_ = false;
}

QRect TPresetPopupForm::CloseButtonRect() const { return ClientRect(model_->CloseButtonRect(ArrowSize(kArrowCross))); }
QRect TPresetPopupForm::MenuButtonRect() const { return ClientRect(model_->MenuButtonRect(ArrowSize(kArrowDown))); }

void TPresetPopupForm::ApplyClientSize() {
  // Both sizes are read before the window is touched. Raising the minimum can enlarge a visible
  // window at once, and resizeEvent would then overwrite the model's client size.
  const TRasterSize c = model_->ClientSize(), minimum = model_->MinClientSize();
  // Set before resize(), which Qt holds to the minimum in force; an older, larger minimum would
  // keep the popup from shrinking.
  setMinimumSize(minimum.Width + 2 * kPresetFrame, minimum.Height + 2 * kPresetFrame);
  resize(c.Width + 2 * kPresetFrame, c.Height + 2 * kPresetFrame);
  // Called directly because resize() sends no event when the size is unchanged and delays it while
  // the window is hidden.
  LayOut();
}

void TPresetPopupForm::LayOut() {
  TPresetPopupModel& m = *model_;
  const TRasterSize arrow = ArrowSize(kArrowDown);
  list_->setGeometry(ClientRect(m.ListRect(arrow)));
  list_->AttachScrollBar();
  const int top = m.ControlRowTop() + kPresetFrame;
  if (gradButtons_[0]) {
    // Left edges in client coordinates for buttons 20 wide. The third ends at 86 and the fourth
    // starts at 147; the repeat label (90 to 106) and its edit (108 to 145) fill that gap.
    static constexpr int kLeft[6] = {2, 22, 42, 66, 147, 171};
    for (int i = 0; i < 6; ++i) gradButtons_[i]->setGeometry(kLeft[i] + kPresetFrame, top, 20, 16);
    repeatLabel_->setGeometry(90 + kPresetFrame, top, 16, 16);
    repeatEdit_->setGeometry(108 + kPresetFrame, top, 37, 16);
  }
  if (invertButton_) {
    // Each label is 16 wide with its edit 18 to the right of its left edge: the last pair takes
    // 120 to 136 and 138 to 175, and the invert button follows at 179.
    static constexpr int kLabel[3] = {2, 61, 120};
    for (int i = 0; i < 3; ++i) {
      toneLabels_[i]->setGeometry(kLabel[i] + kPresetFrame, top, 16, 16);
      toneEdits_[i]->setGeometry(kLabel[i] + 18 + kPresetFrame, top, 37, 16);
    }
    invertButton_->setGeometry(179 + kPresetFrame, top, 18, 16);
  }
  if (preview_) {
    const TRectLTRB r = m.PreviewRect(arrow);
    preview_->setVisible(m.PreviewSize() != 0);
    // A hidden preview keeps its last geometry, so no empty size is passed on to it.
    if (m.PreviewSize() != 0) preview_->setGeometry(ClientRect(r));
  }
  update();
}

void TPresetPopupForm::resizeEvent(QResizeEvent* event) {
  TPopupBaseForm::resizeEvent(event);
  // A resize can arrive while the constructor is still making the model and the list.
  if (!model_ || !list_) return;
  model_->SetClientSize({width() - 2 * kPresetFrame, height() - 2 * kPresetFrame});
  LayOut();
}

// ---- layout in the settings -----------------------------------------------------------------

void TPresetPopupForm::LoadPopupLayout() { model_->LoadLayout(Settings(), LargestClient(*this)); }

void TPresetPopupForm::SavePopupLayout() { model_->SaveLayout(Settings()); }

void TPresetPopupForm::DoClose() {
  // Saved first, while the popup still has the size the user left it with.
  SavePopupLayout();
  TPopupBaseForm::DoClose();
}

// ---- painting and the mouse -----------------------------------------------------------------

void TPresetPopupForm::paintEvent(QPaintEvent* event) {
  TPopupBaseForm::paintEvent(event);
  QPainter painter(this);
  // The sizing frame, raised: light at the top and left, dark at the
  // bottom and right, two lines each (the base drew the outer line).
  const QRect outer = rect().adjusted(1, 1, -2, -2);
  const QPalette& pal = palette();
  painter.setPen(pal.color(QPalette::Light));
  painter.drawLine(outer.topLeft(), outer.topRight());
  painter.drawLine(outer.topLeft(), outer.bottomLeft());
  // Drawn after the light lines, so the two corners they share, bottom left and top right, end up
  // dark.
  painter.setPen(pal.color(QPalette::Dark));
  painter.drawLine(outer.bottomLeft(), outer.bottomRight());
  painter.drawLine(outer.topRight(), outer.bottomRight());
  const TAppearanceManager& a = AppearanceManager();
  const TMemoryGraphic& close = a.GetArrowImage(kArrowCross, closeHot_ ? 1 : 0);
  const TMemoryGraphic& menu = a.GetArrowImage(kArrowDown, menuHot_ ? 1 : 0);
  painter.drawImage(CloseButtonRect().topLeft(), WrapSurface(close));
  painter.drawImage(MenuButtonRect().topLeft(), WrapSurface(menu));
}

int TPresetPopupForm::EdgesAt(QPoint p) const {
  // While a button is held, moves outside the window arrive too, and x = -5 would otherwise count
  // as the left edge.
  if (!rect().contains(p)) return 0;
  int edges = 0;
  // A corner sets two bits: in a popup of 100 × 80, the point (98, 78) gives 1 + 2 = 3.
  if (p.x() >= width() - kFrame) edges |= 1;
  if (p.y() >= height() - kFrame) edges |= 2;
  if (p.x() < kFrame) edges |= 4;
  if (p.y() < kFrame) edges |= 8;
  return edges;
}

void TPresetPopupForm::ResizeTo(QPoint global) {
  // Measured from the press, not from the last move, so a drag that ran past a limit picks up
  // again exactly where the mouse returns.
  const QPoint d = global - resizeFrom_;
  const TRasterSize minimum = model_->MinClientSize(), largest = LargestClient(*this);
  const auto hold = [](int v, int32_t low, int32_t high) {
    // Limits are client sizes and v is a window size, hence the frame on both. If the work area is
    // smaller than the minimum, the minimum wins: low 150 and high 100 give 158.
    return std::max(low + 2 * kPresetFrame, std::min(v, std::max(low, high) + 2 * kPresetFrame));
  };
  const QRect& s = resizeStart_;
  int w = s.width(), h = s.height();
  if (resizing_ & 1) w = s.width() + d.x();
  if (resizing_ & 4) w = s.width() - d.x();
  if (resizing_ & 2) h = s.height() + d.y();
  if (resizing_ & 8) h = s.height() - d.y();
  w = hold(w, minimum.Width, largest.Width);
  h = hold(h, minimum.Height, largest.Height);
  // The left and top edges move; the opposite ones stay where they were.
  const int x = (resizing_ & 4) ? s.x() + s.width() - w : s.x();
  // Worked out from the held height, not the mouse: with top 100, height 200 and a drag 30 down,
  // the top moves to 130, but if the height is held at 180 it stops at 120. The bottom stays at
  // 300 either way.
  const int y = (resizing_ & 8) ? s.y() + s.height() - h : s.y();
  setGeometry(x, y, w, h);
}

void TPresetPopupForm::RunMenu() {
  // A chosen entry may open an editor on the list: the popup and its list
  // stay until it returns, also when the popup closes meanwhile.
  const TKeepAlive keep(this);
  TPopupMenuModel menu;
  model_->BuildMenu(menu);
  const QRect button = MenuButtonRect();
  const QPoint at = mapToGlobal(button.bottomLeft() + QPoint(0, 1));
  const QPoint topLeft = mapToGlobal(button.topLeft());
  RunPopupMenu(menu, {at.x(), at.y()},
               {topLeft.x(), topLeft.y(), topLeft.x() + button.width(), topLeft.y() + button.height()});
  // The mouse may have left the button while the menu was open; the next move lights it again if
  // it is still there.
  menuHot_ = false;
  update();
}

void TPresetPopupForm::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // The frame is tested before the buttons, and the edges found stay in resizing_ for the whole
  // drag.
  if (event->button() == Qt::LeftButton && (resizing_ = EdgesAt(p)) != 0) {
    // Screen coordinates, because dragging the left or top edge moves the window and local
    // positions with it.
    resizeFrom_ = event->globalPosition().toPoint();
    resizeStart_ = geometry();
    return;
  }
  closePressed_ = CloseButtonRect().contains(p);
  if (event->button() == Qt::LeftButton && MenuButtonRect().contains(p)) RunMenu();
}

void TPresetPopupForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (resizing_) {
    ResizeTo(event->globalPosition().toPoint());
    return;
  }
  const int edges = EdgesAt(p);
  // 5 is right or left, 10 is bottom or top.
  const bool horizontal = edges & 5, vertical = edges & 10;
  // Bottom right (3) and top left (12) lie on one diagonal; the other two corners, 6 and 9, take
  // the opposite cursor.
  setCursor(horizontal && vertical ? ((edges == 3 || edges == 12) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor)
            : horizontal ? Qt::SizeHorCursor
            : vertical   ? Qt::SizeVerCursor
                         : Qt::ArrowCursor);
  const bool closeHot = CloseButtonRect().contains(p), menuHot = MenuButtonRect().contains(p);
  if (closeHot != closeHot_ || menuHot != menuHot_) {
    closeHot_ = closeHot;
    menuHot_ = menuHot;
    update();
  }
}

void TPresetPopupForm::mouseReleaseEvent(QMouseEvent* event) {
  if (resizing_) {
    resizing_ = 0;
    return;
  }
  const bool onClose = CloseButtonRect().contains(event->position().toPoint());
  // The release must land on the button too, so sliding off it before letting go cancels the
  // close.
  if (event->button() == Qt::LeftButton && closePressed_ && onClose) {
    closePressed_ = false;
    Close(crAccepted);
    return;
  }
  closePressed_ = false;
}

void TPresetPopupForm::wheelEvent(QWheelEvent* event) {
  // The view expects positions in the list's coordinates. A wheel turn over the form outside the
  // list still goes to the list.
  const QPoint p = list_->mapFrom(this, event->position().toPoint());
  uint32_t shift = 0;
  if (event->modifiers() & Qt::ShiftModifier) shift |= ssShift;
  if (event->modifiers() & Qt::ControlModifier) shift |= ssCtrl;
  if (list_->View().DoMouseWheel(shift, event->angleDelta().y(), {p.x(), p.y()}))
    event->accept();
  else
    event->ignore();
}

}  // namespace kp
