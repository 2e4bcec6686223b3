// What the preset lists and their popup need of the windows above them:
// the tool window's operations on its preset sets and the hints of its
// gradation panel, and the preset editors. The tool window and the editor
// dialogs install their implementations; until then every call answers
// quietly (false, an empty text), so the lists run without them (tests
// install fakes).
#pragma once

#include <cstdint>
#include <string>

namespace kp {

// The five preset kinds.
enum class TPresetKind : uint8_t { Brush, Nib, Swatch, Gradation, Tone };

// The tool window's set operations, one set per kind.
class IPresetSetOps {
 public:
  virtual ~IPresetSetOps() = default;
  // Reloads the set from a file (appending or replacing).
  virtual bool LoadSet(TPresetKind kind, const std::string& path, bool append) { return false; }
  // Opens a set with the file dialog (appending or replacing).
  virtual bool OpenSet(TPresetKind kind, bool append) { return false; }
  // Saves the set with the file dialog.
  virtual bool SaveSet(TPresetKind kind) { return false; }
  // The file of the set; empty without one.
  virtual std::string SetFileName(TPresetKind kind) { return {}; }
  // Whether that file exists.
  virtual bool FileExists(const std::string& path) { return false; }
  // The hint of a control of the gradation panel (TGradientPanelControl).
  virtual std::string GradationPanelHint(int32_t control) { return {}; }
};

// The controls of the gradation panel whose hints the gradation popup
// copies.
enum TGradientPanelControl : int32_t {
  gpcLinear, gpcRadial, gpcCircular, gpcReturn, gpcRepeatLabel, gpcRepeatCount, gpcInfinity, gpcRemind
};

// The preset editors, each modal on the current item of its set; true on
// OK. PickColor is the colour picker dialog the swatch list uses: colour
// holds the colour to start from (0x00RRGGBB) and takes the chosen one.
class IPresetEditors {
 public:
  virtual ~IPresetEditors() = default;
  virtual bool RunBrushEditor() { return false; }
  virtual bool RunNibEditor() { return false; }
  virtual bool RunGradationEditor() { return false; }
  virtual bool RunToneEditor() { return false; }
  virtual bool PickColor(uint32_t& colour) { return false; }
  // An editor wrote an item into its set (Apply): what shows the set
  // outside the editor shows it again now, not only when the editor closes.
  virtual void ItemApplied(TPresetKind kind) {}
};

// The installed implementations (quiet ones until something is
// installed); installing null restores the quiet one.
IPresetSetOps& PresetSetOps();
IPresetEditors& PresetEditors();
void InstallPresetSetOps(IPresetSetOps* ops);
void InstallPresetEditors(IPresetEditors* editors);

// Installs both for a scope (tests); the previous ones return afterwards.
class ScopedPresetServices {
 public:
  ScopedPresetServices(IPresetSetOps* ops, IPresetEditors* editors);
  ~ScopedPresetServices();
  ScopedPresetServices(const ScopedPresetServices&) = delete;
  ScopedPresetServices& operator=(const ScopedPresetServices&) = delete;

 private:
  IPresetSetOps* ops_;
  IPresetEditors* editors_;
};

}  // namespace kp
