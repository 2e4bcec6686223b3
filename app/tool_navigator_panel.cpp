/*
 * Lets the user scroll, zoom and turn the bound document window from a small picture and from two
 * number fields with draggable labels. The edits, labels and zoom buttons work on
 * TNavigatorPanelModel, which acts on the document and the hidden grabber through the target
 * methods at the end; Bind carries the window's current values the other way. Those document
 * methods look the window up on each call and do nothing, or return zeros, while none is bound.
 * Bind does not enable the controls, so UpdateNavigatorState has to follow a change of window.
 * Anti-aliasing is suspended during drags and edits and resumed after them.
 */
#include "app/tool_navigator_panel.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>

#include "app/draw_window.h"
#include "dialogs/value_dialogs.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "raster/app_profile.h"
#include "raster/texts.h"
#include "widgets/grabber.h"
#include "widgets/glyph_label.h"
#include "widgets/item_picker.h"
#include "kit/glyphs.h"
#include "widgets/loupe.h"
#include "model/tool_options.h"
#include "widgets/num_popup_button.h"

namespace kp {

namespace {

constexpr uint8_t kRedrawAll = TPreviewModel::kDirtyImage | TPreviewModel::kDirtyQuad;

// Asks the system for the keys held at this moment, because the filters that use it receive no
// event to read modifiers from.
bool ShiftHeld() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

QLabel* UnitLabel(const char* text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, 13, 16);
  return label;
}

// A drag of the scale or rotation label draws the view without
// anti-aliasing meanwhile, and snaps as the sliders do.
class TNavigatorLabelHost final : public ILabelDragHost {
 public:
  TNavigatorLabelHost(TToolNavigatorPanel& panel, const CAppProfile& profile)
      : panel_(panel), profile_(profile) {}
  void DisplayAntiOff() override { panel_.DisplayAntiOff(); }
  void DisplayAntiRestore() override { panel_.DisplayAntiRestore(); }
  // Evaluated on each call, so pressing or releasing Shift in the middle of a drag takes effect at
  // once.
  bool SnapDisplayValues() const override {
    return DisplayParamSnaps(ShiftHeld(), profile_.ForceDispParam);
  }

 private:
  TToolNavigatorPanel& panel_;
  const CAppProfile& profile_;
};

}  // namespace

TToolNavigatorPanel::TToolNavigatorPanel(CAppProfile& profile, QWidget* parent)
    : QWidget(parent), profile_(profile) {
  setFixedSize(210, 97);
  picture_ = new TPreviewControl(this);
  picture_->setGeometry(0, 1, 210, 77);
  picture_->installEventFilter(this);
  // The grabber has no parent widget, so this pointer alone owns it. It stays hidden and serves as
  // the holder of a scale and a rotation.
  grabber_ = std::make_unique<TGrabberControl>();
  grabber_->hide();
  // Made after the picture and the grabber: the model works on the picture's model and calls back
  // into this panel, whose grabber methods dereference grabber_ without a test.
  model_ = std::make_unique<TNavigatorPanelModel>(picture_->Model(), *this);
  RestoreNavigatorSettings(picture_->Model(), profile_);

  TPreviewModel& navigator = picture_->Model();
  // Without a window or a valid small image the target is left untouched.
  navigator.OnRenderImage = [this](TMTC& image, int32_t, int32_t) {
    TDrawWindow* window = Bound();
    if (!window || !image.IsValid()) return;
    const TMTC& small = TPaperState::Of(window->Paper()).NavigatorImage();
    if (small.IsValid()) small.BlendOnto(image, 0, 0, 255);
  };
  picture_->OnResize = [this] { ResizePicture(); };
  // The way from the grabber to the model. The opposite way runs through SetGrabberScale and
  // SetGrabberRotation.
  grabber_->OnChange = [this] { model_->SyncFromGrabber(); };

  scaleGlyph_ = new TkPGlyphLabel(this);
  scaleGlyph_->setGeometry(0, 80, 16, 16);
  scaleGlyph_->SetGlyphType(kgZoom);
  scaleEdit_ = new TNumLabelEditPopup(this);
  scaleEdit_->setGeometry(17, 79, 52, 17);
  scaleEdit_->SetFormatString("%.1f");
  scaleEdit_->SetCenterLine(true);
  scaleEdit_->SetHint(QString::fromUtf8(Text(TextId::DispScaleHint)));
  // The field edits the model's own number object rather than a copy, so the model must exist by
  // now and the destructor has to break the tie before the model goes.
  scaleEdit_->SetAssociate(&model_->NumDispScale());
  scaleUnit_ = UnitLabel("%", this, 69, 80);
  zoomOut_ = new TkPGlyphButton(this);
  zoomOut_->setGeometry(83, 79, 20, 17);
  zoomOut_->SetGlyphType(kgZoomOut);
  zoomOut_->SetHint(QString::fromUtf8(Text(TextId::ZoomOutButtonHint)));
  zoomOut_->OnClick = [this] { model_->ZoomButtonClick(false); };
  zoomIn_ = new TkPGlyphButton(this);
  zoomIn_->setGeometry(103, 79, 20, 17);
  zoomIn_->SetGlyphType(kgZoomIn);
  zoomIn_->SetHint(QString::fromUtf8(Text(TextId::ZoomInButtonHint)));
  zoomIn_->OnClick = [this] { model_->ZoomButtonClick(true); };
  rotationGlyph_ = new TkPGlyphLabel(this);
  rotationGlyph_->setGeometry(127, 80, 16, 16);
  rotationGlyph_->SetGlyphType(kgDegree);
  rotationEdit_ = new TNumLabelEditPopup(this);
  rotationEdit_->setGeometry(144, 79, 52, 17);
  rotationEdit_->SetFormatString("%.1f");
  rotationEdit_->SetCenterLine(true);
  rotationEdit_->SetHint(QString::fromUtf8(Text(TextId::DispRotHint)));
  rotationEdit_->SetAssociate(&model_->NumDispRot());
  rotationUnit_ = UnitLabel(Text(TextId::FltDegreeUnit), this, 197, 80);

  // The sliders' filters, and the drags without anti-aliasing.
  scaleEdit_->OnInFilter = [](float& position) { TNavigatorPanelModel::DispScaleInFilter(position); };
  scaleEdit_->OnOutFilter = [this](float& position) {
    TNavigatorPanelModel::DispScaleOutFilter(position,
                                             DisplayParamSnaps(ShiftHeld(), profile_.ForceDispParam));
  };
  rotationEdit_->OnOutFilter = [this](float& position) {
    TNavigatorPanelModel::DispRotOutFilter(position,
                                           DisplayParamSnaps(ShiftHeld(), profile_.ForceDispParam));
  };
  // Typing in the field and using its popup are bracketed separately, so each suspension has a
  // matching resume.
  for (TNumLabelEditPopup* edit : {scaleEdit_, rotationEdit_}) {
    edit->OnEditEnter = [this] { DisplayAntiOff(); };
    edit->OnPopupOpen = [this] { DisplayAntiOff(); };
    edit->OnEditExit = [this] { DisplayAntiRestore(); };
    edit->OnPopupClose = [this] { DisplayAntiRestore(); };
  }
  // The glyph labels drag their values through the sliders' filters.
  labelHost_ = std::make_unique<TNavigatorLabelHost>(*this, profile_);
  scaleDrag_ = std::make_unique<TLabelDrag>(profile_, TLabelTarget::DispScale, model_->NumDispScale(),
                                            labelHost_.get());
  rotationDrag_ = std::make_unique<TLabelDrag>(profile_, TLabelTarget::DispRot, model_->NumDispRot(),
                                               labelHost_.get());
  for (const auto& bound : {std::pair(scaleGlyph_, scaleDrag_.get()),
                             std::pair(rotationGlyph_, rotationDrag_.get())}) {
    // The raw pointer is copied out for the lambdas to capture by value, because the loop's pair
    // is gone after the loop. The pointers stay valid until the panel's members are destroyed, and
    // the destructor clears the handlers before that.
    TLabelDrag* drag = bound.second;
    TGlyphLabelModel& m = bound.first->Model();
    m.OnBeginDrag = [drag](float& position) { drag->BeginDrag(position); };
    m.OnDrag = [drag](float position) { drag->Drag(position); };
    m.OnEndDrag = [drag](float) { drag->EndDrag(); };
    m.OnDblClick = [drag] { drag->DblClick(); };
  }
  scaleEdit_->SetOrientation(profile_.UseVertSlider ? gtVertical : gtHorizontal);
  rotationEdit_->SetOrientation(profile_.UseVertSlider ? gtVertical : gtCounterClockWise);
  // No window is bound yet, so this leaves the controls disabled.
  UpdateNavigatorState();
}

TToolNavigatorPanel::~TToolNavigatorPanel() {
  // The labels and the picture are child widgets, deleted by QWidget only after this class's
  // members are gone. Handlers left in place could reach a destroyed drag or model in between.
  for (TkPGlyphLabel* label : {scaleGlyph_, rotationGlyph_}) {
    TGlyphLabelModel& m = label->Model();
    m.OnBeginDrag = nullptr;
    m.OnDrag = nullptr;
    m.OnEndDrag = nullptr;
    m.OnDblClick = nullptr;
  }
  // The values' editors let go of the values before the model goes.
  scaleEdit_->SetAssociate(nullptr);
  rotationEdit_->SetAssociate(nullptr);
  grabber_->OnChange = nullptr;
  picture_->Model().OnRenderImage = nullptr;
  picture_->OnResize = nullptr;
}

TDrawWindow* TToolNavigatorPanel::Bound() const { return window_.data(); }

// The window is stored first because DocumentViewCentre and ResizePicture below read it through
// Bound.
void TToolNavigatorPanel::Bind(TDrawWindow* window) {
  window_ = window;
  picture_->SetDocumentWindow(window);
  // With no window, or a paper whose Ready is 0, the binding itself is kept but no sizes, scale or
  // rotation are passed on. Such a paper needs another Bind once it is ready.
  if (!window || TPaperState::Of(window->Paper()).Ready == 0) return;
  const TPaperState& paper = TPaperState::Of(window->Paper());
  // Every value below is passed with this sender, which marks the change as coming from the tool
  // window.
  constexpr TViewSender kSelf = TViewSender::kToolWindow;
  model_->SetNavigatorViewSize(kSelf, window->width(), window->height());
  model_->SetNavigatorCanvasSize(kSelf, paper.CanvasWidth(), paper.CanvasHeight());
  const TPoint centre = DocumentViewCentre();
  model_->SetViewCentre(kSelf, centre.x, centre.y);
  model_->SetDisplayScale(kSelf, window->Viewport().PaperView().ZoomRatio());
  model_->SetDisplayRotation(kSelf, window->Viewport().PaperView().ViewAngle);
  ResizePicture();
}

void TToolNavigatorPanel::UpdateNavigatorState() {
  TDrawWindow* window = Bound();
  // The controls are also off while the window is being dragged, so the end of a drag needs
  // another call. The picture is refreshed in either case.
  const bool enabled = window && !window->State().IsDragging();
  // The list's type is written out because the controls are of different classes, from which the
  // loop could not deduce one.
  for (QWidget* control : std::initializer_list<QWidget*>{
           scaleGlyph_, scaleEdit_, scaleUnit_, zoomOut_, zoomIn_, rotationGlyph_, rotationEdit_,
           rotationUnit_})
    control->setEnabled(enabled);
  picture_->Model().RefreshView(kRedrawAll);
}

void TToolNavigatorPanel::RefreshPicture() {
  picture_->Model().RefreshView(kRedrawAll);
}

// Runs when the picture changes size and at the end of Bind. The document's small image is made to
// fit the picture's image area, and the redraw follows only if ResizeNavigator returns true.
void TToolNavigatorPanel::ResizePicture() {
  TDrawWindow* window = Bound();
  TPreviewModel& navigator = picture_->Model();
  const int32_t width = navigator.ImageWidth(), height = navigator.ImageHeight();
  // A picture of no size renders nothing.
  if (!window || width <= 0 || height <= 0) return;
  if (!IDocumentPicture::Of(window->Paper()).ResizeNavigator(width, height)) return;
  RefreshPicture();
}

void TToolNavigatorPanel::DisplayAntiOff() {
  if (TDrawWindow* window = Bound()) window->Viewport().SuspendAntialias();
}

// The window is looked up anew, so a suspension and its resume belong together only while the same
// window stays bound.
void TToolNavigatorPanel::DisplayAntiRestore() {
  if (TDrawWindow* window = Bound()) window->Viewport().ResumeAntialias();
}

TPopupMenuModel& TToolNavigatorPanel::PopNavigator() {
  // Refills the same menu object on each call, so a reference from an earlier call shows the new
  // entries too.
  BuildNavigatorMenu(menu_, picture_->Model(), profile_, [this](int32_t& width, int32_t& height) {
    return RunForceDialog(width, height, window());
  });
  return menu_;
}

void TToolNavigatorPanel::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint at = event->globalPos();
  RunPopupMenu(PopNavigator(), {at.x(), at.y()}, {at.x(), at.y(), at.x(), at.y()});
}

bool TToolNavigatorPanel::eventFilter(QObject* watched, QEvent* event) {
  // A press on the picture's image draws the window without anti-aliasing
  // until the button goes up.
  if (watched == picture_ && event->type() == QEvent::MouseButtonPress) {
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (picture_->Model().HitTest(p.x(), p.y())) DisplayAntiOff();
  } else if (watched == picture_ && event->type() == QEvent::MouseButtonRelease) {
    DisplayAntiRestore();
  }
  // The base filter returns false, so the picture still receives the press and the release and can
  // carry out its own drag.
  return QWidget::eventFilter(watched, event);
}

// ---- the targets ----------------------------------------------------------------------------

bool TToolNavigatorPanel::HasDocument() const { return Bound() != nullptr; }

// ViewCenter writes its result into the last two arguments, computed for the window's present
// size. Without a window the result is 0, 0.
TPoint TToolNavigatorPanel::DocumentViewCentre() const {
  TDrawWindow* window = Bound();
  if (!window) return {};
  TPoint centre{};
  window->Viewport().PaperView().ViewCenter(window->width(), window->height(), centre.x, centre.y);
  return centre;
}

// The zoom is a ratio of two integers. The present view centre is read before the change and
// passed along with it as the point to zoom about.
void TToolNavigatorPanel::ZoomDocument(int32_t numerator, int32_t denominator) {
  TDrawWindow* window = Bound();
  if (!window) return;
  const TPoint centre = DocumentViewCentre();
  window->Viewport().SetZoom(numerator, denominator, &centre, false);
}

void TToolNavigatorPanel::RotateDocument(float degrees) {
  if (TDrawWindow* window = Bound()) window->SetViewRotation(true, degrees);
}

void TToolNavigatorPanel::ScrollDocumentTo(int32_t x, int32_t y) {
  if (TDrawWindow* window = Bound()) window->ScrollToCanvasPoint(x, y);
}

// These let the model read and set the hidden grabber without knowing its class. They need no
// bound document, only the grabber made in the constructor.
float TToolNavigatorPanel::GrabberScale() const { return grabber_->Scale(); }
void TToolNavigatorPanel::SetGrabberScale(float scale) { grabber_->SetScale(scale); }
float TToolNavigatorPanel::GrabberRotation() const { return grabber_->Rotation(); }
void TToolNavigatorPanel::SetGrabberRotation(float degrees) { grabber_->SetRotation(degrees); }

}  // namespace kp
