/*
 * Connects each filter kind to the two functions that can supply its parameters: one reloads the
 * last values, the other runs a dialog. The functions take differently typed records, so small
 * templates wrap them into the common signatures of TDialogUnit. ObtainParams finds the kind's row
 * in a static table and calls one of the two wrappers with the shared dialog memory. The wrapper
 * fetches the typed record out of the command's parameters and passes on the function's result,
 * where false means that no parameters were obtained.
 */
#include "dialogs/filter_ui_dialogs.h"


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
// record of the unit's type.
struct TDialogUnit {
  FilterKind Kind;
  // Plain function pointers suffice, because the wrapped function is a template argument and
  // nothing has to be captured.
  bool (*LoadLast)(const DialogMemory& memory, CFlt4Core& run, TFilterParams& params);
  bool (*RunDialog)(DialogMemory& memory, CFlt4Core& run, QWidget* owner, TFilterParams& params);
};

// The units take the record of their own type; a command that holds
// another gets nothing.
template <class Record, bool (*Load)(const DialogMemory&, Record&)>
bool LoadUnit(const DialogMemory& memory, CFlt4Core&, TFilterParams& params) {
  // As gives null when the command holds another record type; the && then skips Load and the
  // result is false.
  Record* record = params.As<Record>();
  return record && Load(memory, *record);
}

// A repeat that reads the run object (the layer's flag, the affected size).
template <class Record, bool (*Load)(const DialogMemory&, Record&, const CFlt4Core&)>
bool LoadRunUnit(const DialogMemory& memory, CFlt4Core& run, TFilterParams& params) {
  Record* record = params.As<Record>();
  return record && Load(memory, *record, run);
}

// The record is checked before Run is called, so a command with the wrong record type never opens
// a dialog. The check cannot tell kCustom from kLighting2, which both use SFltParamArray; there
// only the table row decides.
template <class Record, bool (*Run)(DialogMemory&, Record&, CFlt4Core&, QWidget*)>
bool RunUnit(DialogMemory& memory, CFlt4Core& run, QWidget* owner, TFilterParams& params) {
  Record* record = params.As<Record>();
  return record && Run(memory, *record, run, owner);
}

// Expands to one table row in the field order of TDialogUnit. The row for kGamma2 becomes
// {FilterKind::kGamma2, LoadUnit<SFltGamma, LoadLastGamma4>, RunUnit<SFltGamma, RunDialogGamma4>}.
// A function whose record type differs from Record does not compile.
#define KP_DIALOG_UNIT(kind, Record, Load, Run) \
  {FilterKind::kind, LoadUnit<Record, Load>, RunUnit<Record, Run>}
// For units whose LoadLast function also takes the run object, such as kRotate; the dialog half is
// the same as above.
#define KP_DIALOG_RUN_UNIT(kind, Record, Load, Run) \
  {FilterKind::kind, LoadRunUnit<Record, Load>, RunUnit<Record, Run>}

// By the filter kinds of the filter registrations (filters/filter_commands.cpp).
const TDialogUnit kDialogUnits[] = {
    KP_DIALOG_UNIT(kContrast2, SFltContrast, LoadLastBrightnessContrast4, RunDialogBrightnessContrast4),
    KP_DIALOG_UNIT(kGamma2, SFltGamma, LoadLastGamma4, RunDialogGamma4),
    KP_DIALOG_UNIT(kHueSaturation2, SFltHLS, LoadLastHueSaturation4, RunDialogHueSaturation4),
    KP_DIALOG_UNIT(kPosterize2, SFltPoster, LoadLastPosterize4, RunDialogPosterize4),
    KP_DIALOG_UNIT(kMotionBlur2, SFltBlurMove, LoadLastMotionBlur4, RunDialogMotionBlur4),
    KP_DIALOG_UNIT(kGaussianBlur2, SFltGauss, LoadLastGaussianBlur4, RunDialogGaussianBlur4),
    KP_DIALOG_RUN_UNIT(kCloudsRock2, SFltCloudRock, LoadLastClouds4, RunDialogClouds4),
    KP_DIALOG_UNIT(kPlasma, SFltPlasma, LoadLastPlasma4, RunDialogPlasma4),
    KP_DIALOG_RUN_UNIT(kRotate, SFltRotate, LoadLastRotate4, RunDialogRotate4),
    KP_DIALOG_RUN_UNIT(kScale, SFltScale, LoadLastScale4, RunDialogScale4),
    KP_DIALOG_UNIT(kTiles2, SFltTile, LoadLastTiles4, RunDialogTiles4),
    KP_DIALOG_RUN_UNIT(kDiffuse, SFltDifuse, LoadLastDifuse4, RunDialogDifuse4),
    KP_DIALOG_UNIT(kEmboss2, SFltEmboss, LoadLastEmboss4, RunDialogEmboss4),
    KP_DIALOG_UNIT(kCustom, SFltParamArray, LoadLastCustom4, RunDialogCustom4),
    KP_DIALOG_RUN_UNIT(kPolar, SFltPolar, LoadLastPolarCoordinates4, RunDialogPolarCoordinates4),
    KP_DIALOG_UNIT(kWave4, SFltWave, LoadLastWave4, RunDialogWave4),
    KP_DIALOG_UNIT(kTwirl2, SFltTwirl, LoadLastTwirl4, RunDialogTwirl4),
    KP_DIALOG_UNIT(kHalftone, SFltHalftone, LoadLastColorHalftone4, RunDialogColorHalftone4),
    KP_DIALOG_RUN_UNIT(kMosaic2, SFltMosaic, LoadLastMosaic4, RunDialogMosaic4),
    KP_DIALOG_RUN_UNIT(kMedian, SFltMedian, LoadLastMedian4, RunDialogMedian4),
    KP_DIALOG_UNIT(kNoise2, SFltNoise, LoadLastNoise4, RunDialogNoise4),
    KP_DIALOG_UNIT(kSharpenCustom2, SFltSharpCustom, LoadLastSharpenCustom4, RunDialogSharpenCustom4),
    KP_DIALOG_RUN_UNIT(kFloor, SFltFloor, LoadLastFloor4, RunDialogFloor4),
    KP_DIALOG_UNIT(kLighting2, SFltParamArray, LoadLastLighting4, RunDialogLighting4),
    KP_DIALOG_UNIT(kLevels2, SFltLevels, LoadLastLevels4, RunDialogLevels4),
    KP_DIALOG_UNIT(kThreshold, SFltThreshold, LoadLastThreshold4, RunDialogThreshold4),
    KP_DIALOG_RUN_UNIT(kGradationMap, SFltGradMap, LoadLastGradientMap4, RunDialogGradientMap4),
    KP_DIALOG_RUN_UNIT(kZoomBlur2, SFltBlurZoom, LoadLastRadialBlur4, RunDialogRadialBlur4),
};

#undef KP_DIALOG_UNIT
#undef KP_DIALOG_RUN_UNIT

// Scans from the top and returns the first match, so a second row for the same kind would never be
// reached. The pointer stays valid because the table is static.
const TDialogUnit* FindDialogUnit(FilterKind kind) {
  for (const TDialogUnit& unit : kDialogUnits)
    if (unit.Kind == kind) return &unit;
  return nullptr;
}

}  // namespace

bool TDialogFilterUi::HasDialog(FilterKind kind) { return FindDialogUnit(kind) != nullptr; }

// A kind without a row returns false with params untouched.
bool TDialogFilterUi::ObtainParams(FilterKind kind, CFlt4Core& run, bool repeat, TFilterParams& params) {
  const TDialogUnit* unit = FindDialogUnit(kind);
  if (!unit) return false;
  // A repeat shows no window, so the owner is not needed here.
  if (repeat) return unit->LoadLast(memory_, run, params);
  // owner_ is a QPointer, which turns null when its window is destroyed; the dialog then gets no
  // owner instead of a dangling pointer.
  return unit->RunDialog(memory_, run, owner_.data(), params);
}

void TDialogFilterUi::ToolColors(uint32_t& primary, uint32_t& secondary) {
  ToolWindow().ToolColors(primary, secondary);
}

}  // namespace kp
