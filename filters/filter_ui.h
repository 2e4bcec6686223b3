// What the filter commands need of the filter dialogs and the tool window.
//
// The dialogs live above the engine; the application installs its
// implementation (InstallFilterUi), tests a fake. The default has no
// dialogs: a filter that needs its parameters from one ends with false.
#pragma once

#include <cstdint>

#include "filters/params.h"

namespace kp {

class CFlt4Core;

// The parameter record of one filter command, of whichever form its size
// asks: the plain bytes (0..24), the gradient map, the extended record or
// the floor.
struct TFilterRecord {
  SFltRecord24 Words;  // the first size bytes are the record
  SFltGradMap GradMap;
  SFltParamArray Ext;
  SFltFloor Floor;

  // The record a routine of this size receives.
  const void* ForSize(int32_t size) const;
};

class IFilterUi {
 public:
  virtual ~IFilterUi() = default;
  // The parameters of the filter of this kind into record: with repeat the
  // dialog unit's last confirmed values, without showing anything; else its
  // dialog, which may preview on the canvas through the run object and ends
  // its preview (EndPreview) before it returns. False: cancelled, or no
  // dialog.
  virtual bool ObtainParams(uint8_t kind, CFlt4Core& run, bool repeat, TFilterRecord& record) {
    return false;
  }
  // The tool window's first and second colours, 0xAARRGGBB with alpha 255.
  virtual void ToolColors(uint32_t& primary, uint32_t& secondary) {
    primary = 0xFF000000u;
    secondary = 0xFFFFFFFFu;
  }
};

// The installed implementation, never null (the default without one).
IFilterUi& FilterUi();
// Installs one (nullptr: the default again) and returns the previous one.
IFilterUi* InstallFilterUi(IFilterUi* ui);

}  // namespace kp
