/*
 * Binds the preset editor windows to their models. Input such as Apply, the wheel, the menu button
 * and tab clicks goes to the model, which reports back through OnStateChange and OnListChange;
 * RefreshControls then reads captions, path, button state and page visibility from the model
 * again. The brush editor must build its pages first, then the model that refers to them, then the
 * list and preview widgets, and bind last. Teardown drops those widgets before the model they
 * show. The launchers run a fresh form for each call.
 */
#include "dialogs/preset_editor_dialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QWheelEvent>

#include "dialogs/pen_frames.h"
#include "raster/texts.h"
#include "widgets/item_list_widget.h"
#include "widgets/preset_popup_form.h"
#include "widgets/tab_controls.h"

namespace kp {

namespace {

// Packs the modifiers into the bits FormMouseWheel takes: Shift with Ctrl gives 1 | 4 = 5, no
// modifier gives 0.
uint32_t PresetEditorShiftOf(Qt::KeyboardModifiers modifiers) {
  uint32_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= 1;
  if (modifiers & Qt::AltModifier) shift |= 2;
  if (modifiers & Qt::ControlModifier) shift |= 4;
  return shift;
}

// Pages that show and keep nothing: the editor without its frames.
class TBlankEditorPage final : public QWidget, public IPenMethodPage {
 public:
  // Load and save touch no data; the result only tells whether params was given.
  explicit TBlankEditorPage(QWidget* parent) : QWidget(parent) {}
  bool LoadFromParams(const TPaintParam* params) override { return params != nullptr; }
  bool SaveToParams(TPaintParam* params) override { return params != nullptr; }
  void SetOnChange(std::function<void()>) override {}
  void SetKindEnabled(bool) override {}
};

// Each page object is both the widget and the interface the model talks to, so it fills two slots
// of the result. The form owns both as their parent.
TBrushEditorPages BlankBrushEditorPages(QWidget* form, const TBrushEditorContext&) {
  auto* method = new TBlankEditorPage(form);
  auto* nib = new TBlankEditorPage(form);
  return {method, method, nib, nib};
}

// The frames as the editor's pages: the adapters live as children of their
// frames.
class TMethodFramePage final : public QObject, public IPenMethodPage {
 public:
  // Being a child of the frame, the adapter is deleted along with it, so nobody has to keep or
  // free it separately.
  explicit TMethodFramePage(TFramePenMtdEditor& frame) : QObject(&frame), frame_(frame) {}
  bool LoadFromParams(const TPaintParam* params) override { return frame_.LoadFromParams(params); }
  bool SaveToParams(TPaintParam* params) override { return frame_.SaveToParams(params); }
  void SetOnChange(std::function<void()> handler) override { frame_.OnChange = std::move(handler); }
  // A frame without a CmbType ignores the call.
  void SetKindEnabled(bool enabled) override {
    if (frame_.CmbType) frame_.CmbType->setEnabled(enabled);
  }

 private:
  TFramePenMtdEditor& frame_;
};

class TNibFramePage final : public QObject, public IBrushEditorPage {
 public:
  explicit TNibFramePage(TFramePenNibEditor& frame) : QObject(&frame), frame_(frame) {}
  bool LoadFromParams(const TPaintParam* params) override { return frame_.LoadFromParams(params); }
  bool SaveToParams(TPaintParam* params) override { return frame_.SaveToParams(params); }
  void SetOnChange(std::function<void()> handler) override { frame_.OnChange = std::move(handler); }

 private:
  TFramePenNibEditor& frame_;
};

// Unlike the blank pages, widget and interface are separate objects here: the frame goes on the
// form and its adapter goes to the model.
TBrushEditorPages FrameBrushEditorPages(QWidget* form, const TBrushEditorContext& context) {
  auto* method = new TFramePenMtdEditor(form);
  auto* nib = new TFramePenNibEditor(form);
  nib->SetActiveDocument(context.ActiveDocument);
  return {method, new TMethodFramePage(*method), nib, new TNibFramePage(*nib)};
}

// Starts out empty. An empty maker means that the built-in frames are used, so storing an empty
// one resets the choice.
TBrushEditorPageMaker& PageMakerSlot() {
  static TBrushEditorPageMaker maker;
  return maker;
}

}  // namespace

// ---- the base ----------------------------------------------------------------------------

TFormPresetEditor::TFormPresetEditor(QWidget* owner) : TDialogBaseForm(owner) {
  resize(608, 448);
  LblPath = new TPathLabel(this);
  LblPath->setGeometry(16, 8, 196, 16);
  Menu = new TDropDownMenu(this);
  Menu->move(215, 11);
  QPushButton* apply = ButtonOK();
  apply->setText(QString::fromUtf8(Text(TextId::PresetEditorApply)));
  apply->setGeometry(408, 420, 88, 22);
  // With both flags off, Qt does not pick Apply as the button that Enter presses.
  apply->setDefault(false);
  apply->setAutoDefault(false);
  apply->setEnabled(false);
  QPushButton* close = ButtonCancel();
  close->setText(QString::fromUtf8(Text(TextId::PresetEditorClose)));
  close->setGeometry(504, 420, 88, 22);
  // The close button (PresetEditorClose) ends the dialog as OK; only the close box cancels.
  QObject::disconnect(close, &QPushButton::clicked, this, nullptr);
  // This has to follow the disconnect, which removes every clicked connection from the button to
  // this form and would take this one too.
  connect(close, &QPushButton::clicked, this, [this] { done(mrOk); });
}

// Does nothing when the derived form has already dropped its list, since the QPointer is null by
// then.
TFormPresetEditor::~TFormPresetEditor() { delete list_.data(); }

// Keeps a plain pointer and puts callbacks that capture this form into the model, so whichever
// side goes first must be detached from the other. The final refresh is virtual: called from a
// derived constructor, it already runs that class's override.
void TFormPresetEditor::BindModel(TPresetEditorModel& model) {
  model_ = &model;
  Menu->SetPopupMenu(&model.Menu());
  Menu->OnPress = [this] { model_->PopupPopup(); };
  model.OnStateChange = [this] { RefreshControls(); };
  RefreshControls();
}

// The model receives the modal run as a callback, which lets it work before and after the dialog.
// A form without a model just runs.
int TFormPresetEditor::ShowModal() {
  if (!model_) return RunModal(*this);
  return model_->ShowModal([this] { return RunModal(*this); });
}

void TFormPresetEditor::RefreshControls() {
  if (!model_) return;
  setWindowTitle(QString::fromStdString(model_->Caption()));
  LblPath->SetPath(QString::fromStdString(model_->Path()));
  LblPath->SetModified(model_->PathModified());
  ButtonOK()->setEnabled(model_->ApplyEnabled());
}

// Focus moves to Apply first, so a field still being edited loses focus before the model applies.
// The base handler is not called, which is why the dialog stays open.
void TFormPresetEditor::ButtonOKClick() {
  ButtonOK()->setFocus(Qt::OtherFocusReason);
  if (model_) model_->ButtonOKClick();
  RefreshControls();
}

// Only a plain Esc counts as Close and so ends with mrOk; with a modifier held the key goes to the
// base form.
void TFormPresetEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    ButtonCancel()->click();
    return;
  }
  TDialogBaseForm::keyPressEvent(event);
}

// The model expects list coordinates: with the list at (16, 30), form point (20, 50) becomes (4,
// 20). A zero vertical delta, as from sideways scrolling, or a wheel step the model declines goes
// to the base form.
void TFormPresetEditor::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  QPoint at = event->position().toPoint();
  if (list_) at = list_->mapFrom(this, at);
  if (model_ && delta != 0 &&
      model_->FormMouseWheel(PresetEditorShiftOf(event->modifiers()), delta, {at.x(), at.y()})) {
    if (list_) list_->update();
    event->accept();
    return;
  }
  TDialogBaseForm::wheelEvent(event);
}

void TFormPresetEditor::resizeEvent(QResizeEvent* event) {
  TDialogBaseForm::resizeEvent(event);
  // Matches the constructor's places at 608 × 448: y is 448 - 28 = 420, Apply is at 608 - 200 =
  // 408 and Close at 608 - 104 = 504.
  const int y = height() - 28;
  ButtonOK()->move(width() - 200, y);
  ButtonCancel()->move(width() - 104, y);
}

// The old widget goes first, and the QPointer then clears itself, so a null view leaves no list.
// The new widget refers to the view, which must outlive it.
void TFormPresetEditor::ShowList(TkPListView* view) {
  delete list_.data();
  if (!view) return;
  list_ = new TItemListWidget(*view, this);
  const QRect box = BoxListView();
  // The scroll bar takes its place at the list's right edge.
  list_->setGeometry(box);
  list_->AttachScrollBar();
  // A child added to a form already on screen stays hidden until it is shown.
  list_->show();
}

// ---- the brush and nib editor --------------------------------------------------------------

void SetBrushEditorPageMaker(TBrushEditorPageMaker maker) { PageMakerSlot() = std::move(maker); }

// Returns a reference to the stored maker itself, not a copy, so a later SetBrushEditorPageMaker
// changes what a held reference sees.
const TBrushEditorPageMaker& BrushEditorPageMaker() {
  static const TBrushEditorPageMaker frames = FrameBrushEditorPages;
  return PageMakerSlot() ? PageMakerSlot() : frames;
}

TFormBrushEditor::TFormBrushEditor(const TBrushEditorContext& context, const TBrushEditorPageMaker& pages,
                                   QWidget* owner)
    : TFormPresetEditor(owner) {
  pages_ = (pages ? pages : BrushEditorPageMaker())(this, context);
  // The model takes both pages by reference, so if either is missing the blank pair replaces both.
  if (!pages_.Method || !pages_.Nib) pages_ = BlankBrushEditorPages(this, context);
  pages_.MethodWidget->setGeometry(240, 32, 352, 384);
  pages_.NibWidget->setGeometry(240, 32, 352, 384);
  pages_.NibWidget->hide();
  model_ = std::make_unique<TBrushEditorModel>(context, *pages_.Method, *pages_.Nib);
  // Reports the kind by the mode at the time of applying, not the one the form was opened with.
  model_->OnApplied = [this] {
    PresetEditors().ItemApplied(model_->Mode() == TBrushEditorModel::kModeNibSet ? TPresetKind::Nib
                                                                                 : TPresetKind::Brush);
  };
  const QRect box = BoxPreview();
  preview_ = new TPresetPreviewWidget(model_->Preview(), this);
  preview_->setGeometry(box);
  model_->OnListChange = [this](TkPListView* view) { ShowList(view); };
  ShowList(model_->List());
  BindModel(*model_);
  RefreshControls();
}

// The order matters. Callbacks are cleared first so nothing calls into a form being torn down,
// then the widgets showing the model's list and preview go, then the model. The pages it refers to
// are children of the form and go last.
TFormBrushEditor::~TFormBrushEditor() {
  model_->OnListChange = nullptr;
  model_->OnStateChange = nullptr;
  ShowList(nullptr);
  delete preview_;
  delete tabs_.data();
  model_.reset();
}

void TFormBrushEditor::SetMode(uint8_t mode) {
  model_->SetMode(mode);
  RefreshControls();
}

// Creates the tabs when the model first needs them and deletes them when it no longer does. The
// nib page's bottom edge stays at 416 either way: 32 + 384 with tabs, 8 + 408 without.
void TFormBrushEditor::RefreshControls() {
  TFormPresetEditor::RefreshControls();
  if (!model_) return;
  if (model_->HasTabs() && !tabs_) {
    tabs_ = new TGraphicTabControl(this);
    tabs_->setGeometry(240, 8, 352, 19);
    tabs_->AddTab(QString::fromUtf8(Text(TextId::BrushEditorTabMethod)));
    tabs_->AddTab(QString::fromUtf8(Text(TextId::BrushEditorTabNib)));
    tabs_->OnChange = [this] { model_->TabChanged(tabs_->ActiveIndex()); };
    tabs_->show();
  } else if (!model_->HasTabs() && tabs_) {
    delete tabs_.data();
  }
  // When the indexes already agree the control is left alone, so a refresh caused by a tab click
  // does not set the tab again.
  if (tabs_ && tabs_->ActiveIndex() != model_->TabIndex()) tabs_->SetActiveIndex(model_->TabIndex());
  // Without tabs the nib page reaches up to where the tabs were.
  pages_.NibWidget->setGeometry(model_->HasTabs() ? QRect(240, 32, 352, 384) : QRect(240, 8, 352, 408));
  pages_.MethodWidget->setVisible(model_->MethodPageShown());
  pages_.NibWidget->setVisible(model_->NibPageShown());
  if (preview_) preview_->update();
  if (ListWidget()) ListWidget()->update();
}

// ---- the launchers -----------------------------------------------------------------------

namespace {

bool RunBrushEditorForm(const TBrushEditorContext& context, uint8_t mode) {
  TFormBrushEditor form(context, BrushEditorPageMaker());
  form.SetMode(mode);
  return form.ShowModal() == mrOk;
}

}  // namespace

bool ShowBrushEditor(const TBrushEditorContext& context) {
  return RunBrushEditorForm(context, TBrushEditorModel::kModeBrushSet);
}

bool ShowNibEditor(const TBrushEditorContext& context) {
  return RunBrushEditorForm(context, TBrushEditorModel::kModeNibSet);
}

// With five items and item 2 current this calls CopyItem(5, 2, true), so the copy lands at index
// 5. It stays in the set even if the editor is then left by its close box.
bool AddPenMethodAndEdit(TPenMethodListView& list, const TBrushEditorContext& context) {
  list.CopyItem(list.GetCount(), list.GetCurrentIndex(), true);
  return ShowBrushEditor(context);
}

bool AddPenNibAndEdit(TPenNibListView& list, const TBrushEditorContext& context) {
  list.CopyItem(list.GetCount(), list.GetCurrentIndex(), true);
  return ShowNibEditor(context);
}

}  // namespace kp
