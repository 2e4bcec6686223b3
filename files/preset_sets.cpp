/*
 * Joins the brush, nib and tone sets to their file formats, the file dialogs and the settings. The
 * dialog functions obtain a path and pass it on, and the status of a load or save goes through
 * Warned, which shows a failure to the user. LoadDefault tries the default file first and falls
 * back on built-in items when asked.
 */
#include "files/preset_sets.h"

#include "files/brush_set_file.h"
#include "files/nib_set_file.h"
#include "files/tone_set_file.h"
#include "paint/nibset.h"
#include "paint/penmethod.h"
#include "paint/preset_file.h"
#include "paint/toneset.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Turns a status code into a bool. The saving flag chooses the wording only, not the result.
bool Warned(uint8_t code, const char* word, bool saving) {
  if (code != kPresetOk)
    ShowWarning(saving ? PresetSaveFailedText(word, code) : PresetLoadFailedText(word, code));
  return code == kPresetOk;
}

}  // namespace

// ---- brushes ----

bool LoadFromFile(CPenMethodMngr& set, const std::string& path, bool append) {
  // The load's result is dropped on purpose: the set is completed even after a failure, and a set
  // that is already complete gives true although a warning was shown.
  Warned(LoadPenMethodFile(path, set, append), Text(TextId::BrushSetWord), false);
  return set.IsComplete() || set.AddMissingDefaults();
}

bool OpenWithDialog(CPenMethodMngr& set, bool append) {
  std::string path;
  // When the dialog gives no path, the set stays untouched and no warning appears.
  if (!RunPresetFileDialog(path, fkBrushSetOpen, set.FileName(), "penPath")) return false;
  return LoadFromFile(set, path, append);
}

bool SaveToFile(CPenMethodMngr& set, const std::string& path) {
  return Warned(SavePenMethodFile(path, set), Text(TextId::BrushSetWord), true);
}

bool SaveWithDialog(CPenMethodMngr& set) {
  std::string path;
  if (!RunPresetFileDialog(path, fkBrushSetSave, set.FileName(), "penPath")) return false;
  return SaveToFile(set, path);
}

bool LoadDefault(CPenMethodMngr& set, bool useBuiltIn) {
  const std::string file = FindDefaultPresetFile("brushFile", "penPath", "default.pmt");
  // An empty path skips the load and so its warning. Completeness is asked again because it, not
  // the load code, decides whether the file was enough.
  if (!file.empty() && LoadFromFile(set, file, false) && set.IsComplete()) return true;
  // Without useBuiltIn the set is not topped up here. The result is taken first because the
  // setting and the name are cleared whether or not the defaults could be added.
  const bool result = useBuiltIn && set.AddMissingDefaults();
  ForgetDefaultPresetFile("brushFile");
  set.SetFileName("");
  return result;
}

// ---- nibs ----

bool LoadFromFile(CPenShapeMngr& set, const std::string& path, bool append) {
  // Unlike the brushes, nibs are not completed after a load, so the code alone decides.
  return Warned(LoadNibSet(path, set, append), Text(TextId::NibSetWord), false);
}

bool OpenWithDialog(CPenShapeMngr& set, bool append) {
  std::string path;
  // Nib dialogs use the same folder setting as the brush dialogs, penPath.
  if (!RunPresetFileDialog(path, fkNibSetOpen, set.FileName(), "penPath")) return false;
  return LoadFromFile(set, path, append);
}

bool SaveToFile(CPenShapeMngr& set, const std::string& path) {
  return Warned(SaveNibSet(path, set), Text(TextId::NibSetWord), true);
}

bool SaveWithDialog(CPenShapeMngr& set) {
  std::string path;
  if (!RunPresetFileDialog(path, fkNibSetSave, set.FileName(), "penPath")) return false;
  return SaveToFile(set, path);
}

bool LoadDefault(CPenShapeMngr& set, bool useBuiltIn) {
  const std::string file = FindDefaultPresetFile("nibFile", "penPath", "default.psh");
  if (!file.empty() && LoadFromFile(set, file, false)) return true;
  const bool result = useBuiltIn && set.AddBuiltIn();
  ForgetDefaultPresetFile("nibFile");
  set.SetFileName("");
  return result;
}

// ---- tones ----

bool LoadFromFile(CToneMngr& set, const std::string& path, bool append) {
  return Warned(LoadToneSetFile(path, set, append), Text(TextId::ToneSetWord), false);
}

bool OpenWithDialog(CToneMngr& set, bool append) {
  std::string path;
  if (!RunPresetFileDialog(path, fkToneSetOpen, set.FileName(), "tonePath")) return false;
  return LoadFromFile(set, path, append);
}

bool SaveWithDialog(CToneMngr& set) {
  std::string path;
  if (!RunPresetFileDialog(path, fkToneSetSave, set.FileName(), "tonePath")) return false;
  // Calls the file writer directly, since tones have no SaveToFile of their own.
  return Warned(SaveToneSetFile(path, set), Text(TextId::ToneSetWord), true);
}

bool LoadDefault(CToneMngr& set, bool useBuiltIns) {
  const std::string file = FindDefaultPresetFile("toneFile", "tonePath", "default.kts");
  // A file that fails here has already shown its warning before the built-in tones are tried.
  if (!file.empty() && LoadFromFile(set, file, false)) return true;
  bool built = false;
  if (useBuiltIns) {
    set.AddBuiltIns();
    // Success is judged by the set holding at least one tone afterwards.
    built = set.Count() > 0;
  }
  ForgetDefaultPresetFile("toneFile");
  set.SetFileName("");
  return built;
}

}  // namespace kp
