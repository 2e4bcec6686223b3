/*
 * Supplies default pen settings and carries them between a record and a settings store. The record
 * should hold usable values, such as those from DefaultPenSetting, before ReadPenSetting is
 * called, because a read that stops early leaves the remaining fields as they came in.
 * PenSettingKey builds the section name that reading and writing take. Both use the same value
 * names, so these have to be changed together.
 */
#include "paint/pen_setting.h"

#include <cfloat>
#include <cmath>
#include <exception>

#include "paint/stroke.h"
#include "raster/host.h"

namespace kp {

namespace {

struct TPenDefaults {
  float Min, Width, Effect, Env, Speed, Opaque, PenSpacing;
  uint8_t IfSize, IfTransparency, IfEdge;
};

// By pen kind; kind 4 (the second blur) has no row of its own.
constexpr TPenDefaults kDefaults[kPenKindCount] = {
    {0.75f, 1, 0, 0, 0, 1, 0.5f, 1, 1, 0},        // pen
    {0.333f, 16, 65, 40, 30, 1, 0.5f, 1, 1, 0},   // watercolour
    {1, 12, 10, 0, 0, 1, 0.5f, 0, 0, 0},          // blur
    {1, 12, 0, 0, 0, 1, 0.5f, 0, 1, 1},           // eraser
    {},                                           // second blur: none
    {0.6f, 30, 0, 0, 0, 0.1f, 0.15f, 1, 1, 0},    // airbrush
    {0.6f, 15, 0, 0, 0, 0.6f, 0.04f, 0, 1, 0},    // finger
    {0.6f, 25, 50, 0, 0, 0.2f, 0.15f, 1, 1, 0},   // darken
    {0.6f, 25, 50, 0, 0, 0.2f, 0.15f, 1, 1, 0},   // lighten
};

// A float value of the store: missing, of another type, not finite or
// beyond a float all count as missing.
bool ReadFloat(ISettings& settings, std::string_view section, const char* name, float& value) {
  double v;
  if (!settings.ReadDouble(section, name, v)) return false;
  // The range is tested before the cast, because converting a double beyond the float range is
  // undefined. A stored 1e39 is refused and value keeps what it had.
  if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  value = static_cast<float>(v);
  return true;
}

bool ReadFlag(ISettings& settings, std::string_view section, const char* name, uint8_t& value) {
  int32_t v;
  if (!settings.ReadInt(section, name, v)) return false;
  // Any nonzero number counts as set, so a stored 5 or −1 reads as 1.
  value = v != 0 ? 1 : 0;
  return true;
}

}  // namespace

// The number follows the kind's name without a separator. For a kind without a name, section is
// left untouched.
bool PenSettingKey(int32_t penKind, int32_t number, std::string& section) {
  const char* name = PenKindName(penKind);
  if (!name) return false;
  section = std::string("penSetting\\") + name + std::to_string(number);
  return true;
}

// General values go in first, so the record is complete even when false is returned. Gamma,
// AirMap, UseTone and UseGradation keep these values for every kind, as the table has no columns
// for them.
bool DefaultPenSetting(TPenSettingR& record, int32_t penKind) {
  record.Min = 1;
  record.Width = 1;
  record.Gamma = 1;
  record.Effect = record.Env = record.Speed = 0;
  record.IfSize = record.IfTransparency = record.IfEdge = 0;
  record.UseTone = record.UseGradation = 0;
  record.Opaque = 1;
  record.PenSpacing = 0.5f;
  record.AirMap = 3;
  // Only the low seven bits choose the row: 0x85 gives kind 5, with width 30 and opacity 0.1.
  const int32_t kind = penKind & 0x7F;
  // The second blur's row is all zeros; taking it would give a pen of width 0 and opacity 0.
  if (kind >= kPenKindCount || kind == kPenBlur2) return false;
  const TPenDefaults& d = kDefaults[kind];
  record.Min = d.Min;
  record.Width = d.Width;
  record.Effect = d.Effect;
  record.Env = d.Env;
  record.Speed = d.Speed;
  record.Opaque = d.Opaque;
  record.PenSpacing = d.PenSpacing;
  record.IfSize = d.IfSize;
  record.IfTransparency = d.IfTransparency;
  record.IfEdge = d.IfEdge;
  return true;
}

bool ReadPenSetting(ISettings& settings, std::string_view section, TPenSettingR& record) {
  // Each group is read into a copy and taken only when complete.
  TPenSettingR r = record;
  // A failing read ends the chain. With MIN and WIDTH present but GAMMA missing, the two values
  // read stay in r and the record is unchanged.
  if (!ReadFloat(settings, section, "MIN", r.Min) || !ReadFloat(settings, section, "WIDTH", r.Width) ||
      !ReadFloat(settings, section, "GAMMA", r.Gamma))
    return false;
  record = r;
  if (!ReadFloat(settings, section, "EFFECT", r.Effect) || !ReadFloat(settings, section, "ENV", r.Env) ||
      !ReadFloat(settings, section, "SPEED", r.Speed))
    return false;
  // From here a failure keeps the groups already taken. False therefore means that the section was
  // incomplete, not that the record is unchanged.
  record = r;
  if (!ReadFlag(settings, section, "ifSIZE", r.IfSize) ||
      !ReadFlag(settings, section, "ifTRANSPARENCY", r.IfTransparency) ||
      !ReadFlag(settings, section, "ifEDGE", r.IfEdge))
    return false;
  record = r;
  // This flag is a group of its own, so it is kept even when one of the values after it is
  // missing.
  if (!ReadFlag(settings, section, "useTone", r.UseTone)) return false;
  record = r;
  if (!ReadFlag(settings, section, "useGradation", r.UseGradation) ||
      !ReadFloat(settings, section, "opaque", r.Opaque) ||
      !ReadFloat(settings, section, "penSpacing", r.PenSpacing) ||
      !settings.ReadInt(section, "airMap", r.AirMap))
    return false;
  record = r;
  return true;
}

bool WritePenSetting(ISettings& settings, std::string_view section, const TPenSettingR& record) {
  // Nothing here takes back values written before an exception, so false can leave a section
  // partly updated.
  try {
    settings.WriteDouble(section, "MIN", record.Min);
    settings.WriteDouble(section, "WIDTH", record.Width);
    settings.WriteDouble(section, "GAMMA", record.Gamma);
    settings.WriteDouble(section, "EFFECT", record.Effect);
    settings.WriteDouble(section, "ENV", record.Env);
    settings.WriteDouble(section, "SPEED", record.Speed);
    // The comparison stores flags as 0 or 1, whatever nonzero value the record holds.
    settings.WriteInt(section, "ifSIZE", record.IfSize != 0);
    settings.WriteInt(section, "ifTRANSPARENCY", record.IfTransparency != 0);
    settings.WriteInt(section, "ifEDGE", record.IfEdge != 0);
    settings.WriteInt(section, "useTone", record.UseTone != 0);
    settings.WriteInt(section, "useGradation", record.UseGradation != 0);
    settings.WriteDouble(section, "opaque", record.Opaque);
    settings.WriteDouble(section, "penSpacing", record.PenSpacing);
    settings.WriteInt(section, "airMap", record.AirMap);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace kp
