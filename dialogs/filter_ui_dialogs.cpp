#include "dialogs/filter_ui_dialogs.h"

#include <cstring>

#include "dialogs/simple_filter_dialogs.h"
#include "paint/tool_window.h"

namespace kp {

namespace {

// One dialog unit: its repeat path and its dialog, over the record bytes.
struct TDialogUnit {
  uint8_t Kind;
  bool (*LoadLast)(const DialogMemory& memory, void* params);
  bool (*RunDialog)(DialogMemory& memory, void* params, CFlt4Core& run, QWidget* owner);
};

template <class Record, bool (*Load)(const DialogMemory&, Record&)>
bool LoadUnit(const DialogMemory& memory, void* params) {
  Record r;
  if (!Load(memory, r)) return false;
  std::memcpy(params, &r, Record::kSize);
  return true;
}

template <class Record, bool (*Run)(DialogMemory&, Record&, CFlt4Core&, QWidget*)>
bool RunUnit(DialogMemory& memory, void* params, CFlt4Core& run, QWidget* owner) {
  Record r;
  if (!Run(memory, r, run, owner)) return false;
  std::memcpy(params, &r, Record::kSize);
  return true;
}

#define KP_DIALOG_UNIT(kind, Record, Load, Run) {kind, LoadUnit<Record, Load>, RunUnit<Record, Run>}

// By the event kinds of the filter table (filters/filter_commands.cpp).
const TDialogUnit kDialogUnits[] = {
    KP_DIALOG_UNIT(62, SFltContrast, LoadLastBrightnessContrast4, RunDialogBrightnessContrast4),
    KP_DIALOG_UNIT(24, SFltGamma, LoadLastGamma4, RunDialogGamma4),
    KP_DIALOG_UNIT(61, SFltHLS, LoadLastHueSaturation4, RunDialogHueSaturation4),
    KP_DIALOG_UNIT(27, SFltPoster, LoadLastPosterize4, RunDialogPosterize4),
    KP_DIALOG_UNIT(4, SFltBlurMove, LoadLastMotionBlur4, RunDialogMotionBlur4),
    KP_DIALOG_UNIT(67, SFltGauss, LoadLastGaussianBlur4, RunDialogGaussianBlur4),
};

#undef KP_DIALOG_UNIT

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
  static_assert(sizeof(record.Words.Words) >= 16);
  if (repeat) return unit->LoadLast(memory_, record.Words.Words);
  return unit->RunDialog(memory_, record.Words.Words, run, owner_.data());
}

void TDialogFilterUi::ToolColors(uint32_t& primary, uint32_t& secondary) {
  ToolWindow().ToolColors(primary, secondary);
}

}  // namespace kp
