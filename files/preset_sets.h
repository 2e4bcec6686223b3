// The file operations of the brush, nib and tone sets, which read and write
// pictures through the image chunks of this floor: load (warning on
// failure), the open and save dialogs, and the default file a set loads at
// start (the settings' file, "default.*" in the settings' folder, then the
// installed preset folder). The gradation and swatch sets carry the same
// operations themselves (paint/gradset.h, paint/swatch.h).
#pragma once

#include <string>

namespace kp {

class CPenMethodMngr;
class CPenShapeMngr;
class CToneMngr;

// ---- the brush set (settings brushFile, penPath; "default.pmt") ----
// LoadPenMethodFile with a warning on a non-zero code; then the set is
// completed with the default brush of every kind it lacks. True when the
// set was complete without them.
bool LoadFromFile(CPenMethodMngr& set, const std::string& path, bool append);
bool OpenWithDialog(CPenMethodMngr& set, bool append);
// SavePenMethodFile with a warning on a non-zero code.
bool SaveToFile(CPenMethodMngr& set, const std::string& path);
bool SaveWithDialog(CPenMethodMngr& set);
// With no usable default file: the missing default brushes when asked, and
// the settings' file and the set's name cleared.
bool LoadDefault(CPenMethodMngr& set, bool useBuiltIn);

// ---- the nib set (settings nibFile, penPath; "default.psh") ----
bool LoadFromFile(CPenShapeMngr& set, const std::string& path, bool append);
bool OpenWithDialog(CPenShapeMngr& set, bool append);
bool SaveToFile(CPenShapeMngr& set, const std::string& path);
bool SaveWithDialog(CPenShapeMngr& set);
bool LoadDefault(CPenShapeMngr& set, bool useBuiltIn);

// ---- the tone set (settings toneFile, tonePath; "default.kts") ----
bool LoadFromFile(CToneMngr& set, const std::string& path, bool append);
bool OpenWithDialog(CToneMngr& set, bool append);
bool SaveWithDialog(CToneMngr& set);
bool LoadDefault(CToneMngr& set, bool useBuiltIns);

}  // namespace kp
