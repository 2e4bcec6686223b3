/*
 * Builds the filter forms and runs them. Each constructor walks down the form from ControlsTop(),
 * creating controls that are tied to a field of the model or to lambdas that read it and call its
 * methods, and ends by fitting the height. Edits go from the control into the model, while
 * refreshers carry state such as enabled rows from the model back to the controls. The lambdas
 * hold the model by reference, so it has to outlive the form. A runner joins one record type with
 * its model and its form, and its result tells whether the dialog was accepted.
 */
#include "dialogs/generated_filter_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <algorithm>

#include "dialogs/preview_frame_widget.h"
#include "raster/texts.h"
#include "widgets/color_cell_widgets.h"
#include "widgets/num_edit.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

// The distance from the top of one value row to the next: rows that start at y stand at y, y + 44
// and y + 88.
constexpr int kGenRowStep = 44;
// The buttons of the right column, under the preview box.
constexpr int kGenButtonX = 240, kGenFirstButtonY = 104, kGenSecondButtonY = 132;
// Rows take the unit by address, so these have to be objects with static lifetime and not
// temporaries at the call.
constexpr TextId kDegrees = TextId::FltDegreeUnit, kPixels = TextId::FltPixelUnit, kPercent = TextId::FltPercentUnit;

// A value row whose trackbar is a clockwise dial beside its edit.
void MakeDial(FilterDialog::TValueRow& row, int y) {
  // Call this after AddValueRow, as it replaces the geometry that the trackbar got there.
  row.Track->SetOrientation(gtClockWise);
  // The dial spans y - 8 to y + 28, so its centre at y + 10 is the middle of a control 20 high at
  // y. It ends at x = 232, short of the right column at 240.
  row.Track->setGeometry(196, y - 8, 36, 36);
}

// The edit and the trackbar are separate widgets over one value, so both are switched; otherwise a
// disabled row could still be changed through the other one.
void EnableRow(const FilterDialog::TValueRow& row, bool enabled) {
  row.Edit->setEnabled(enabled);
  row.Track->setEnabled(enabled);
}

}  // namespace

// ---- clouds and rock -----------------------------------------------------------------------------

CloudsDialog::CloudsDialog(TCloudsModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterRock, nullptr, owner) {
  // y is the top of the row being placed. Several calls below advance it inside the argument list,
  // which is sound only while y occurs once in that call, because the order in which arguments are
  // evaluated is unspecified.
  int y = ControlsTop();
  AddLabel(TextId::FltKindLabel, 8, y, 40);
  // The first lambda tells whether the radio is on, the second acts on a choice. Both radios read
  // the same KindIndex, so at most one of them can be on.
  Clouds = AddRadio(TextId::FltCloudsRadio, 52, y, 88, [&model] { return model.KindIndex == TCloudsModel::kClouds; },
                    [&model] { model.SelectKind(TCloudsModel::kClouds); });
  Rock = AddRadio(TextId::FltRockRadio, 140, y, 88, [&model] { return model.KindIndex == TCloudsModel::kRock; },
                  [&model] { model.SelectKind(TCloudsModel::kRock); });
  y += 28;
  Contrast = AddValueRow(model.Contrast, TextId::FltContrastLabelN, "%1.0f", y, true);
  Softness = AddValueRow(model.Softness, TextId::FltSoftnessLabel, "%1.0f", y += kGenRowStep, false);
  y += kGenRowStep;
  WrapAround = AddCheck(model.WrapAround, TextId::FltWrapAroundCheck, 8, y, 200);
  y += 24;
  TileWidth = AddValueRow(model.TileWidth, TextId::FltWidthLabelI, "%1.0f", y, false, &kPixels);
  TileHeight = AddValueRow(model.TileHeight, TextId::FltHeightLabelH, "%1.0f", y += kGenRowStep, false, &kPixels);
  y += kGenRowStep;
  AddLabel(TextId::FltColor1Label, 8, y, 40);
  // SetColor gets the field itself as its target, so one model method serves both cells and the
  // change still passes through the model.
  Color1 = AddColorCell(model.Color1, [&model](uint32_t c) { model.SetColor(model.Color1, c); }, 52, y, 40, 20);
  AddLabel(TextId::FltColor2Label, 112, y, 40);
  Color2 = AddColorCell(model.Color2, [&model](uint32_t c) { model.SetColor(model.Color2, c); }, 156, y, 40, 20);
  Defaults = AddButton(model.DefaultsId(), TextId::FltDefaultsButtonD, kGenButtonX, kGenFirstButtonY);
  Recreate = AddButton(model.RecreateId(), TextId::FltRecreateButton, kGenButtonX, kGenSecondButtonY);
  // Which rows are usable is asked of the model and not worked out here. The two size rows share
  // one condition, so they are enabled and disabled together.
  AddRefresher([this, &model] {
    EnableRow(Softness, model.SoftnessEnabled());
    EnableRow(TileWidth, model.SizeEnabled());
    EnableRow(TileHeight, model.SizeEnabled());
  });
  // y is the top of the last row here and 20 the height of its colour cells. Forms that end in a
  // value row use 36 instead.
  FitHeight(y + 20);
}

// ---- plasma ----------------------------------------------------------------------------------------------

PlasmaDialog::PlasmaDialog(TPlasmaModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterPlasma, nullptr, owner) {
  int y = ControlsTop();
  AddLabel(TextId::FltKindLabel, 8, y, 40);
  // The two radios read one flag in opposite senses, so exactly one of them is on.
  Colour = AddRadio(TextId::FltColorRadio, 52, y, 88, [&model] { return !model.Monochrome; },
                    [&model] { model.SelectMonochrome(false); });
  Monochrome = AddRadio(TextId::FltMonochromeRadio, 140, y, 88, [&model] { return model.Monochrome; },
                        [&model] { model.SelectMonochrome(true); });
  y += 28;
  Contrast = AddValueRow(model.Contrast, TextId::FltContrastLabelN, "%1.0f", y, true, &kPercent);
  y += kGenRowStep;
  QLabel* blendLabel = AddLabel(TextId::FltBlendModeLabel, 8, y, 96);
  BlendMode = new QComboBox(this);
  blendLabel->setBuddy(BlendMode);
  BlendMode->setGeometry(108, y - 1, 120, 22);
  // The names go in before the signal is connected. The first item added to an empty combo box
  // moves its index from -1 to 0, which would otherwise call SelectBlendMode(0) and overwrite the
  // mode in the model.
  for (const std::string& name : TPlasmaModel::BlendModeNames()) BlendMode->addItem(QString::fromUtf8(name));
  // The position in the list is passed on as the mode number, so the order of BlendModeNames has
  // to match the numbering of model.BlendMode.
  connect(BlendMode, &QComboBox::currentIndexChanged, this, [&model](int index) { model.SelectBlendMode(index); });
  AddRefresher([this, &model] {
    // setCurrentIndex emits the same signal as a choice by the user. Blocking it keeps a refresh
    // from going back into SelectBlendMode.
    const QSignalBlocker quiet(BlendMode);
    BlendMode->setCurrentIndex(model.BlendMode);
  });
  y += 28;
  Opacity = AddValueRow(model.Opacity, TextId::FltOpacityLabelO, "%1.0f", y, false, &kPercent);
  Recreate = AddButton(model.RecreateId(), TextId::FltRecreateButton, kGenButtonX, kGenFirstButtonY);
  FitHeight(y + 36);
}

// ---- rotate ------------------------------------------------------------------------------------------------

RotateDialog::RotateDialog(TRotateModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterRotate4, nullptr, owner) {
  // The 8 extra pixels make room for the dial, which starts 8 above its row and so begins exactly
  // at ControlsTop().
  const int y = ControlsTop() + 8;
  // Six significant digits are shown, so fractions of a degree stay visible: 12.3456789 reads as
  // 12.3457.
  Angle = AddValueRow(model.Angle, TextId::FltAngleLabel, "%.6g", y, false, &kDegrees);
  Angle.Edit->setMaxLength(16);
  MakeDial(Angle, y);
  Reset = AddButton(model.ResetId(), TextId::FltResetButton, kGenButtonX, kGenFirstButtonY);
  // The height is measured from the button in the right column, not from the angle row as in the
  // other one-row forms.
  FitHeight(kGenFirstButtonY + 20);
}

// ---- scale ---------------------------------------------------------------------------------------------------

ScaleDialog::ScaleDialog(TScaleModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FltScaleCaption, nullptr, owner), scale_(model) {
  int y = ControlsTop();
  // Places one side of the image: the percent row, then the pixel edit with its unit below it. It
  // captures y by reference and moves it by 40 + 28 = 68, so the second call continues under the
  // first. The edit and the row are returned through the reference parameters into the members of
  // the form.
  const auto side = [&](TNumMngr& pixels, TValuePair& percent, TextId label, TNumEdit*& edit, TValueRow& row) {
    row = AddValueRow(percent, label, "%.6g", y, true, &kPercent);
    y += 40;
    edit = AddNumEdit(pixels, "%1.0f", 108, y, 56);
    AddLabel(kPixels, 168, y, 24);
    y += 28;
  };
  side(model.Width, model.WidthPercent, TextId::FltWidthLabelW, Width, WidthPercent);
  side(model.Height, model.HeightPercent, TextId::FltHeightLabelH, Height, HeightPercent);
  // The aspect box has no change of its own: the next size change reads it.
  FixedAspect = new QCheckBox(QString::fromUtf8(Text(TextId::FltFixedAspectCheck)), this);
  FixedAspect->setGeometry(8, y, 200, 20);
  // clicked comes from a click and not from setChecked, so only a user's change is written to the
  // model.
  connect(FixedAspect, &QCheckBox::clicked, this, [&model](bool checked) { model.FixedAspect = checked; });
  AddRefresher([this, &model] {
    // Keeps the refresh silent for whatever else may listen to the box's signals.
    const QSignalBlocker quiet(FixedAspect);
    FixedAspect->setChecked(model.FixedAspect);
  });
  MirrorH = AddCheck(model.MirrorH, TextId::FltFlipHCheck, 8, y += 24, 200);
  MirrorV = AddCheck(model.MirrorV, TextId::FltFlipVCheck, 8, y += 24, 200);
  Reset = AddButton(model.ResetId(), TextId::FltResetButton, kGenButtonX, kGenFirstButtonY);
  // Sends the events of the two percent edits through eventFilter below. This comes after the side
  // calls because the edits do not exist before them.
  WidthPercent.Edit->installEventFilter(this);
  HeightPercent.Edit->installEventFilter(this);
  FitHeight(y + 20);
}

// Tells the model when a percent edit gains or loses the focus, with 0 for the width and 1 for the
// height. The pixel edits are not watched.
bool ScaleDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    const bool in = event->type() == QEvent::FocusIn;
    if (watched == WidthPercent.Edit) scale_.SetPercentFocus(0, in);
    if (watched == HeightPercent.Edit) scale_.SetPercentFocus(1, in);
  }
  // The event is passed on rather than consumed. Returning true here would keep the edit from
  // seeing its own focus change.
  return FilterDialog::eventFilter(watched, event);
}

// ---- tiles ------------------------------------------------------------------------------------------------------

TilesDialog::TilesDialog(TTilesModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterTile, &model.Frame(), owner) {
  int y = ControlsTop();
  AddLabel(TextId::FltShapeLabel, 8, y, 40);
  // Both radios stand for the single flag Squares, read directly here and negated below.
  Squares = AddRadio(TextId::FltSquaresRadio, 52, y, 88, [&model] { return model.Squares; },
                     [&model] { model.SelectSquares(true); });
  Triangles = AddRadio(TextId::FltTrianglesRadio, 140, y, 88, [&model] { return !model.Squares; },
                       [&model] { model.SelectSquares(false); });
  y += 28;
  Size = AddValueRow(model.Size, TextId::FltWidthLabelW, "%1.0f", y, false, &kPixels);
  Size.Edit->setMaxLength(16);
  const TextId labels[3] = {TextId::FltOpacity1Label, TextId::FltOpacity2Label, TextId::FltOpacity3Label};
  // y is advanced at the top of the loop, so the opacity rows stand 44, 88 and 132 below the size
  // row, and afterwards y is still the top of the last one.
  for (int i = 0; i < 3; ++i) {
    y += kGenRowStep;
    Opacity[i] = AddValueRow(model.Opacity[i], labels[i], "%1.0f", y, false, &kPercent);
    // i is captured by value because the lambda is called long after the loop has ended; a
    // reference to i would dangle.
    Colors[i] = AddColorCell(model.Colors[i], [&model, i](uint32_t c) { model.SetColor(i, c); }, 284, y + 14, 40, 20);
  }
  // By now y belongs to the third row, so the captions take their height from the edits of their
  // own rows. The extra 14 puts them level with the colour cells.
  AddLabel(TextId::FltColor1Label, 240, Opacity[0].Edit->y() + 14, 40);
  AddLabel(TextId::FltColor2Label, 240, Opacity[1].Edit->y() + 14, 40);
  // The third colour is optional: a check box takes the place of its caption, set higher so that
  // it clears the cell below.
  ThirdColor = AddCheck(model.ThirdColor, TextId::FltColor3Check, 240, Opacity[2].Edit->y() - 8, 96);
  // Opacity row and colour cell of the third colour follow the same condition, so neither can be
  // edited while the model has that colour off.
  AddRefresher([this, &model] {
    EnableRow(Opacity[2], model.ThirdColorEnabled());
    Colors[2]->setEnabled(model.ThirdColorEnabled());
  });
  FitHeight(y + 36);
}

// ---- diffuse ------------------------------------------------------------------------------------------------------

DifuseDialog::DifuseDialog(TDifuseModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterDifuse, &model.Frame(), owner) {
  int y = ControlsTop();
  Radius = AddValueRow(model.Radius, TextId::FltRangeLabel, "%1.0f", y, false, &kPixels);
  y += kGenRowStep;
  AddLabel(TextId::FltModeLabel, 8, y, 60);
  // The position in this array is the value of model.Mode: 0 normal, 1 darker, 2 lighter.
  // Reordering the captions alone would make each radio select a different mode than it names.
  const TextId modes[3] = {TextId::FltModeNormalRadio, TextId::FltModeDarkerRadio, TextId::FltModeLighterRadio};
  // The radios stand at y, y + 22 and y + 44. As in the tiles form, i is captured by value so that
  // each radio keeps its own number.
  for (int i = 0; i < 3; ++i)
    Modes[i] = AddRadio(modes[i], 72, y + i * 22, 156, [&model, i] { return model.Mode == i; },
                        [&model, i] { model.SelectMode(i); });
  // Steps past the three radios, since the loop above leaves y unchanged.
  y += 3 * 22;
  Radial = AddCheck(model.Radial, TextId::FltRadialCheck, 8, y, 200);
  Recreate = AddButton(model.RecreateId(), TextId::FltRecreateButton, kGenButtonX, kGenFirstButtonY);
  FitHeight(y + 20);
}

// ---- emboss --------------------------------------------------------------------------------------------------------

EmbossDialog::EmbossDialog(TEmbossModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterEmboss4, &model.Frame(), owner) {
  // Lowered by 8 for the dial, which reaches that far above its row.
  int y = ControlsTop() + 8;
  Angle = AddValueRow(model.Angle, TextId::FltAngleLabel, "%1.0f", y, false, &kDegrees);
  // Only the angle becomes a dial; the two rows below keep the trackbar geometry they were given.
  MakeDial(Angle, y);
  Height = AddValueRow(model.Height, TextId::FltHeightLabelH, "%0.6g", y += kGenRowStep, false, &kPixels);
  Amount = AddValueRow(model.Amount, TextId::FltAmountLabelM, "%1.0f", y += kGenRowStep, true, &kPercent);
  FitHeight(y + 36);
}

// ---- custom kernel ------------------------------------------------------------------------------------------------

CustomDialog::CustomDialog(TCustomModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterCustom55, &model.Frame(), owner) {
  const int left = 8, top = ControlsTop();
  // The tab chain starts at the preview frame and is extended by one cell on each pass of the
  // loop.
  QWidget* previous = Preview();
  // The cells fill a grid of five columns, row by row. Cell 13 is in column 3 of row 2, at x = 8 +
  // 3 * 42 = 134 and y = top + 56. The width of 40 in a step of 42 leaves a gap of 2 pixels.
  for (int i = 0; i < TCustomModel::kCells; ++i) {
    TNumEdit* edit = AddNumEdit(model.Weights[i], "%1.0f", left + i % 5 * 42, top + i / 5 * 28, 40);
    // Five characters allow a minus sign and four digits.
    edit->setMaxLength(5);
    edit->SetAlignment(Qt::AlignRight);
    // The cells follow the preview frame in the tab order, row by row.
    if (previous) setTabOrder(previous, edit);
    previous = edit;
    // The edit is stored under the index of the weight it is bound to, so both arrays keep the
    // same row by row order.
    Weights[i] = edit;
  }
  // Skips the five rows of 28 and a gap of 4. The 5 is fixed here as in the grid above, so another
  // kernel size would need both changed.
  const int y = top + 5 * 28 + 4;
  QLabel* divisorLabel = AddLabel(TextId::FltDivisorLabel, left, y, 40);
  Divisor = AddNumEdit(model.Divisor, "%1.0f", left + 42, y, 56);
  // The buddy link lets the shortcut of the caption, if its text has one, move the focus to the
  // edit.
  divisorLabel->setBuddy(Divisor);
  Divisor->setMaxLength(6);
  QLabel* offsetLabel = AddLabel(TextId::FltOffsetLabel, left + 112, y, 40);
  Offset = AddNumEdit(model.Offset, "%1.0f", left + 154, y, 56);
  offsetLabel->setBuddy(Offset);
  Offset->setMaxLength(6);
  FitHeight(y + 20);
}

// ---- polar coordinates -------------------------------------------------------------------------------------------

PolarDialog::PolarDialog(TPolarModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterPolar, &model.Frame(), owner) {
  int y = ControlsTop();
  AddLabel(TextId::FltModeLabel, 8, y, 60);
  // y is advanced before use, so the radios stand 22 and 44 below the mode caption, and y ends as
  // the top of the second one.
  ToPolar = AddRadio(TextId::FltToPolarRadio, 24, y += 22, 280, [&model] { return model.Mode == 0; },
                     [&model] { model.SelectMode(0); });
  ToRect = AddRadio(TextId::FltToRectRadio, 24, y += 22, 280, [&model] { return model.Mode == 1; },
                    [&model] { model.SelectMode(1); });
  FitHeight(y + 20);
}

// ---- wave -----------------------------------------------------------------------------------------------------------

WaveDialog::WaveDialog(TWaveModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterWave, &model.Frame(), owner) {
  int y = ControlsTop();
  VerticalCount = AddValueRow(model.VerticalCount, TextId::FltWaveVCountLabel, "%1.0f", y, false);
  VerticalStrength = AddValueRow(model.VerticalStrength, TextId::FltWaveVStrengthLabel, "%1.0f", y += kGenRowStep, false);
  HorizontalCount = AddValueRow(model.HorizontalCount, TextId::FltWaveHCountLabel, "%1.0f", y += kGenRowStep, false);
  HorizontalStrength =
      AddValueRow(model.HorizontalStrength, TextId::FltWaveHStrengthLabel, "%1.0f", y += kGenRowStep, false);
  // A full step and 8 more, so that the dial of the phase row does not reach into the row above
  // it.
  y += kGenRowStep + 8;
  Phase = AddValueRow(model.Phase, TextId::FltPhaseLabel, "%1.0f", y, true, &kDegrees);
  MakeDial(Phase, y);
  // The 36 also covers the dial, whose lower edge is at y + 28.
  FitHeight(y + 36);
}

// ---- twirl -----------------------------------------------------------------------------------------------------------

TwirlDialog::TwirlDialog(TTwirlModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterTwist, &model.Frame(), owner) {
  const int y = ControlsTop();
  Angle = AddValueRow(model.Angle, TextId::FltTwirlAngleLabel, "%1.0f", y, true, &kDegrees);
  FitHeight(y + 36);
}

// ---- colour halftone -------------------------------------------------------------------------------------------------

HalftoneDialog::HalftoneDialog(THalftoneModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterHalftone, &model.Frame(), owner) {
  int y = ControlsTop();
  Diameter = AddValueRow(model.Diameter, TextId::FltDiameterLabel, "%1.0f", y, false, &kPixels);
  // Four characters limit the typed diameter to 9999.
  Diameter.Edit->setMaxLength(4);
  y += kGenRowStep + 4;
  // The three dials in their group, one beside the other.
  AngleGroup = new QGroupBox(QString::fromUtf8(Text(TextId::FltHalftoneAngleGroup)), this);
  // The box is a sibling of the rows inside it and not their parent, so the rows below are placed
  // in coordinates of the form. With the box as parent they would shift by its own position.
  AngleGroup->setGeometry(8, y, 232, 64);
  // Puts the box at the bottom of the stacking order, so that it can neither cover the controls
  // within it nor take their mouse events.
  AngleGroup->lower();
  // The order red, green, blue is the order of model.Angles, and i is used for both.
  const TextId labels[3] = {TextId::FltGammaRedLabel, TextId::FltGammaGreenLabel, TextId::FltGammaBlueLabel};
  for (int i = 0; i < 3; ++i) {
    // The columns start at 12, 88 and 164. The last dial ends at 164 + 48 + 26 = 238, just inside
    // the right edge of the box at 240.
    const int x = 12 + i * 76;
    // No unit is passed, because the narrow column needs the degree sign at a place of its own,
    // added below.
    Angles[i] = AddValueRow(model.Angles[i], labels[i], "%1.0f", y + 24, false, nullptr, x);
    // The row's caption narrowed to its letter, so that it leaves the
    // dial beside it free.
    for (QLabel* caption : findChildren<QLabel*>())
      if (caption->buddy() == Angles[i].Edit) caption->setGeometry(x, y + 24, 12, 20);
    // The column is packed from left to right: caption up to x + 12, edit up to x + 40, the unit
    // from x + 41 and the dial from x + 48.
    Angles[i].Edit->setGeometry(x + 12, y + 24, 28, 20);
    Angles[i].Edit->setMaxLength(4);
    AddLabel(kDegrees, x + 41, y + 24, 8);
    Angles[i].Track->SetOrientation(gtClockWise);
    // MakeDial is not used because its fixed x and size fit a single dial only. This one is 26
    // high from y + 21, so its centre at y + 34 is also that of the edit.
    Angles[i].Track->setGeometry(x + 48, y + 21, 26, 26);
  }
  // The lower edge of the group box, which is 64 high.
  FitHeight(y + 64);
}

// ---- mosaic and median -------------------------------------------------------------------------------------------------

MosaicDialog::MosaicDialog(TMosaicModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterMosaic4, &model.Frame(), owner) {
  const int y = ControlsTop();
  // The format shows whole pixels, without decimals.
  Cell = AddValueRow(model.Cell, TextId::FltCellSizeLabel, "%1.0f", y, false, &kPixels);
  Cell.Edit->setMaxLength(4);
  FitHeight(y + 36);
}

// The same one-row form as the mosaic, bound to a radius instead of a cell size.
MedianDialog::MedianDialog(TMedianModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterMedian4, &model.Frame(), owner) {
  const int y = ControlsTop();
  Radius = AddValueRow(model.Radius, TextId::FltMedianRadiusLabel, "%1.0f", y, false, &kPixels);
  Radius.Edit->setMaxLength(4);
  FitHeight(y + 36);
}

// ---- noise ------------------------------------------------------------------------------------------------------------------

NoiseDialog::NoiseDialog(TNoiseModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterNoise4, &model.Frame(), owner) {
  int y = ControlsTop();
  Amount = AddValueRow(model.Amount, TextId::FltAmountLabelA, "%1.0f", y, false);
  y += kGenRowStep;
  Monochrome = AddCheck(model.Monochrome, TextId::FltMonochromeCheckM, 8, y, 200);
  // The button is bound to an id of the model, which keeps the action itself out of the form.
  Recreate = AddButton(model.RecreateId(), TextId::FltRecreateButton, kGenButtonX, kGenFirstButtonY);
  FitHeight(y + 20);
}

// ---- custom sharpen -------------------------------------------------------------------------------------------------------

SharpenCustomDialog::SharpenCustomDialog(TSharpenCustomModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterSharpCustom4, &model.Frame(), owner) {
  const int y = ControlsTop();
  // Unlike the whole-number amount of the noise form, this one is shown with up to six significant
  // digits, hence the longer edit.
  Amount = AddValueRow(model.Amount, TextId::FltAmountLabelA, "%.6g", y, false);
  Amount.Edit->setMaxLength(16);
  FitHeight(y + 36);
}

// ---- the runners -------------------------------------------------------------------------------------------------------

bool RunDialogClouds4(DialogMemory& memory, SFltCloudRock& params, CFlt4Core& run, QWidget* owner) {
  // The two template arguments have to belong together, as the constructor of the form takes
  // exactly that model type. The other one-line runners follow the same pattern.
  return RunRecordDialog<TCloudsModel, CloudsDialog>(memory, params, run, owner);
}
bool RunDialogPlasma4(DialogMemory& memory, SFltPlasma& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TPlasmaModel, PlasmaDialog>(memory, params, run, owner);
}
bool RunDialogRotate4(DialogMemory& memory, SFltRotate& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TRotateModel, RotateDialog>(memory, params, run, owner);
}
bool RunDialogScale4(DialogMemory& memory, SFltScale& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TScaleModel, ScaleDialog>(memory, params, run, owner);
}
bool RunDialogTiles4(DialogMemory& memory, SFltTile& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TTilesModel, TilesDialog>(memory, params, run, owner);
}
bool RunDialogDifuse4(DialogMemory& memory, SFltDifuse& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TDifuseModel, DifuseDialog>(memory, params, run, owner);
}
bool RunDialogEmboss4(DialogMemory& memory, SFltEmboss& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TEmbossModel, EmbossDialog>(memory, params, run, owner);
}
bool RunDialogCustom4(DialogMemory& memory, SFltParamArray& params, CFlt4Core& run, QWidget* owner) {
  // The model is declared before the form that refers to it. Locals are destroyed in reverse
  // order, so the form goes first and its lambdas never outlive the model.
  TCustomModel model(memory);
  CustomDialog form(model, owner);
  // The extended record holds its payload: copied as a whole, not by bytes.
  if (!RunFilterDialog(form, model, run, nullptr)) return false;
  // Reached only after the dialog was accepted; a cancelled run has returned above and left params
  // as the caller passed it.
  params = model.Params();
  return true;
}
bool RunDialogPolarCoordinates4(DialogMemory& memory, SFltPolar& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TPolarModel, PolarDialog>(memory, params, run, owner);
}
bool RunDialogWave4(DialogMemory& memory, SFltWave& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TWaveModel, WaveDialog>(memory, params, run, owner);
}
bool RunDialogTwirl4(DialogMemory& memory, SFltTwirl& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TTwirlModel, TwirlDialog>(memory, params, run, owner);
}
bool RunDialogColorHalftone4(DialogMemory& memory, SFltHalftone& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<THalftoneModel, HalftoneDialog>(memory, params, run, owner);
}
bool RunDialogMosaic4(DialogMemory& memory, SFltMosaic& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TMosaicModel, MosaicDialog>(memory, params, run, owner);
}
bool RunDialogMedian4(DialogMemory& memory, SFltMedian& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TMedianModel, MedianDialog>(memory, params, run, owner);
}
bool RunDialogNoise4(DialogMemory& memory, SFltNoise& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TNoiseModel, NoiseDialog>(memory, params, run, owner);
}
bool RunDialogSharpenCustom4(DialogMemory& memory, SFltSharpCustom& params, CFlt4Core& run, QWidget* owner) {
  return RunRecordDialog<TSharpenCustomModel, SharpenCustomDialog>(memory, params, run, owner);
}

}  // namespace kp
