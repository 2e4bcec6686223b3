#include "dialogs/filter_ui_dialogs.h"

#include <cstring>

#include "dialogs/floor_dialog.h"
#include "dialogs/generated_filter_dialogs.h"
#include "dialogs/levels_dialogs.h"
#include "dialogs/gradient_radial_dialogs.h"
#include "dialogs/lighting_dialog.h"
#include "dialogs/simple_filter_dialogs.h"
#include "paint/tool_window.h"

namespace kp {

namespace {

// One dialog unit: its repeat path and its dialog, filling the command's
// record.
struct TDialogUnit {
  uint8_t Kind;
  bool (*LoadLast)(const DialogMemory& memory, CFlt4Core& run, TFilterRecord& record);
  bool (*RunDialog)(DialogMemory& memory, CFlt4Core& run, QWidget* owner, TFilterRecord& record);
};

template <class Record>
bool PutWords(const Record& r, TFilterRecord& record) {
  static_assert(Record::kSize <= static_cast<int32_t>(sizeof(record.Words.Words)));
  std::memcpy(record.Words.Words, &r, Record::kSize);
  return true;
}

template <class Record, bool (*Load)(const DialogMemory&, Record&)>
bool LoadUnit(const DialogMemory& memory, CFlt4Core&, TFilterRecord& record) {
  Record r;
  return Load(memory, r) && PutWords(r, record);
}

// A repeat that reads the run object (the layer's flag, the affected size).
template <class Record, bool (*Load)(const DialogMemory&, Record&, const CFlt4Core&)>
bool LoadRunUnit(const DialogMemory& memory, CFlt4Core& run, TFilterRecord& record) {
  Record r;
  return Load(memory, r, run) && PutWords(r, record);
}

template <class Record, bool (*Run)(DialogMemory&, Record&, CFlt4Core&, QWidget*)>
bool RunUnit(DialogMemory& memory, CFlt4Core& run, QWidget* owner, TFilterRecord& record) {
  Record r;
  return Run(memory, r, run, owner) && PutWords(r, record);
}

// The extended record with its payload.
bool LoadCustomUnit(const DialogMemory& memory, CFlt4Core&, TFilterRecord& record) {
  return LoadLastCustom4(memory, record.Ext);
}
bool RunCustomUnit(DialogMemory& memory, CFlt4Core& run, QWidget* owner, TFilterRecord& record) {
  return RunDialogCustom4(memory, record.Ext, run, owner);
}

// The floor's record with its two textures.
bool LoadFloorUnit(const DialogMemory& memory, CFlt4Core& run, TFilterRecord& record) {
  return LoadLastFloor4(memory, record.Floor, run);
}
bool RunFloorUnit(DialogMemory& memory, CFlt4Core& run, QWidget* owner, TFilterRecord& record) {
  return RunDialogFloor4(memory, record.Floor, run, owner);
}

// The lighting's extended record with its light.
bool LoadLightingUnit(const DialogMemory& memory, CFlt4Core&, TFilterRecord& record) {
  return LoadLastLighting4(memory, record.Ext);
}
bool RunLightingUnit(DialogMemory& memory, CFlt4Core& run, QWidget* owner, TFilterRecord& record) {
  return RunDialogLighting4(memory, record.Ext, run, owner);
}

// ---- gradient map and radial blur ----
// The gradient map's record, which holds its stops by reference.
bool LoadGradientMapUnit(const DialogMemory& memory, CFlt4Core& run, TFilterRecord& record) {
  return LoadLastGradientMap4(memory, record.GradMap, run);
}
bool RunGradientMapUnit(DialogMemory& memory, CFlt4Core& run, QWidget* owner, TFilterRecord& record) {
  return RunDialogGradientMap4(memory, record.GradMap, run, owner);
}

#define KP_DIALOG_UNIT(kind, Record, Load, Run) {kind, LoadUnit<Record, Load>, RunUnit<Record, Run>}
#define KP_DIALOG_RUN_UNIT(kind, Record, Load, Run) {kind, LoadRunUnit<Record, Load>, RunUnit<Record, Run>}

// By the event kinds of the filter table (filters/filter_commands.cpp).
const TDialogUnit kDialogUnits[] = {
    KP_DIALOG_UNIT(62, SFltContrast, LoadLastBrightnessContrast4, RunDialogBrightnessContrast4),
    KP_DIALOG_UNIT(24, SFltGamma, LoadLastGamma4, RunDialogGamma4),
    KP_DIALOG_UNIT(61, SFltHLS, LoadLastHueSaturation4, RunDialogHueSaturation4),
    KP_DIALOG_UNIT(27, SFltPoster, LoadLastPosterize4, RunDialogPosterize4),
    KP_DIALOG_UNIT(4, SFltBlurMove, LoadLastMotionBlur4, RunDialogMotionBlur4),
    KP_DIALOG_UNIT(67, SFltGauss, LoadLastGaussianBlur4, RunDialogGaussianBlur4),
    KP_DIALOG_RUN_UNIT(72, SFltCloudRock, LoadLastClouds4, RunDialogClouds4),
    KP_DIALOG_UNIT(71, SFltPlasma, LoadLastPlasma4, RunDialogPlasma4),
    KP_DIALOG_RUN_UNIT(58, SFltRotate, LoadLastRotate4, RunDialogRotate4),
    KP_DIALOG_RUN_UNIT(57, SFltScale, LoadLastScale4, RunDialogScale4),
    KP_DIALOG_UNIT(73, SFltTile, LoadLastTiles4, RunDialogTiles4),
    KP_DIALOG_RUN_UNIT(59, SFltDifuse, LoadLastDifuse4, RunDialogDifuse4),
    KP_DIALOG_UNIT(50, SFltEmboss, LoadLastEmboss4, RunDialogEmboss4),
    {51, LoadCustomUnit, RunCustomUnit},
    KP_DIALOG_RUN_UNIT(55, SFltPolar, LoadLastPolarCoordinates4, RunDialogPolarCoordinates4),
    KP_DIALOG_UNIT(85, SFltWave, LoadLastWave4, RunDialogWave4),
    KP_DIALOG_UNIT(68, SFltTwirl, LoadLastTwirl4, RunDialogTwirl4),
    KP_DIALOG_UNIT(48, SFltHalftone, LoadLastColorHalftone4, RunDialogColorHalftone4),
    KP_DIALOG_RUN_UNIT(26, SFltMosaic, LoadLastMosaic4, RunDialogMosaic4),
    KP_DIALOG_RUN_UNIT(86, SFltMedian, LoadLastMedian4, RunDialogMedian4),
    KP_DIALOG_UNIT(25, SFltNoise, LoadLastNoise4, RunDialogNoise4),
    KP_DIALOG_UNIT(14, SFltSharpCustom, LoadLastSharpenCustom4, RunDialogSharpenCustom4),
    {40, LoadFloorUnit, RunFloorUnit},
    {74, LoadLightingUnit, RunLightingUnit},
    // levels and threshold
    KP_DIALOG_UNIT(60, SFltLevels, LoadLastLevels4, RunDialogLevels4),
    KP_DIALOG_UNIT(49, SFltThreshold, LoadLastThreshold4, RunDialogThreshold4),
    // gradient map and radial blur
    {54, LoadGradientMapUnit, RunGradientMapUnit},
    KP_DIALOG_RUN_UNIT(66, SFltBlurZoom, LoadLastRadialBlur4, RunDialogRadialBlur4),
};

#undef KP_DIALOG_UNIT
#undef KP_DIALOG_RUN_UNIT

const TDialogUnit* FindDialogUnit(uint8_t kind) {
  for (const TDialogUnit& unit : kDialogUnits)
    if (unit.Kind == kind) return &unit;
  return nullptr;
}

}  // namespace

bool TDialogFilterUi::HasDialog(uint8_t kind) { return FindDialogUnit(kind) != nullptr; }

bool TDialogFilterUi::ObtainParams(uint8_t kind, CFlt4Core& run, bool repeat, TFilterRecord& record) {
  const TDialogUnit* unit = FindDialogUnit(kind);
  if (!unit) return false;
  if (repeat) return unit->LoadLast(memory_, run, record);
  return unit->RunDialog(memory_, run, owner_.data(), record);
}

void TDialogFilterUi::ToolColors(uint32_t& primary, uint32_t& secondary) {
  ToolWindow().ToolColors(primary, secondary);
}

}  // namespace kp
