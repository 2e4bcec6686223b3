// What the filter commands need of the filter dialogs and the tool window.
//
// The dialogs live above the engine; the application installs its
// implementation (InstallFilterUi), tests a fake. The default has no
// dialogs: a filter that needs its parameters from one ends with false.
#pragma once

#include <cstdint>
#include <variant>

#include "events/filter_kinds.h"
#include "filters/params.h"
#include "filters/render_params.h"

namespace kp {

class CFlt4Core;

// The record of a filter without parameters.
struct SFltNone {
  static constexpr int32_t kSize = 0;
};

// The parameter record of one filter command, of the type its registration
// names (filters/filter_commands.cpp): the command makes the record of that
// type, the dialog fills it and the routine receives it.
using TFilterParams =
    std::variant<SFltNone, SFltContrast, SFltGamma, SFltHLS, SFltLevels, SFltPoster, SFltThreshold, SFltGauss,
                 SFltBlurMove, SFltBlurZoom, SFltNoise, SFltSharpCustom, SFltHalftone, SFltMosaic, SFltMedian,
                 SFltCloud, SFltPlasma, SFltCloudRock, SFltRotate, SFltScale, SFltDifuse, SFltEmboss, SFltDens2A,
                 SFltTile, SFltPolar, SFltWave, SFltTwirl, SFltGradMap, SFltParamArray, SFltFloor>;

class IFilterUi {
 public:
  virtual ~IFilterUi() = default;
  // The parameters of the filter of this kind into params, which holds the
  // record of the kind's type (its defaults): with repeat the dialog's last
  // confirmed values, without showing anything; else its dialog, which may
  // preview on the canvas through the run object. False: cancelled, no
  // dialog, or a dialog of another record type.
  virtual bool ObtainParams(FilterKind kind, CFlt4Core& run, bool repeat, TFilterParams& params) {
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
