/*
 * Builds the two preset editor windows, one for tones and one for gradations, and runs them
 * modally. The constructors create the model first, then the controls, which work on references
 * into that model, and last hook up the list, the preview and the model's callbacks. User input
 * runs from a widget handler into a model setter; the model reports back through
 * OnControlsChanged, which calls RefreshControls to copy its state into the widgets. The flag
 * refreshing_ keeps that copying from being taken for user input. The destructors cut the
 * callbacks, delete the views and then the model, and that order must be kept.
 */
#include "dialogs/tone_grad_editor_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "dialogs/pen_frames.h"
#include "dialogs/value_dialogs.h"
#include "raster/texts.h"
#include "widgets/color_picker_form.h"
#include "widgets/item_list_widget.h"
#include "kit/ui_colors.h"
#include "widgets/kit_control.h"
#include "widgets/num_edit.h"
#include "widgets/preset_popup_form.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

QString EditorText(TextId id) { return QString::fromUtf8(FormatText(id, {})); }

QGroupBox* EditorGroup(QWidget* parent, const QString& title, int x, int y, int w, int h) {
  auto* group = new QGroupBox(title, parent);
  group->setGeometry(x, y, w, h);
  return group;
}

// With a buddy, a mnemonic in the label text moves the focus to that control; unit labels are made
// without one. The buddy has to exist already, so callers create the control before its label.
QLabel* EditorLabel(QWidget* parent, const QString& text, int x, int y, int w, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, 20);
  if (buddy) label->setBuddy(buddy);
  return label;
}

// The edit is tied to num by address and has no change handler here: typed values reach the model
// through that link. Callers pass numbers that are members of the form's model, so the edit has to
// be deleted before the model.
TNumEdit* EditorEdit(QWidget* parent, TNumMngr& num, const char* format, int x, int y, int w = 44) {
  auto* edit = new TNumEdit(parent);
  edit->setGeometry(x, y, w, 20);
  edit->SetFormatString(format);
  edit->SetAssociate(&num);
  return edit;
}

// The focus control is the edit beside the track, so the edit must be created first.
TGraphicTrackbar* EditorTrack(QWidget* parent, QWidget* focus, int x, int y, int w) {
  auto* track = new TGraphicTrackbar(parent);
  track->setGeometry(x, y, w, 16);
  track->SetFocusControl(focus);
  return track;
}

QPushButton* EditorButton(QWidget* parent, const QString& text, int x, int y, int w) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(x, y, w, 24);
  // In a QDialog an auto-default button can be pressed by Enter typed in a neighbouring field.
  // Turning it off keeps Enter in an edit from starting a load, a flip or a union.
  button->setAutoDefault(false);
  return button;
}

// A colour cell of a model (the model owns the cell; the view goes first).
class TEditorColorCell final : public KitControl {
 public:
  // The cell has one slot for each callback, so a cell can serve one view at a time: a second view
  // would take over the repaints of the first. OnInvalidate captures this, which is why the
  // destructor has to clear it.
  TEditorColorCell(TPickerColorCell& cell, QWidget* parent) : KitControl(parent), cell_(cell) {
    cell_.OnInvalidate = [this] { update(); };
    cell_.ShowDialog = [](TPickerColor& colour) { return ShowColorPickerDialog(colour); };
  }
  // The cell lives on in the model after this view is gone; a callback left in place would call
  // update() on a deleted widget.
  ~TEditorColorCell() override {
    cell_.OnInvalidate = nullptr;
    cell_.ShowDialog = nullptr;
  }

 protected:
  const TMemoryGraphic* Picture() override { return &cell_.Picture(); }
  void MouseDown(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    cell_.MouseDown(p.x(), p.y());
  }
  // Passes the widget's size on to the cell that makes the picture. Qt holds back the resize event
  // of a hidden widget until it is shown, so the size set in the form's constructor arrives here
  // at that point.
  void resizeEvent(QResizeEvent* event) override {
    KitControl::resizeEvent(event);
    cell_.SetBounds(width(), height());
  }

 private:
  TPickerColorCell& cell_;
};

// The stop strip of a model.
class TEditorStrip final : public KitControl {
 public:
  TEditorStrip(TGradientEditModel& strip, QWidget* parent) : KitControl(parent), strip_(strip) {}

 protected:
  const TMemoryGraphic* Picture() override { return &strip_.Face(); }
  // Other buttons are passed on too, with a flag telling whether it was the left one, so the model
  // decides what they do. No repaint callback is set on the strip model here, so the three mouse
  // handlers request the repaint themselves.
  void MouseDown(QMouseEvent* event) override {
    const QPoint p = event->position().toPoint();
    strip_.MouseDown(event->button() == Qt::LeftButton, p.x(), p.y());
    update();
  }
  void MouseMove(QMouseEvent* event) override {
    const QPoint p = event->position().toPoint();
    strip_.MouseMove(p.x(), p.y());
    update();
  }
  void MouseUp(QMouseEvent* event) override {
    const QPoint p = event->position().toPoint();
    strip_.MouseUp(event->button() == Qt::LeftButton, p.x(), p.y());
    update();
  }
  // The model works in widget pixels, so it must know the current size for its face and the mouse
  // points to agree.
  void resizeEvent(QResizeEvent* event) override {
    KitControl::resizeEvent(event);
    strip_.SetSize(width(), height());
  }

 private:
  TGradientEditModel& strip_;
};

// A swatch of the foreground or background colour: a grey-text frame, a
// button-face frame inside it, the colour.
class TEditorSwatch final : public QWidget {
 public:
  // QColor::fromRgb ignores the alpha byte, so the swatch is opaque. The colour is taken once,
  // when the form is built.
  TEditorSwatch(uint32_t argb, QWidget* parent) : QWidget(parent), colour_(QColor::fromRgb(argb)) {}

 protected:
  // Three fills, each one pixel further in: a 16 by 16 swatch gets a 16 by 16 grey square, a 14 by
  // 14 button-face square over it and a 12 by 12 colour field in the middle.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const TUIColors& c = UIColors();
    p.fillRect(rect(), QColor::fromRgb(c.GrayText));
    p.fillRect(rect().adjusted(1, 1, -1, -1), QColor::fromRgb(c.BtnFace));
    p.fillRect(rect().adjusted(2, 2, -2, -2), colour_);
  }

 private:
  QColor colour_;
};

}  // namespace

// ---- the tone editor -----------------------------------------------------------------------

TFormToneEditor::TFormToneEditor(const TToneEditorContext& context, QWidget* owner) : TFormPresetEditor(owner) {
  model_ = std::make_unique<TToneEditorModel>(context);
  // Captures nothing of the form, so unlike the callbacks that hold this it needs no clearing in
  // the destructor.
  model_->OnApplied = [] { PresetEditors().ItemApplied(TPresetKind::Tone); };
  TToneEditorModel& m = *model_;
  // Parent of the controls on the right, so deleting this one widget removes them together. The
  // destructor finds it by its object name, so the two strings must match. The three groups fill
  // its height: the last starts at 236 and is 172 high, which ends at 408.
  auto* side = new QWidget(this);
  side->setObjectName(QStringLiteral("ToneEditorSide"));
  side->setGeometry(240, 8, 352, 408);

  QGroupBox* general = EditorGroup(side, EditorText(TextId::GeneralGroup), 0, 0, 352, 104);
  EdtName = new QLineEdit(general);
  EdtName->setGeometry(12, 20, 328, 20);
  EdtName->setMaxLength(TToneEditorModel::kNameLimit);
  // textEdited is sent for typing but not for setText, so writing the model's name into the field
  // does not come back as an edit.
  connect(EdtName, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!refreshing_) model_->SetName(text.toStdString());
  });
  EdtScale = EditorEdit(general, m.Scale, "%1.0f", 76, 46);
  EditorLabel(general, EditorText(TextId::ToneEditorScale), 12, 46, 62, EdtScale);
  EditorLabel(general, EditorText(TextId::ToneEditorPercentUnit), 124, 46, 20);
  EdtLeft = EditorEdit(general, m.Left, "%1.0f", 222, 46);
  EditorLabel(general, EditorText(TextId::ToneEditorLeft), 170, 46, 50, EdtLeft);
  EditorLabel(general, EditorText(TextId::ToneEditorPixelUnit), 270, 46, 24);
  EdtTop = EditorEdit(general, m.Top, "%1.0f", 222, 72);
  EditorLabel(general, EditorText(TextId::ToneEditorTop), 170, 72, 50, EdtTop);
  EditorLabel(general, EditorText(TextId::ToneEditorPixelUnit), 270, 72, 24);
  ChkInvert = new QCheckBox(EditorText(TextId::ToneEditorInvert), general);
  ChkInvert->setGeometry(12, 72, 150, 20);
  connect(ChkInvert, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_->SetInvert(on);
  });

  QGroupBox* bitmap = EditorGroup(side, EditorText(TextId::ToneEditorGroupBitmap), 0, 108, 352, 124);
  BoxShape = new TPenFrameImageBox(bitmap);
  BoxShape->setGeometry(12, 22, TToneEditorModel::kShapeBoxWidth, TToneEditorModel::kShapeBoxHeight);
  BtnShapeLoad = EditorButton(bitmap, EditorText(TextId::ToneEditorShapeLoad), 178, 22, 162);
  connect(BtnShapeLoad, &QPushButton::clicked, this, [this] { model_->BtnShapeLoadClick(); });
  BtnShapeCreate = EditorButton(bitmap, EditorText(TextId::ToneEditorShapeCreate), 178, 52, 162);
  connect(BtnShapeCreate, &QPushButton::clicked, this, [this] { model_->BtnShapeCreateClick(); });
  BtnShapeRemove = EditorButton(bitmap, EditorText(TextId::ToneEditorShapeRemove), 178, 82, 162);
  connect(BtnShapeRemove, &QPushButton::clicked, this, [this] { model_->BtnShapeRemoveClick(); });

  QGroupBox* pattern = EditorGroup(side, EditorText(TextId::ToneEditorGroupPattern), 0, 236, 352, 172);
  CmbType = new QComboBox(pattern);
  CmbType->setGeometry(96, 20, 160, 22);
  // The captions are found by counting up from ToneEditorKind0, so row 2 takes the text id two
  // after it. The ids must stay consecutive and in the order of the model's kind rows.
  for (int32_t row = 0; row < kToneKindCount; ++row)
    CmbType->addItem(EditorText(static_cast<TextId>(static_cast<int>(TextId::ToneEditorKind0) + row)));
  CmbType->setMaxVisibleItems(kToneKindCount);
  // Connected after the rows are added: the first addItem moves the current index from -1 to 0,
  // which would otherwise set the model to row 0 while the form is being built.
  connect(CmbType, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (!refreshing_) model_->SetKindRow(row);
  });
  QLabel* kind = EditorLabel(pattern, EditorText(TextId::ToneEditorKind), 12, 21, 80, CmbType);
  toneControls_ = {CmbType, kind};
  // Labels, units and values are parallel arrays: index i picks the caption, the unit and the
  // model value of one row. RefreshControls lists the values in the same order, so a reordering
  // must be made in both places.
  static constexpr TextId kLabels[] = {TextId::ToneEditorLineWidth, TextId::ToneEditorDensity,
                                       TextId::ToneEditorDegree, TextId::ToneEditorBlur};
  static constexpr TextId kUnits[] = {TextId::ToneEditorPixelUnit, TextId::ToneEditorPercentUnit,
                                      TextId::ToneEditorDegreeSign, TextId::ToneEditorPercentUnit};
  TToneEditorValue* values[] = {&m.LineWidth, &m.Density, &m.Degree, &m.Blur};
  for (int i = 0; i < 4; ++i) {
    // The tracks lie at 50, 76, 102 and 128, with their edits two pixels higher. The last edit
    // runs from 126 to 146 and so just clears the check box at 148.
    const int y = 50 + i * 26;
    TToneEditorValue& value = *values[i];
    // The line width may have a fraction: %1.4g prints 1.25 as 1.25, where the %1.0f of the other
    // rows would print 1.
    Edits[i] = EditorEdit(pattern, value.Num, i == 0 ? "%1.4g" : "%1.0f", 278, y - 2);
    Tracks[i] = EditorTrack(pattern, Edits[i], 96, y, 176);
    TGraphicTrackbar* track = Tracks[i];
    // The captured reference names the model's own member, not the local array, so it stays valid
    // after the constructor returns. The track is captured by value because its loop variable ends
    // with the pass.
    track->OnChange = [this, &value, track] {
      if (!refreshing_) model_->TrackMoved(value, track->Position());
    };
    QLabel* label = EditorLabel(pattern, EditorText(kLabels[i]), 12, y - 2, 80, Edits[i]);
    QLabel* unit = EditorLabel(pattern, EditorText(kUnits[i]), 326, y - 2, 22);
    toneControls_.insert(toneControls_.end(), {Edits[i], Tracks[i], label, unit});
  }
  ChkAutoName = new QCheckBox(EditorText(TextId::ToneEditorAutoName), pattern);
  ChkAutoName->setGeometry(12, 148, 300, 20);
  connect(ChkAutoName, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_->SetAutoName(on);
  });
  toneControls_.push_back(ChkAutoName);

  // A child of the form and not of the side panel, so it needs its own name and its own delete in
  // the destructor.
  auto* preview = new TPresetPreviewWidget(m.Preview(), this);
  preview->setObjectName(QStringLiteral("ToneEditorPreview"));
  preview->setGeometry(BoxPreview());
  // Set only after the controls exist: RefreshControls follows the pointers of the whole form, and
  // its check of EdtName alone does not show that the rest are there.
  m.OnControlsChanged = [this] { RefreshControls(); };
  ShowList(m.List());
  BindModel(m);
}

// Left to Qt, the child widgets would be deleted by the base class destructor, after the member
// model_ is gone. They are therefore deleted by hand here. The callbacks are cleared first so that
// nothing done during the teardown can call back into this half-dismantled form, and the list is
// withdrawn while the model still holds it.
TFormToneEditor::~TFormToneEditor() {
  model_->OnControlsChanged = nullptr;
  model_->OnStateChange = nullptr;
  model_->Preview().OnInvalidate = nullptr;
  ShowList(nullptr);
  // The views go before the model they show.
  delete findChild<QWidget*>(QStringLiteral("ToneEditorSide"));
  delete findChild<QWidget*>(QStringLiteral("ToneEditorPreview"));
  model_.reset();
}

// Copies the model's state into the widgets and requests repaints. The base class part runs even
// in a nested call; the rest is skipped while a refresh is under way, so a change reported from
// inside it does not recurse.
void TFormToneEditor::RefreshControls() {
  TFormPresetEditor::RefreshControls();
  if (!model_ || !EdtName || refreshing_) return;
  refreshing_ = true;
  TToneEditorModel& m = *model_;
  {
    // The blockers silence Qt signals only. The trackbars report through the plain function
    // OnChange, which a QSignalBlocker does not reach, so for them refreshing_ is the guard.
    const QSignalBlocker a(CmbType), b(ChkInvert), c(ChkAutoName);
    // setText moves the cursor to the end and drops the undo history. Writing only a differing
    // name leaves the field alone while the user types in the middle of it.
    if (EdtName->text().toStdString() != m.Name()) EdtName->setText(QString::fromStdString(m.Name()));
    CmbType->setCurrentIndex(m.KindRow());
    ChkInvert->setChecked(m.Invert());
    ChkAutoName->setChecked(m.AutoName());
    TToneEditorValue* values[] = {&m.LineWidth, &m.Density, &m.Degree, &m.Blur};
    for (int i = 0; i < 4; ++i) Tracks[i]->SetPosition(values[i]->Track);
    for (QWidget* w : toneControls_) w->setEnabled(m.ToneControlsEnabled());
    BtnShapeRemove->setEnabled(m.ShapeRemoveEnabled());
    BtnShapeCreate->setEnabled(m.ShapeCreateEnabled());
    BoxShape->SetPicture(m.ToneMode() ? nullptr : &m.BitmapImage());
  }
  if (ListWidget()) ListWidget()->update();
  if (auto* preview = findChild<QWidget*>(QStringLiteral("ToneEditorPreview"))) preview->update();
  refreshing_ = false;
}

// ---- the gradation editor ------------------------------------------------------------------

TFormGradEditor::TFormGradEditor(const TGradEditorContext& context, QWidget* owner) : TFormPresetEditor(owner) {
  // Created before the widgets, which take references to its numbers, colour cells and strip.
  model_ = std::make_unique<TGradEditorModel>(context);
  model_->OnApplied = [] { PresetEditors().ItemApplied(TPresetKind::Gradation); };
  TGradEditorModel& m = *model_;
  // Lets the model ask for a number without knowing about windows: the dialog writes the answer
  // into count. It captures this as the dialog's owner, so the destructor clears it.
  m.AskSplitCount = [this](int32_t& count, int32_t limit) { return RunSplitDialog(count, limit, this); };
  auto* side = new QWidget(this);
  side->setObjectName(QStringLiteral("GradEditorSide"));
  side->setGeometry(240, 8, 352, 408);

  // The actions and their menus.
  for (int a = 0; a < geaCount; ++a) {
    const auto action = static_cast<TGradEditorAction>(a);
    Actions[a] = new QAction(QString::fromStdString(GradEditorActionCaption(action)), side);
    connect(Actions[a], &QAction::triggered, this, [this, action] { model_->ExecuteAction(action); });
  }
  PopSplit = new QMenu(side);
  // Relies on the values from geaSplit2 to geaSplit10 being consecutive and in menu order; an
  // action inserted between them would appear in this menu.
  for (int a = geaSplit2; a <= geaSplit10; ++a) PopSplit->addAction(Actions[a]);
  PopSplit->addSeparator();
  PopSplit->addAction(Actions[geaSplitCustom]);
  PopPosition = new QMenu(side);
  PopPosition->addActions({Actions[geaCopyL1], Actions[geaCopyR1]});
  PopPosition->addSeparator();
  PopPosition->addActions({Actions[geaExchangeL1], Actions[geaExchangeR1]});
  PopColor = new QMenu(side);
  PopColor->addActions({Actions[geaCopyL2], Actions[geaCopyR2]});
  PopColor->addSeparator();
  PopColor->addActions({Actions[geaExchangeL2], Actions[geaExchangeR2]});
  for (QMenu* menu : {PopSplit, PopPosition, PopColor})
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

  QGroupBox* general = EditorGroup(side, EditorText(TextId::GeneralGroup), 0, 0, 352, 104);
  EdtName = new QLineEdit(general);
  EdtName->setGeometry(12, 20, 328, 20);
  EdtName->setMaxLength(TGradEditorModel::kNameLimit);
  connect(EdtName, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!refreshing_) model_->SetName(text.toStdString());
  });
  CmbType = new QComboBox(general);
  CmbType->setGeometry(76, 46, 110, 22);
  // The order of the ids is the order of the rows, and SetTypeRow receives that position. As in
  // the tone editor, the rows are added before the signal is connected, so that filling the box
  // does not change the model.
  for (TextId id : {TextId::GradEditorShape0, TextId::GradEditorShape1, TextId::GradEditorShape2})
    CmbType->addItem(EditorText(id));
  connect(CmbType, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (!refreshing_) model_->SetTypeRow(row);
  });
  EditorLabel(general, EditorText(TextId::GradEditorType), 12, 47, 62, CmbType);
  EdtRepeat = EditorEdit(general, m.Repeat, "%1.4g", 264, 46);
  EditorLabel(general, EditorText(TextId::GradEditorRepeat), 200, 47, 62, EdtRepeat);
  EditorLabel(general, EditorText(TextId::GradEditorRepeatUnit), 312, 47, 30);
  ChkInfinity = new QCheckBox(EditorText(TextId::GradEditorInfinity), general);
  ChkInfinity->setGeometry(12, 76, 100, 20);
  ChkAround = new QCheckBox(EditorText(TextId::GradEditorAround), general);
  ChkAround->setGeometry(120, 76, 100, 20);
  ChkUnique = new QCheckBox(EditorText(TextId::GradEditorUnique), general);
  ChkUnique->setGeometry(228, 76, 120, 20);
  connect(ChkInfinity, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_->SetInfinity(on);
  });
  connect(ChkAround, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_->SetAround(on);
  });
  connect(ChkUnique, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_->SetUnique(on);
  });

  Strip = new TEditorStrip(m.Strip(), side);
  Strip->setGeometry(0, 112, TGradEditorModel::kStripWidth, TGradEditorModel::kStripHeight);

  // The selected point.
  QGroupBox* point = EditorGroup(side, EditorText(TextId::GradEditorGroupPoint), 0, 152, 352, 132);
  EdtPosition = EditorEdit(point, m.Position, "%1.4g", 76, 20, 48);
  QLabel* positionLabel = EditorLabel(point, EditorText(TextId::GradEditorPosition), 12, 20, 62, EdtPosition);
  QLabel* positionUnit = EditorLabel(point, EditorText(TextId::GradEditorPercentUnit), 128, 20, 14);
  DropPosition = new QToolButton(point);
  DropPosition->setGeometry(144, 20, 18, 20);
  DropPosition->setArrowType(Qt::DownArrow);
  DropPosition->setMenu(PopPosition);
  // The button has no click handler of its own; a press opens the menu at once.
  DropPosition->setPopupMode(QToolButton::InstantPopup);
  BtnCenter = EditorButton(point, EditorText(TextId::GradEditorCenter), 176, 18, 164);
  connect(BtnCenter, &QPushButton::clicked, this, [this] { model_->BtnCenterClick(); });
  // DropPosition is left out on purpose of this group: RefreshControls enables it with the
  // left-side controls instead.
  pointControls_ = {EdtPosition, positionLabel, positionUnit, BtnCenter};

  static constexpr TextId kLeftKinds[] = {TextId::GradEditorLFixed, TextId::GradEditorLFore,
                                          TextId::GradEditorLBack};
  static constexpr TextId kRightKinds[] = {TextId::GradEditorRFixed, TextId::GradEditorRFore,
                                           TextId::GradEditorRBack};
  // Both colours are made opaque with alpha 255 and read from the context once, for the swatches
  // of both rows.
  const uint32_t fore = PickerColorToARGB(m.Context().Foreground, 255);
  const uint32_t back = PickerColorToARGB(m.Context().Background, 255);
  // A row of colour kinds: the radios, the cell and the two swatches.
  const auto kindRow = [&](QWidget* parent, std::array<QRadioButton*, 3>& radios, const TextId (&texts)[3],
                           TPickerColorCell& cell, QWidget*& cellView, int y, bool right) {
    // The radios start at 12, 124 and 236 and are 84 wide, so they end at 96, 208 and 320, where
    // the colour cell and the two swatches begin. The index k is also the kind handed to the
    // model, so the caption arrays must keep the order fixed, foreground, background.
    for (int k = 0; k < 3; ++k) {
      radios[k] = new QRadioButton(EditorText(texts[k]), parent);
      radios[k]->setGeometry(12 + k * 112, y, 84, 20);
      const auto kind = static_cast<uint8_t>(k);
      // clicked is not sent by setChecked, so RefreshControls can select a radio without a signal
      // blocker. The kind and the side are copied into the lambda because it outlives this helper.
      connect(radios[k], &QRadioButton::clicked, this, [this, kind, right] {
        if (refreshing_) return;
        if (right)
          model_->SetRKind(kind);
        else
          model_->SetLKind(kind);
      });
    }
    cellView = new TEditorColorCell(cell, parent);
    cellView->setGeometry(96, y, 24, 20);
    (new TEditorSwatch(fore, parent))->setGeometry(208, y + 2, 16, 16);
    (new TEditorSwatch(back, parent))->setGeometry(320, y + 2, 16, 16);
  };
  kindRow(point, RadL, kLeftKinds, m.LColor, LColor, 48, false);
  EdtLOpaque = EditorEdit(point, m.LOpaque.Num, "%1.0f", 278, 74);
  TrackLOpaque = EditorTrack(point, EdtLOpaque, 96, 76, 176);
  TrackLOpaque->OnChange = [this] {
    if (!refreshing_) model_->LTrackMoved(TrackLOpaque->Position());
  };
  QLabel* lOpaque = EditorLabel(point, EditorText(TextId::GradEditorLOpaque), 12, 74, 82, EdtLOpaque);
  QLabel* lUnit = EditorLabel(point, EditorText(TextId::GradEditorPercentUnit), 326, 74, 20);
  // The colour cell is not in this list, as it has its own enabling flag, LeftColor; the same
  // holds for RColor and the joint's controls.
  leftControls_ = {RadL[0], RadL[1], RadL[2], EdtLOpaque, TrackLOpaque, lOpaque, lUnit};
  BtnUnionL = EditorButton(point, EditorText(TextId::GradEditorUnionL), 12, 100, 160);
  BtnUnionR = EditorButton(point, EditorText(TextId::GradEditorUnionR), 180, 100, 160);
  // The union buttons call the model directly and are not tied to a QAction, so UpdateActions does
  // not touch them; RefreshControls enables them from the point's flags.
  connect(BtnUnionL, &QPushButton::clicked, this, [this] { model_->ExecuteAction(geaUnionL); });
  connect(BtnUnionR, &QPushButton::clicked, this, [this] { model_->ExecuteAction(geaUnionR); });

  // The joint's right half.
  QGroupBox* joint = EditorGroup(side, EditorText(TextId::GradEditorGroupJoint), 0, 288, 352, 94);
  // Radio buttons exclude one another among the children of one parent. This row sits in a
  // different group box from the left one, so a choice on the right leaves the left as it is.
  kindRow(joint, RadR, kRightKinds, m.RColor, RColor, 20, true);
  // This row is narrower than the left one to make room for the drop button: the edit ends at 298,
  // the unit runs from 302 to 318 and the button from 322 to 340.
  EdtROpaque = EditorEdit(joint, m.ROpaque.Num, "%1.0f", 254, 44);
  TrackROpaque = EditorTrack(joint, EdtROpaque, 96, 46, 152);
  TrackROpaque->OnChange = [this] {
    if (!refreshing_) model_->RTrackMoved(TrackROpaque->Position());
  };
  QLabel* rOpaque = EditorLabel(joint, EditorText(TextId::GradEditorROpaque), 12, 44, 82, EdtROpaque);
  QLabel* rUnit = EditorLabel(joint, EditorText(TextId::GradEditorPercentUnit), 302, 44, 16);
  DropColor = new QToolButton(joint);
  DropColor->setGeometry(322, 44, 18, 20);
  DropColor->setArrowType(Qt::DownArrow);
  DropColor->setMenu(PopColor);
  DropColor->setPopupMode(QToolButton::InstantPopup);
  BtnDisunion = EditorButton(joint, EditorText(TextId::GradEditorDisunion), 12, 66, 160);
  connect(BtnDisunion, &QPushButton::clicked, this, [this] { model_->ExecuteAction(geaDisunion); });
  jointControls_ = {RadR[0], RadR[1], RadR[2], EdtROpaque, TrackROpaque, rOpaque, rUnit, DropColor, BtnDisunion};

  BtnFlip = EditorButton(side, EditorText(TextId::GradEditorFlip), 0, 384, 150);
  connect(BtnFlip, &QPushButton::clicked, this, [this] { model_->BtnFlipClick(); });
  BtnSplit = EditorButton(side, EditorText(TextId::GradEditorSplit), 160, 384, 150);
  // The menu opens at the button's lower left corner on the press.
  BtnSplit->setMenu(PopSplit);

  auto* preview = new TPresetPreviewWidget(m.Preview(), this);
  preview->setObjectName(QStringLiteral("GradEditorPreview"));
  preview->setGeometry(BoxPreview());
  // Comes after the last control is made, since a refresh reaches through the strip, the radios
  // and the buttons without testing them for null.
  m.OnControlsChanged = [this] { RefreshControls(); };
  ShowList(m.List());
  BindModel(m);
}

// The same teardown order as in the tone editor, with AskSplitCount cleared as well because it
// holds this form. Deleting the side panel also deletes the menus and actions.
TFormGradEditor::~TFormGradEditor() {
  model_->OnControlsChanged = nullptr;
  model_->OnStateChange = nullptr;
  model_->AskSplitCount = nullptr;
  model_->Preview().OnInvalidate = nullptr;
  ShowList(nullptr);
  delete findChild<QWidget*>(QStringLiteral("GradEditorSide"));
  delete findChild<QWidget*>(QStringLiteral("GradEditorPreview"));
  model_.reset();
}

// The menu entries are these same QAction objects, so setting them here is enough to grey the
// entries. A menu calls this just before it opens and so shows the model's state at that moment.
void TFormGradEditor::UpdateActions() {
  if (!model_) return;
  for (int a = 0; a < geaCount; ++a)
    if (Actions[a]) Actions[a]->setEnabled(model_->ActionEnabled(static_cast<TGradEditorAction>(a)));
}

void TFormGradEditor::RefreshControls() {
  TFormPresetEditor::RefreshControls();
  if (!model_ || !EdtName || refreshing_) return;
  refreshing_ = true;
  TGradEditorModel& m = *model_;
  {
    // The check boxes and the type box send their signals for changes made by code too, hence the
    // blockers. The radios listen to clicked and the opacity tracks are covered by refreshing_, so
    // they need none.
    const QSignalBlocker a(CmbType), b(ChkInfinity), c(ChkAround), d(ChkUnique);
    if (EdtName->text().toStdString() != m.Name()) EdtName->setText(QString::fromStdString(m.Name()));
    CmbType->setCurrentIndex(m.TypeRow());
    ChkInfinity->setChecked(m.Infinity());
    ChkAround->setChecked(m.Around());
    ChkUnique->setChecked(m.Unique());
    const TGradPointControls& p = m.PointControls();
    // The groups have separate flags, so a point can, for example, have its left side enabled
    // while the joint's controls are disabled.
    for (QWidget* w : pointControls_) w->setEnabled(p.Position);
    for (QWidget* w : leftControls_) w->setEnabled(p.Left);
    for (QWidget* w : jointControls_) w->setEnabled(p.Joint);
    // The kind is used directly as an index into three radios, so the model must deliver 0, 1 or
    // 2. Checking one radio unchecks its neighbours.
    RadL[m.LKind()]->setChecked(true);
    RadR[m.RKind()]->setChecked(true);
    LColor->setEnabled(p.LeftColor);
    RColor->setEnabled(p.RightColor);
    BtnUnionL->setEnabled(p.UnionL);
    BtnUnionR->setEnabled(p.UnionR);
    TrackLOpaque->SetPosition(m.LOpaque.Track);
    TrackROpaque->SetPosition(m.ROpaque.Track);
    // The list type is spelled out because a line edit and a push button are different pointer
    // types, from which no common element type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{EdtName, BtnFlip}) w->setEnabled(m.GradationShown());
    UpdateActions();
    // The button follows the custom split alone; the fixed splits are enabled one by one inside
    // its menu.
    BtnSplit->setEnabled(m.ActionEnabled(geaSplitCustom));
    DropPosition->setEnabled(p.Left);
  }
  // The strip's view is not told of model changes made elsewhere, such as a new position typed in
  // an edit, so it is repainted with each full refresh.
  Strip->update();
  if (ListWidget()) ListWidget()->update();
  if (auto* preview = findChild<QWidget*>(QStringLiteral("GradEditorPreview"))) preview->update();
  refreshing_ = false;
}

// ---- the launchers -------------------------------------------------------------------------

bool ShowToneEditor(const TToneEditorContext& context) {
  // The form lives on the stack: ShowModal returns when the window is closed, and the destructor
  // then takes the views and the model down before the caller goes on.
  TFormToneEditor form(context);
  return form.ShowModal() == mrOk;
}

bool AddToneAndEdit(TToneListView& list, const TToneEditorContext& context) {
  // The count is read before the copy is made and so is the index just past the end: with five
  // items and the third current, item 2 is copied to index 5. The copy exists before the editor
  // opens, and this function does not take it back when the answer is false.
  list.CopyItem(list.GetCount(), list.GetCurrentIndex(), true);
  return ShowToneEditor(context);
}

bool ShowGradEditor(const TGradEditorContext& context) {
  TFormGradEditor form(context);
  return form.ShowModal() == mrOk;
}

bool AddGradationAndEdit(TGradientListView& list, const TGradEditorContext& context) {
  // Copies and selects first, so that the editor opens on a list that already contains the new
  // gradation; the returned value tells how the editor was left, not whether the copy was added.
  list.CopyItem(list.GetCount(), list.GetCurrentIndex(), true);
  return ShowGradEditor(context);
}

}  // namespace kp
