/*
 * Builds the preferences form, a page list beside a stack of pages, over a model that holds the
 * settings being edited. The Add helpers each make a control, bind it to one field of the model
 * and store a refresher that copies the field back; RefreshControls runs all of these, with
 * refreshing_ stopping the controls' reports meanwhile. Edits reach the model's fields at once,
 * but the form has them stored only on OK. The model must outlive the form, because controls and
 * callbacks keep references into it.
 */
#include "dialogs/preferences_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <new>

#include "raster/out_of_memory.h"
#include "raster/texts.h"
#include "widgets/color_cell_widgets.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

QString PrefText(TextId id) { return QString::fromUtf8(Text(id)); }

QLabel* PrefLabel(QWidget* parent, const QString& text, int x, int y, int width) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, width, 20);
  return label;
}

QGroupBox* PrefGroup(QWidget* parent, TextId title, int x, int y, int width, int height) {
  auto* group = new QGroupBox(PrefText(title), parent);
  group->setGeometry(x, y, width, height);
  return group;
}

// Used for the stack and again in showEvent, where the buttons are lined up with the right edge of
// the pages.
constexpr int kPrefPageWidth = 352, kPrefPageHeight = 340;

}  // namespace

TFormPreference::TFormPreference(TPreferencesModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(PrefText(TextId::PrefCaption));
  setFixedSize(496, 380);

  LstPage = new QListWidget(this);
  LstPage->setGeometry(16, 11, 104, 335);
  // The captions stand in the order of the pages built below: a list row, a stack index and
  // model_.Page are the same number.
  for (TextId id : {TextId::PrefPageTool, TextId::PrefPageCursorGrid, TextId::PrefPageDocument,
                    TextId::PrefPageStartup}) {
    auto* item = new QListWidgetItem(PrefText(id), LstPage);
    item->setSizeHint(QSize(100, 18));
  }
  Pages = new QStackedWidget(this);
  Pages->setGeometry(128, 6, kPrefPageWidth, kPrefPageHeight);
  QWidget* pages[TPreferencesModel::kPageCount];
  for (QWidget*& page : pages) {
    // The pages start without a parent; addWidget makes the stack their owner.
    page = new QWidget;
    Pages->addWidget(page);
  }
  // These calls fill the entries 0 to 3, so a new page needs a caption, a builder call and a
  // larger kPageCount together.
  BuildToolPage(pages[0]);
  BuildCursorPage(pages[1]);
  BuildDocumentPage(pages[2]);
  BuildStartupPage(pages[3]);
  // The row is -1 when the list has no current item, which is no page. Otherwise the new page is
  // noted in the model, and the refresh is what turns the stack to it.
  connect(LstPage, &QListWidget::currentRowChanged, this, [this](int row) {
    if (refreshing_ || row < 0) return;
    model_.Page = row;
    RefreshControls();
  });
  refreshers_.push_back([this] {
    const QSignalBlocker quiet(LstPage);
    LstPage->setCurrentRow(model_.Page);
    Pages->setCurrentIndex(model_.Page);
    // Pages out of view are disabled as well as hidden.
    for (int i = 0; i < Pages->count(); ++i) Pages->widget(i)->setEnabled(i == model_.Page);
  });

  BtnInitialize = new QPushButton(PrefText(TextId::PrefInitialize), this);
  BtnInitialize->setGeometry(16, 352, 88, 20);
  BtnInitialize->setAutoDefault(false);
  connect(BtnInitialize, &QPushButton::clicked, this, [this] { model_.Initialize(); });

  // Set after all pages are built, since a refresh touches controls on each of them.
  model_.OnControlsChanged = [this] { RefreshControls(); };
  RefreshControls();
}

// The child widgets are deleted by the base class after this body, so the edits are first untied
// from the model's numbers. Each edit made through AddValue belongs in this list; a new one must
// be added to it.
TFormPreference::~TFormPreference() {
  model_.OnControlsChanged = nullptr;
  for (TNumEdit* edit : {EdtUndo, EdtGridX, EdtGridY, EdtGridOpaque}) edit->SetAssociate(nullptr);
}

void TFormPreference::showEvent(QShowEvent* event) {
  TDialogBaseForm::showEvent(event);
  // Cancel right-aligned with the pages, OK beside it, under the pages.
  const int cancelLeft = Pages->geometry().left() + kPrefPageWidth - 88;
  // The base class has had its turn by now, so these positions stand. The pages end at 128 + 352 =
  // 480, which puts Cancel at 392 and OK, with a gap of 4, at 300.
  ButtonCancel()->setGeometry(cancelLeft, 352, 88, 20);
  ButtonOK()->setGeometry(cancelLeft - 88 - 4, 352, 88, 20);
}

// Binds a check box to a bool of the model, kept by reference, so the field must live as long as
// the form. Each toggle refreshes the whole form, because other controls may be enabled or greyed
// by it.
QCheckBox* TFormPreference::AddCheck(QWidget* parent, bool& field, TextId text, int x, int y, int width) {
  auto* box = new QCheckBox(PrefText(text), parent);
  box->setGeometry(x, y, width, 20);
  connect(box, &QCheckBox::toggled, this, [this, &field](bool on) {
    if (refreshing_) return;
    field = on;
    RefreshControls();
  });
  refreshers_.push_back([box, &field] {
    // The blocker keeps setChecked from sending toggled; the user's clicks come through as usual.
    const QSignalBlocker quiet(box);
    box->setChecked(field);
  });
  return box;
}

// Binds a list to a number of the model that holds the chosen row, so the order of items gives the
// stored number its meaning. Unlike a check box, a new choice doesn't refresh the form.
QComboBox* TFormPreference::AddCombo(QWidget* parent, int32_t& field, const std::vector<QString>& items, int x,
                                     int y, int width) {
  auto* combo = new QComboBox(parent);
  for (const QString& item : items) combo->addItem(item);
  combo->setMaxVisibleItems(static_cast<int>(items.size()));
  combo->setGeometry(x, y, width, 20);
  // Connected after the items are in: adding the first item makes row 0 current, and that signal
  // would overwrite the field.
  connect(combo, &QComboBox::currentIndexChanged, this, [this, &field](int index) {
    if (!refreshing_) field = index;
  });
  refreshers_.push_back([combo, &field] {
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(field);
  });
  return combo;
}

QLineEdit* TFormPreference::AddPathEdit(QWidget* parent, std::string& field, int x, int y, int width) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(x, y, width, 20);
  // setText doesn't emit textEdited, so this needs no refreshing_ check.
  connect(edit, &QLineEdit::textEdited, this, [&field](const QString& text) { field = text.toStdString(); });
  refreshers_.push_back([edit, &field] {
    const QString text = QString::fromStdString(field);
    // Equal text is left alone, because setText would move the cursor to the end.
    if (edit->text() != text) edit->setText(text);
  });
  return edit;
}

// Makes a caption, a number edit and, 22 below it, a slider, all for one pair of the model. The
// edit and slider are handed back through the reference parameters. A value takes 36 in height:
// with y = 18 the slider spans 40 to 54, and the next value can start at 60.
void TFormPreference::AddValue(QWidget* parent, TValuePair& pair, TextId label, const QString& unit, int y,
                               TNumEdit*& edit, TGraphicTrackbar*& track) {
  QLabel* caption = PrefLabel(parent, PrefText(label), 12, y, 150);
  edit = new TNumEdit(parent);
  edit->setGeometry(168, y, 48, 20);
  edit->SetFormatString("%1.0f");
  edit->SetAssociate(&pair.Num);
  caption->setBuddy(edit);
  PrefLabel(parent, unit, 220, y, 40);
  track = new TGraphicTrackbar(parent);
  track->setGeometry(12, y + 22, 220, 14);
  track->SetFocusControl(edit);
  // The callbacks keep their own copy of the pointer instead of going through the caller's
  // variable.
  TGraphicTrackbar* bar = track;
  track->OnChange = [this, &pair, bar] {
    if (!refreshing_) model_.MoveSlider(pair, bar->Position());
  };
  // The edit follows its manager by itself.
  refreshers_.push_back([&pair, bar] { bar->SetPosition(pair.Track); });
}

void TFormPreference::BuildToolPage(QWidget* page) {
  QGroupBox* tool = PrefGroup(page, TextId::PrefGroupTool, 4, 0, 344, 190);
  QLabel* shortcut = PrefLabel(tool, PrefText(TextId::PrefShortcut), 12, 18, 150);
  CmbShortCut = AddCombo(tool, model_.ShortcutIndex, {QStringLiteral("Kestrelpad4.5"), QStringLiteral("Kestrelpad2")},
                         168, 18, 160);
  shortcut->setBuddy(CmbShortCut);
  std::vector<QString> functions;
  // The captions are taken by counting up from PrefMButton0, so those text ids must stay
  // consecutive and in the order of MButtonIndex.
  for (int i = 0; i < TPreferencesModel::kMButtonItems; ++i)
    functions.push_back(PrefText(static_cast<TextId>(static_cast<int>(TextId::PrefMButton0) + i)));
  QLabel* mbutton = PrefLabel(tool, PrefText(TextId::PrefMButton), 12, 42, 150);
  CmbMButtonProc = AddCombo(tool, model_.MButtonIndex, functions, 168, 42, 160);
  mbutton->setBuddy(CmbMButtonProc);
  ChkRightButton = AddCheck(tool, model_.RightButton, TextId::PrefRightButton, 12, 66, 320);
  AddValue(tool, model_.Undo, TextId::PrefUndo, PrefText(TextId::PrefUndoUnit), 90, EdtUndo, TrackUndo);
  ChkUseGrabCtrl = AddCheck(tool, model_.UseGrabCtrl, TextId::PrefUseGrabCtrl, 12, 136, 320);
  ChkToolFindNext = AddCheck(tool, model_.ToolFindNextTick, TextId::PrefToolFindNext, 12, 160, 331);

  QGroupBox* palette = PrefGroup(page, TextId::PrefGroupPalette, 4, 196, 344, 142);
  int y = 18;
  ChkDrawToolAutoSave = AddCheck(palette, model_.DrawToolAutoSave, TextId::PrefDrawToolAutoSave, 12, y, 328);
  // y moves on inside each call, so the six boxes stand at 18, 38 and so on to 118; a box left out
  // or added shifts those after it.
  ChkGrabToolDblClk = AddCheck(palette, model_.GrabToolDblClk, TextId::PrefGrabToolDblClk, 12, y += 20, 328);
  ChkZoomToolDblClk = AddCheck(palette, model_.ZoomToolDblClk, TextId::PrefZoomToolDblClk, 12, y += 20, 328);
  ChkExColor = AddCheck(palette, model_.ExColor, TextId::PrefExColor, 12, y += 20, 328);
  ChkAutoFreeHand = AddCheck(palette, model_.AutoFreeHand, TextId::PrefAutoFreeHand, 12, y += 20, 328);
  ChkVerticalPopup = AddCheck(palette, model_.VerticalPopup, TextId::PrefVerticalPopup, 12, y += 20, 328);
}

void TFormPreference::BuildCursorPage(QWidget* page) {
  QGroupBox* other = PrefGroup(page, TextId::PrefGroupOtherCursor, 4, 0, 344, 46);
  RadOtherCursorS = new QRadioButton(PrefText(TextId::PrefOtherCursorStd), other);
  RadOtherCursorS->setGeometry(12, 18, 120, 20);
  RadOtherCursorA = new QRadioButton(PrefText(TextId::PrefOtherCursorFine), other);
  RadOtherCursorA->setGeometry(140, 18, 120, 20);
  // Connecting one button of the pair is enough: the two exclude each other, so this one toggles
  // on when it is chosen and off when the other is.
  connect(RadOtherCursorA, &QRadioButton::toggled, this, [this](bool on) {
    if (!refreshing_) model_.OtherCursorFine = on;
  });

  QGroupBox* draw = PrefGroup(page, TextId::PrefGroupDrawCursor, 4, 50, 344, 96);
  RadDrawCursorS = new QRadioButton(PrefText(TextId::PrefDrawCursorStd), draw);
  RadDrawCursorS->setGeometry(12, 18, 120, 20);
  RadDrawCursorA = new QRadioButton(PrefText(TextId::PrefDrawCursorFine), draw);
  RadDrawCursorA->setGeometry(140, 18, 120, 20);
  connect(RadDrawCursorA, &QRadioButton::toggled, this, [this](bool on) {
    if (refreshing_) return;
    model_.DrawCursorFine = on;
    // Needed here and not for the pair above, because the path edit and its browse button are
    // enabled according to this choice.
    RefreshControls();
  });
  EdtCursorPath = AddPathEdit(draw, model_.CursorPath, 12, 42, 236);
  BtnCursorPath = new QPushButton(PrefText(TextId::PrefCursorBrowse), draw);
  BtnCursorPath->setGeometry(252, 42, 84, 20);
  BtnCursorPath->setAutoDefault(false);
  connect(BtnCursorPath, &QPushButton::clicked, this, [this] { model_.BrowseCursorFile(); });
  ChkBrushGhost = AddCheck(draw, model_.BrushGhost, TextId::PrefBrushGhost, 12, 68, 140);
  ChkGhostCenter = AddCheck(draw, model_.GhostCenter, TextId::PrefGhostCenter, 156, 68, 184);
  refreshers_.push_back([this] {
    // Checking one button unchecks its partner, which would signal too, so both of each pair are
    // silenced.
    const QSignalBlocker quietS(RadOtherCursorS), quietA(RadOtherCursorA), quietDS(RadDrawCursorS),
        quietDA(RadDrawCursorA);
    (model_.OtherCursorFine ? RadOtherCursorA : RadOtherCursorS)->setChecked(true);
    (model_.DrawCursorFine ? RadDrawCursorA : RadDrawCursorS)->setChecked(true);
    EdtCursorPath->setEnabled(model_.CursorPathEnabled());
    BtnCursorPath->setEnabled(model_.CursorPathEnabled());
    ChkGhostCenter->setEnabled(model_.GhostCenterEnabled());
  });

  QGroupBox* grid = PrefGroup(page, TextId::PrefGroupGrid, 4, 150, 344, 188);
  const QString px = PrefText(TextId::FltPixelUnit);
  AddValue(grid, model_.GridX, TextId::PrefGridWidth, px, 18, EdtGridX, TrackGridX);
  AddValue(grid, model_.GridY, TextId::PrefGridHeight, px, 60, EdtGridY, TrackGridY);
  PrefLabel(grid, PrefText(TextId::PrefGridColour), 12, 104, 60);
  GridColorCell = new TPickerColorCellWidget(grid);
  GridColorCell->setGeometry(76, 102, 40, 24);
  // The cell reports through a plain callback that a QSignalBlocker doesn't reach, so refreshing_
  // keeps the refresher's SetColor from coming back as a choice.
  GridColorCell->Model().OnChange = [this](TCustomColorCell& cell) {
    if (!refreshing_) model_.GridColour = cell.GetColor();
  };
  refreshers_.push_back([this] { GridColorCell->Model().SetColor(model_.GridColour); });
  AddValue(grid, model_.GridOpaque, TextId::PrefGridOpacity, QStringLiteral("%"), 134, EdtGridOpaque,
           TrackGridOpaque);
}

void TFormPreference::BuildDocumentPage(QWidget* page) {
  QGroupBox* document = PrefGroup(page, TextId::PrefGroupDocument, 4, 0, 344, 196);
  int y = 18;
  ChkDispScrollBar = AddCheck(document, model_.DispScrollBar, TextId::PrefDispScrollBar, 12, y, 328);
  ChkDispFullPath = AddCheck(document, model_.DispFullPath, TextId::PrefDispFullPath, 12, y += 21, 328);
  ChkUseAutoScroll = AddCheck(document, model_.UseAutoScroll, TextId::PrefUseAutoScroll, 12, y += 21, 328);
  ChkForceDisp = AddCheck(document, model_.ForceDisp, TextId::PrefForceDisp, 12, y += 21, 328);
  ChkAutoSize = AddCheck(document, model_.AutoSize, TextId::PrefAutoSize, 12, y += 21, 328);
  // This box and the next are set in from 12 to 32 as options under the one above; the refresher
  // below enables them by the model's rule, and AddCheck's refresh after each toggle keeps that up
  // to date.
  ChkAutoSizeOnlyEvent = AddCheck(document, model_.AutoSizeOnlyEvent, TextId::PrefAutoSizeOnlyEvent, 32, y += 21, 300);
  ChkAutoSizeOnlyZoomOut =
      AddCheck(document, model_.AutoSizeOnlyZoomOut, TextId::PrefAutoSizeOnlyZoomOut, 32, y += 21, 300);
  ChkPlayAntiOff = AddCheck(document, model_.PlayAntiOff, TextId::PrefPlayAntiOff, 12, y += 21, 328);
  refreshers_.push_back([this] {
    ChkAutoSizeOnlyEvent->setEnabled(model_.AutoSizeOptionsEnabled());
    ChkAutoSizeOnlyZoomOut->setEnabled(model_.AutoSizeOptionsEnabled());
  });

  QGroupBox* save = PrefGroup(page, TextId::PrefGroupSave, 4, 200, 344, 138);
  ChkSaveConfirm = AddCheck(save, model_.SaveConfirm, TextId::PrefSaveConfirm, 12, 18, 328);
  QLabel* psd = PrefLabel(save, PrefText(TextId::PrefPsd), 12, 44, 200);
  // The model gets the row and not the number shown: choosing "5" stores 1.
  CmbPSD = AddCombo(save, model_.PsdIndex, {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}, 216, 44,
                    60);
  psd->setBuddy(CmbPSD);
  ChkPriorityFilePath = AddCheck(save, model_.PriorityFilePath, TextId::PrefPriorityFilePath, 12, 72, 328);
  ChkImageIOOtherPath = AddCheck(save, model_.ImageIOOtherPath, TextId::PrefImageIOOtherPath, 12, 96, 328);
}

void TFormPreference::BuildStartupPage(QWidget* page) {
  ChkUseLastFile = AddCheck(page, model_.UseLastFile, TextId::PrefUseLastFile, 8, 2, 340);
  // These two arrays and model_.StartupPaths run in parallel: the same index gives a group's
  // title, its button and its path, and is also what BrowseStartupFile receives.
  const TextId groups[5] = {TextId::PrefGroupPMT, TextId::PrefGroupPSH, TextId::PrefGroupKPL, TextId::PrefGroupKGS,
                            TextId::PrefGroupKTS};
  const TextId buttons[5] = {TextId::PrefBrowsePMT, TextId::PrefBrowsePSH, TextId::PrefBrowseKPL,
                             TextId::PrefBrowseKGS, TextId::PrefBrowseKTS};
  for (int i = 0; i < 5; ++i) {
    // The groups are 52 apart and 48 high: the first starts at 26 and the fifth, at 234, ends at
    // 282, clear of the list at 316.
    StartupGroups[i] = PrefGroup(page, groups[i], 4, 26 + i * 52, 344, 48);
    StartupEdits[i] = AddPathEdit(StartupGroups[i], model_.StartupPaths[i], 12, 20, 236);
    StartupButtons[i] = new QPushButton(PrefText(buttons[i]), StartupGroups[i]);
    StartupButtons[i]->setGeometry(252, 20, 84, 20);
    StartupButtons[i]->setAutoDefault(false);
    connect(StartupButtons[i], &QPushButton::clicked, this, [this, i] { model_.BrowseStartupFile(i); });
  }
  refreshers_.push_back([this] {
    // Disabling a group also disables the edit and button inside it.
    for (QGroupBox* group : StartupGroups) group->setEnabled(model_.StartupPathsEnabled());
  });
  QLabel* quit = PrefLabel(page, PrefText(TextId::PrefSaveAsQuit), 8, 316, 220);
  std::vector<QString> items;
  for (TextId id : {TextId::PrefSaveAsQuit0, TextId::PrefSaveAsQuit1, TextId::PrefSaveAsQuit2})
    items.push_back(PrefText(id));
  CmbSaveAsQuit = AddCombo(page, model_.SaveAsQuitIndex, items, 232, 316, 116);
  quit->setBuddy(CmbSaveAsQuit);
}

// Runs the refreshers in the order they were added. A call that arrives during a run is dropped,
// which ends the loop of a refresh causing a change that causes a refresh.
void TFormPreference::RefreshControls() {
  if (refreshing_) return;
  refreshing_ = true;
  for (const auto& refresh : refreshers_) refresh();
  refreshing_ = false;
}

// In this form, OK is the one way to StoreSettings; after Cancel the edited fields are simply
// dropped with the model.
void TFormPreference::ButtonOKClick() {
  TDialogBaseForm::ButtonOKClick();
  model_.StoreSettings();
}

// The result tells whether the dialog could be shown, not how it was closed: true after OK and
// Cancel alike, false when TryAllocate fails to make the model or the form.
bool RunPreferenceDialog(const TPreferenceHooks& hooks, CAppProfile& profile, IFileDialogs& fileDialogs,
                         TPreferencesMemory& memory, QWidget* owner) {
  std::unique_ptr<TPreferencesModel> model;
  std::unique_ptr<TFormPreference> form;
  if (!TryAllocate([&] {
        model = std::make_unique<TPreferencesModel>(profile, fileDialogs, memory);
        form = std::make_unique<TFormPreference>(*model, owner);
      }))
    return false;
  RunModalDialog(*form);
  // The form goes while its model is still there, and before the hooks run.
  form.reset();
  // Both hooks may be empty, and they are called after Cancel too.
  if (hooks.ReloadToolCursors) hooks.ReloadToolCursors();
  if (hooks.ReapplyDocumentSettings) hooks.ReapplyDocumentSettings();
  return true;
}

}  // namespace kp
