// The floor filter's dialog TextId::FilterFloor: a thin form over TFloorModel
// (model/floor_dialog.h) with the preview frame, and its runner.
#pragma once

#include <array>

#include "dialogs/filter_dialog.h"
#include "model/floor_dialog.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace kp {

class TPickerColorCellWidget;

class FloorDialog final : public FilterDialog {
  Q_OBJECT
 public:
  FloorDialog(TFloorModel& model, QWidget* owner = nullptr);
  TValueRow X, Y, Z, Heading, Tilt, Distance, CeilingHeight, FogDistance, FogOpacity;
  QCheckBox* KeepLayer;
  QRadioButton* ColorFog;
  QRadioButton* TransparentFog;
  TPickerColorCellWidget* FogColor;
  QCheckBox* InfiniteFog;
  std::array<QCheckBox*, 2> Planes;        // ceiling, floor
  std::array<QPushButton*, 2> Browse, Clear;
};

// True on OK with the record and both textures filled; false when
// cancelled or when the run object is not ready.
bool RunDialogFloor4(DialogMemory& memory, SFltFloor& params, CFlt4Core& run, QWidget* owner = nullptr);

}  // namespace kp
