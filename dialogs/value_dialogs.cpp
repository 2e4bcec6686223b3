/*
 * Builds small modal number forms on the stack, ties their controls to a model passed in, and
 * returns true only when the modal run ends with mrOk. AddValueLine makes one row: the edit is
 * associated with the pair's number, while trackbar and pair notify each other through two
 * callbacks. The pair's callback keeps a raw trackbar pointer, so the model must outlive the form
 * and the form's destructor must take that callback back.
 */
#include "dialogs/value_dialogs.h"

#include <QLabel>

#include "raster/texts.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

// Room for the OK and Cancel buttons at the right.
constexpr int kButtonColumn = 112;

QString TextOf(TextId id) { return QString::fromUtf8(FormatText(id, {})); }

// A label, the edit and its unit on one row at y, the trackbar beside the
// unit; returns the edit and the trackbar.
void AddValueLine(QWidget* form, TValueTrackPair& pair, TextId label, TextId unit, const char* format,
                  int32_t trackWidth, int32_t trackHeight, int y, TNumEdit*& edit, TGraphicTrackbar*& track) {
  auto* caption = new QLabel(TextOf(label), form);
  caption->setGeometry(8, y, 72, 20);
  edit = new TNumEdit(form);
  edit->setGeometry(84, y, 56, 20);
  edit->SetFormatString(format);
  edit->SetAssociate(&pair.Num);
  caption->setBuddy(edit);
  auto* unitLabel = new QLabel(TextOf(unit), form);
  unitLabel->setGeometry(144, y, 24, 20);
  track = new TGraphicTrackbar(form);
  // Equal sides choose the dial. A bar 12 high at y + 4 sits centred in the 20-high row; on
  // ValueForm's row at 24 a dial starts at 12.
  const bool dial = trackWidth == trackHeight;
  track->setGeometry(172, dial ? y - 12 : y + 4, trackWidth, trackHeight);
  if (dial) track->SetOrientation(gtCounterClockWise);
  track->SetFocusControl(edit);
  track->SetPosition(pair.Track());
  TGraphicTrackbar* t = track;
  // Assigned after the first SetPosition, so setting the starting position cannot reach TrackMoved
  // and alter the pair.
  track->OnChange = [&pair, t] { pair.TrackMoved(t->Position()); };
  pair.OnTrackChanged = [&pair, t] { t->SetPosition(pair.Track()); };
}

}  // namespace

ValueForm::ValueForm(TValueDialogModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  const TValueFormLayout& layout = model.Layout();
  setWindowTitle(QString::fromUtf8(model.Caption));
  // The trackbar ends left of the OK and Cancel column.
  AddValueLine(this, model.Value, layout.Label, layout.Unit, layout.Format, layout.TrackWidth, layout.TrackHeight, 24, Edit,
               Track);
  resize(172 + layout.TrackWidth + kButtonColumn, 80);
}

// This body runs before the base class deletes the child widgets, so the pair never holds a
// callback to a destroyed trackbar.
ValueForm::~ValueForm() { model_.Value.OnTrackChanged = nullptr; }

ForceForm::ForceForm(TForceDialogModel& model, QWidget* owner) : TDialogBaseForm(owner), model_(model) {
  setWindowTitle(TextOf(TextId::ForceCaption));
  AddValueLine(this, model.Width, TextId::SizeWidthLabelW, TextId::FltPixelUnit, "%1.0f", 120, 12, 16, EditWidth,
               TrackWidth);
  // Rows at 16 and 44, each 20 high, leave 8 between them and 16 above and below in the height of
  // 80.
  AddValueLine(this, model.Height, TextId::SizeHeightLabelH, TextId::FltPixelUnit, "%1.0f", 120, 12, 44, EditHeight,
               TrackHeight);
  resize(172 + 120 + kButtonColumn, 80);
}

ForceForm::~ForceForm() {
  model_.Width.OnTrackChanged = nullptr;
  model_.Height.OnTrackChanged = nullptr;
}

namespace {

TShowValueDialog ShowValueForm(QWidget* owner) {
  return [owner](TValueDialogModel& model) {
    // The form lives only for this call, so its callbacks are gone from the model before the
    // runner continues with it.
    ValueForm form(model, owner);
    return RunModal(form) == mrOk;
  };
}

}  // namespace

bool RunLogCountDialog(int32_t& count, QWidget* owner) { return RunLogCountModel(count, ShowValueForm(owner)); }
bool RunSplitDialog(int32_t& count, int32_t limit, QWidget* owner) {
  return RunSplitModel(count, limit, ShowValueForm(owner));
}
bool RunRotationDialog(float& angle, QWidget* owner) { return RunRotationModel(angle, ShowValueForm(owner)); }
bool RunSelExtDialog(int32_t& count, const std::string& caption, QWidget* owner) {
  return RunSelExtModel(count, caption, ShowValueForm(owner));
}
bool RunForceDialog(int32_t& width, int32_t& height, QWidget* owner) {
  return RunForceModel(width, height, [owner](TForceDialogModel& model) {
    ForceForm form(model, owner);
    return RunModal(form) == mrOk;
  });
}

}  // namespace kp
