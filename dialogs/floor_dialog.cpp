/*
 * Lays out the floor filter's dialog in two columns over a TFloorModel and runs it. The left
 * column holds the value rows under the preview frame; the right one holds the projection, fog and
 * texture controls. A running y places each control below the one before, and the taller column
 * sets the form's height. The helpers of FilterDialog bind the controls to the model, and an extra
 * refresher enables or disables those that depend on other settings. RunDialogFloor4 copies the
 * record out only after OK.
 */
#include "dialogs/floor_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "raster/texts.h"
#include "widgets/color_cell_widgets.h"
#include "widgets/trackbar.h"

namespace kp {

namespace {

// A value row is 36 pixels high, so a step of 44 leaves a gap of 8.
constexpr int kFloorFormWidth = 488, kFloorRowStep = 44, kFloorRightX = 248;

}  // namespace

FloorDialog::FloorDialog(TFloorModel& model, QWidget* owner)
    : FilterDialog(model, TextId::FilterFloor, &model.Frame(), owner) {
  resize(kFloorFormWidth, height());
  const TextId degrees = TextId::FltDegreeUnit, percent = TextId::FltPercentUnit;
  // Left, under the frame: the eye's place and direction.
  int y = ControlsTop();
  X = AddValueRow(model.X, TextId::FltFloorXLabel, "%1.0f", y, true);
  // y is advanced inside the argument, so after the last call it is the top of the Tilt row and
  // not the place of a further one.
  Y = AddValueRow(model.Y, TextId::FltFloorYLabel, "%1.0f", y += kFloorRowStep, true);
  Z = AddValueRow(model.Z, TextId::FltFloorZLabel, "%1.0f", y += kFloorRowStep, true);
  Heading = AddValueRow(model.Heading, TextId::FltFloorHeadingLabel, "%1.0f", y += kFloorRowStep, true, &degrees);
  Tilt = AddValueRow(model.Tilt, TextId::FltFloorTiltLabel, "%1.0f", y += kFloorRowStep, true, &degrees);
  // The Tilt row's trackbar starts 22 below y and is 14 high, hence 36.
  const int leftBottom = y + 36;
  // Right, under the buttons: projection, fog and textures.
  const int x = kFloorRightX;
  // The base form puts the preview check at 72 with a height of 20, so this starts 12 pixels below
  // it.
  y = 104;
  Distance = AddValueRow(model.Distance, TextId::FltFloorDistanceLabel, "%1.0f", y, false, nullptr, x);
  CeilingHeight =
      AddValueRow(model.CeilingHeight, TextId::FltFloorCeilingHeightLabel, "%1.0f", y += kFloorRowStep, false, nullptr, x);
  KeepLayer = AddCheck(model.KeepLayer, TextId::FltFloorKeepLayerCheck, x, y += kFloorRowStep, 232);
  AddLabel(TextId::FltFogGroup, x, y += 28, 100);
  FogDistance = AddValueRow(model.FogDistance, TextId::FltFogDistanceLabel, "%1.0f", y += 22, false, nullptr, x);
  FogOpacity = AddValueRow(model.FogOpacity, TextId::FltOpacityLabelO, "%1.0f", y += kFloorRowStep, false, &percent, x);
  y += kFloorRowStep;
  // Both radios read the one flag TransparentFog, in opposite senses, so exactly one shows as
  // checked after a refresh.
  ColorFog = AddRadio(TextId::FltFogColorRadio, x, y, 72, [&model] { return !model.TransparentFog; },
                      [&model] { model.SelectTransparentFog(false); });
  FogColor = AddColorCell(model.FogColor, [&model](uint32_t c) { model.SetFogColor(c); }, x + 76, y, 40, 20);
  TransparentFog = AddRadio(TextId::FltFogClearRadio, x + 128, y, 96, [&model] { return model.TransparentFog; },
                            [&model] { model.SelectTransparentFog(true); });
  InfiniteFog = AddCheck(model.InfiniteFog, TextId::FltFogInfiniteCheck, x, y += 24, 200);
  AddLabel(TextId::FltTextureGroup, x, y += 28, 100);
  const TextId checks[2] = {TextId::FltCeilingCheck, TextId::FltFloorCheck};
  const TextId browse[2] = {TextId::FltCeilingBrowseButton, TextId::FltFloorBrowseButton};
  const TextId clear[2] = {TextId::FltCeilingClearButton, TextId::FltFloorClearButton};
  // Plane 0 is the ceiling and plane 1 the floor; these arrays and the model's per-plane calls
  // must keep that order.
  bool* fields[2] = {&model.CeilingOn, &model.FloorOn};
  for (int plane = 0; plane < 2; ++plane) {
    y += 24;
    // The check's text is wider in Chinese ("天花板"): the buttons keep their
    // right edge and give it 6 px.
    Planes[plane] = AddCheck(*fields[plane], checks[plane], x, y, 78);
    Browse[plane] = AddButton(model.BrowseId(plane), browse[plane], x + 82, y);
    Clear[plane] = AddButton(model.ClearId(plane), clear[plane], x + 82 + 77, y);
    // AddButton makes buttons 88 wide, which would run from 82 to 170 and cover the next one at
    // 159. At 73 the pair ends at 159 + 73 = 232, the width of the keep-layer check.
    Browse[plane]->resize(73, 20);
    Clear[plane]->resize(73, 20);
  }
  // Added last, so it runs after the refreshers of the controls above.
  AddRefresher([this, &model] {
    FogColor->setEnabled(model.FogColorEnabled());
    for (int plane = 0; plane < 2; ++plane) {
      Planes[plane]->setEnabled(model.PlaneCheckEnabled(plane));
      Browse[plane]->setEnabled(model.BrowseEnabled(plane));
      Clear[plane]->setEnabled(model.ClearEnabled(plane));
    }
  });
  // The right column ends at 430 + 20 = 450, so the form becomes at least 458 high.
  FitHeight(std::max(leftBottom, y + 20));
}

bool RunDialogFloor4(DialogMemory& memory, SFltFloor& params, CFlt4Core& run, QWidget* owner) {
  // The model is declared before the form and so destroyed after it; the form's destructor still
  // writes to the model.
  TFloorModel model(memory);
  FloorDialog form(model, owner);
  // The record holds its pictures: copied as a whole, not by bytes.
  if (!RunFilterDialog(form, model, run, nullptr)) return false;
  CopyFloorParams(model.Params(), params);
  return true;
}

}  // namespace kp
