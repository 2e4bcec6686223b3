// The per-pen settings of the legacy tool kinds: one record of fourteen
// values per pen kind and slot, kept in the settings store under
// "penSetting\<pen name><slot>" (for example "penSetting\wc3" for slot 3 of
// the watercolour). The tool window reads them into its tool parameters
// (paint/paint_param.h) and writes them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

class ISettings;

// One slot's values, named after their names in the store.
struct TPenSettingR {
  float Min = 0;            // "MIN": size at zero pressure as a fraction 0..1 of the width
  float Width = 0;          // "WIDTH": radius in px
  float Gamma = 0;          // "GAMMA": pressure gamma
  float Effect = 0;         // "EFFECT"
  float Env = 0;            // "ENV"
  float Speed = 0;          // "SPEED"
  uint8_t IfSize = 0;       // "ifSIZE": pressure changes the size
  uint8_t IfTransparency = 0;  // "ifTRANSPARENCY": pressure changes the opacity
  uint8_t IfEdge = 0;       // "ifEDGE": pressure changes the edge
  uint8_t UseTone = 0;      // "useTone"
  uint8_t UseGradation = 0; // "useGradation"
  float Opaque = 0;         // "opaque": opacity 0..1
  float PenSpacing = 0;     // "penSpacing": dab spacing as a fraction of the width
  int32_t AirMap = 0;       // "airMap": the airbrush's density distribution
};
static_assert(sizeof(TPenSettingR) == 44);

// The settings section of slot number of a pen kind: "penSetting\" + the
// pen kind's name + the number. False (section untouched) for a pen kind
// outside 0..8. The callers use slots 1 to 5.
bool PenSettingKey(int32_t penKind, int32_t number, std::string& section);

// Fills the record with the pen kind's defaults (the kind taken modulo 128)
// and returns true; for pen kind 4 and kinds above 8, which have none, the
// record gets the values common to all kinds and the result is false.
bool DefaultPenSetting(TPenSettingR& record, int32_t penKind);

// Reads the values of the section in five groups, each only when all of its
// values are there: (MIN, WIDTH, GAMMA), (EFFECT, ENV, SPEED), (ifSIZE,
// ifTRANSPARENCY, ifEDGE), (useTone), (useGradation, opaque, penSpacing,
// airMap). Reading stops at the first incomplete group with false; the
// groups read before it stay in the record. The store is the user's file:
// a value of the wrong type, or a number that is not finite or does not fit
// a float, counts as missing.
bool ReadPenSetting(ISettings& settings, std::string_view section, TPenSettingR& record);
// Writes the fourteen values in record order: numbers as doubles, the flags
// as integers 0 or 1, airMap as an integer. False when the store fails.
bool WritePenSetting(ISettings& settings, std::string_view section, const TPenSettingR& record);

}  // namespace kp
