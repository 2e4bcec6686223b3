/*
 * Shows two preset lists side by side, with a page list that picks what both sides hold. The model
 * owns the lists and previews; the form only wraps them in widgets, which it drops on
 * OnListsLeaving and makes again on OnListsChanged. Page clicks, wheel steps and menu presses go
 * to the model, and RefreshControls brings paths and modified marks back. Closing is held up while
 * a set has unsaved changes.
 */
#include "dialogs/preset_file_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QWheelEvent>
#include <new>

#include "raster/out_of_memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"
#include "widgets/item_list_widget.h"
#include "widgets/preset_popup_form.h"
#include "widgets/tab_controls.h"

namespace kp {

namespace {

uint32_t PresetFileShiftOf(Qt::KeyboardModifiers modifiers) {
  uint32_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  return shift;
}

QRect BoxOf(const TRectXYWH& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

TFormPresetFile::TFormPresetFile(QWidget* owner, TPresetFileModel::TListMaker maker)
    : TDialogBaseForm(owner) {
  resize(576, 448);
  setWindowTitle(QString::fromUtf8(Text(TextId::PresetFileCaption)));
  SetButtonMode(0);
  QPushButton* close = ButtonOK();
  close->setText(QString::fromUtf8(Text(TextId::PresetFileClose)));
  close->setGeometry(472, 416, 88, 24);

  LstPage = new QListWidget(this);
  LstPage->setGeometry(16, 8, 104, 400);
  for (int32_t page = 0; page < kPresetFilePages; ++page)
    LstPage->addItem(QString::fromStdString(TPresetFileModel::PageCaption(page)));
  // The side is both the array index and a flag: zero takes the left column, nonzero the right
  // one, 222 pixels further on (350 - 128 and 549 - 327).
  for (int32_t side : {TPresetFileModel::kLeft, TPresetFileModel::kRight}) {
    LblPath[side] = new TPathLabel(this);
    LblPath[side]->setGeometry(side ? 350 : 128, 8, 196, 16);
    MenuButton[side] = new TDropDownMenu(this);
    MenuButton[side]->move(side ? 549 : 327, 11);
  }

  model_ = std::make_unique<TPresetFileModel>(std::move(maker));
  for (int32_t side : {TPresetFileModel::kLeft, TPresetFileModel::kRight}) {
    MenuButton[side]->SetPopupMenu(&model_->Menu());
    MenuButton[side]->OnPress = [this, side] { model_->PopupPopup(side); };
  }
  model_->OnListsLeaving = [this] { DropListWidgets(); };
  model_->OnListsChanged = [this] { MakeListWidgets(); };
  model_->OnStateChange = [this] { RefreshControls(); };
  // The callbacks only cover later changes, so the widgets for the model's first lists are made
  // here.
  MakeListWidgets();
  LstPage->setCurrentRow(model_->Page());
  // Connected after the first row is set, so that this selection does not run LstPageClick.
  connect(LstPage, &QListWidget::currentRowChanged, this, [this] { LstPageClick(); });
  RefreshControls();
}

// Callbacks go first so the model cannot reach a half-destroyed form. The widgets must go while
// the model still exists, because DropListWidgets asks it for the previews.
TFormPresetFile::~TFormPresetFile() {
  model_->OnListsLeaving = nullptr;
  model_->OnListsChanged = nullptr;
  model_->OnStateChange = nullptr;
  DropListWidgets();
  model_.reset();
}

// Null for a side other than 0 or 1, and also for a side that has no list at the moment.
TItemListWidget* TFormPresetFile::ListWidget(int32_t side) const {
  return side == 0 || side == 1 ? lists_[side].data() : nullptr;
}

TPresetPreviewWidget* TFormPresetFile::PreviewWidget(int32_t side) const {
  return side == 0 || side == 1 ? previews_[side].data() : nullptr;
}

// Can be called twice, since the QPointers are null after the first delete. A preview belongs to
// the model and can outlive its widget, so its callback is cleared to keep it from calling a
// deleted one.
void TFormPresetFile::DropListWidgets() {
  for (int32_t side : {TPresetFileModel::kLeft, TPresetFileModel::kRight}) {
    delete lists_[side].data();
    delete previews_[side].data();
    if (TPresetPreview* preview = model_->Preview(side)) preview->OnInvalidate = nullptr;
  }
}

// Expects DropListWidgets to have run: assigning over a live pointer would leave the old widget on
// the form. A side without a list or preview simply gets no widget.
void TFormPresetFile::MakeListWidgets() {
  for (int32_t side : {TPresetFileModel::kLeft, TPresetFileModel::kRight}) {
    if (TkPListView* view = model_->List(side)) {
      lists_[side] = new TItemListWidget(*view, this);
      lists_[side]->setGeometry(BoxOf(TPresetFileModel::ListBox(side)));
      lists_[side]->AttachScrollBar();
      lists_[side]->show();
    }
    if (TPresetPreview* preview = model_->Preview(side)) {
      previews_[side] = new TPresetPreviewWidget(*preview, this);
      previews_[side]->setGeometry(BoxOf(TPresetFileModel::PreviewBox(side)));
      previews_[side]->show();
    }
  }
}

// The model may refuse the page. If row 4 is clicked on page 2 and refused, the selection returns
// to row 2, with signals blocked so this does not come back here as another click. Row -1 means no
// selection and changes nothing.
void TFormPresetFile::LstPageClick() {
  const int row = LstPage->currentRow();
  if (row >= 0 && !model_->SetPage(static_cast<uint8_t>(row))) {
    const QSignalBlocker quiet(LstPage);
    LstPage->setCurrentRow(model_->Page());
  }
  RefreshControls();
}

void TFormPresetFile::RefreshControls() {
  for (int32_t side : {TPresetFileModel::kLeft, TPresetFileModel::kRight}) {
    LblPath[side]->SetPath(QString::fromStdString(model_->Path(side)));
    LblPath[side]->SetModified(model_->PathModified(side));
    if (lists_[side]) lists_[side]->update();
    if (previews_[side]) previews_[side]->update();
  }
}

// The position stays in form coordinates, the same ones ListBox and PreviewBox are given in. Both
// lists are repainted, whichever one took the step.
void TFormPresetFile::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  const QPoint at = event->position().toPoint();
  if (delta != 0 && model_->FormMouseWheel(PresetFileShiftOf(event->modifiers()), delta, {at.x(), at.y()})) {
    for (const auto& list : lists_)
      if (list) list->update();
    event->accept();
    return;
  }
  TDialogBaseForm::wheelEvent(event);
}

// QDialog's accept and reject both end in done, so the question covers either way out. It is asked
// only when a set is modified, and any answer but Yes returns before the base call, leaving the
// dialog open.
void TFormPresetFile::done(int result) {
  if (model_->AnySetModified() &&
      AskConfirm(Text(TextId::PresetFileDiscardQuestion), kButtonYes | kButtonNo) != kResultYes)
    return;
  TDialogBaseForm::done(result);
}

// False means only that the form could not be allocated; once the dialog has run the answer is
// true, however it was closed.
bool ShowPresetFileEditor(QWidget* owner) {
  std::unique_ptr<TFormPresetFile> form;
  if (!TryAllocate([&] { form = std::make_unique<TFormPresetFile>(owner); })) return false;
  RunModalDialog(*form);
  return true;
}

}  // namespace kp
