// The tool window's services over its five preset sets: thin wrappers of
// the sets' own file operations, the step that follows a load, the save
// query of a modified set and the query at exit.
#include "app/draw_window.h"
#include "app/tool_form.h"
#include "files/brush_set_file.h"
#include "files/chunk_io.h"
#include "files/nib_set_file.h"
#include "files/preset_sets.h"
#include "files/tone_set_file.h"
#include "paint/gradset.h"
#include "paint/nibset.h"
#include "paint/penmethod.h"
#include "paint/preset_file.h"
#include "paint/swatch.h"
#include "paint/toneset.h"
#include "raster/app_profile.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

namespace {

// The set operations the preset lists and popups reach, by kind.
class TToolSetOps final : public IPresetSetOps {
 public:
  // The form keeps this object in its own setOps_, so the reference held here points back at the
  // object's owner.
  explicit TToolSetOps(TToolForm& form) : form_(form) {}

  // Goes through the form's own load methods, not straight to the sets, so a load started from a
  // list or popup also runs AfterSetLoaded.
  bool LoadSet(TPresetKind kind, const std::string& path, bool append) override {
    switch (kind) {
      case TPresetKind::Brush: return form_.LoadBrushSetFile(path, append);
      case TPresetKind::Nib: return form_.LoadNibSetFile(path, append);
      case TPresetKind::Swatch: return form_.LoadSwatchesFile(path, append);
      case TPresetKind::Gradation: return form_.LoadGradationSetFile(path, append);
      case TPresetKind::Tone: return form_.LoadToneSetFile(path, append);
    }
    // Reached only by a value that matches no enumerator above; it then reports failure as a
    // refused load does.
    return false;
  }
  bool OpenSet(TPresetKind kind, bool append) override {
    switch (kind) {
      case TPresetKind::Brush: return form_.OpenBrushSetFile(append);
      case TPresetKind::Nib: return form_.OpenNibSetFile(append);
      case TPresetKind::Swatch: return form_.OpenSwatchesFile(append);
      case TPresetKind::Gradation: return form_.OpenGradationSetFile(append);
      case TPresetKind::Tone: return form_.OpenToneSetFile(append);
    }
    return false;
  }
  // Each kind goes to its save method with a dialog; the set's present file name is not written to
  // silently from here.
  bool SaveSet(TPresetKind kind) override {
    switch (kind) {
      case TPresetKind::Brush: return form_.SaveBrushSetAs();
      case TPresetKind::Nib: return form_.SaveNibSetAs();
      case TPresetKind::Swatch: return form_.SaveSwatchesAs();
      case TPresetKind::Gradation: return form_.SaveGradationSetAs();
      case TPresetKind::Tone: return form_.SaveToneSetAs();
    }
    return false;
  }
  std::string SetFileName(TPresetKind kind) override {
    switch (kind) {
      case TPresetKind::Brush: return form_.BrushSetFileName();
      case TPresetKind::Nib: return form_.NibSetFileName();
      case TPresetKind::Swatch: return form_.SwatchesFileName();
      case TPresetKind::Gradation: return form_.GradationSetFileName();
      case TPresetKind::Tone: return form_.ToneSetFileName();
    }
    return {};
  }
  // The kp:: is needed: inside this class the plain name finds this very method, which would then
  // call itself without end.
  bool FileExists(const std::string& path) override { return !path.empty() && kp::FileExists(path); }

 private:
  TToolForm& form_;
};

// Turns a writer's result code into the bool that the save methods return. Any code but kPresetOk
// first shows a warning built from the set's word and the code, so callers need not report the
// failure again.
bool Saved(uint8_t code, TextId word) {
  if (code != kPresetOk) ShowWarning(PresetSaveFailedText(Text(word), code));
  return code == kPresetOk;
}

// An empty path, as a missing set gives, counts as no file and is not looked up.
bool Exists(const std::string& path) { return !path.empty() && FileExists(path); }

}  // namespace

void TToolForm::InstallSetOps(bool install) {
  if (install) {
    setOps_ = std::make_unique<TToolSetOps>(*this);
    InstallPresetSetOps(setOps_.get());
  } else if (setOps_ && &PresetSetOps() == setOps_.get()) {
    // Withdraws the operations only while this form's are the installed ones; if others have been
    // installed since, those stay in place.
    InstallPresetSetOps(nullptr);
  }
}

// The common last step of the load and open methods, run only after they succeed. The current
// index is set first, then the list views are told, then the outside callback, so both already
// find the new selection.
void TToolForm::AfterSetLoaded(TPresetKind kind, bool append) {
  switch (kind) {
    case TPresetKind::Gradation:
      if (!append) {
        // A replaced set starts at its first gradation, and the tool parameters are applied after
        // that choice. An append skips both, so the current gradation and the parameters stay as
        // they were.
        gradations_->SetCurrentIndex(0);
        ApplyToolParams();
      }
      break;
    // Tones return to index 0 after an append too, unlike gradations.
    case TPresetKind::Tone: tones_->SetCurrentIndex(0); break;
    default: break;
  }
  ListViewsSetLoaded(kind, append);
  // The callback is optional and runs last, when the form's own lists have been told.
  if (presetSetLoaded) presetSetLoaded(kind, append);
}

// ---- load a file ---------------------------------------------------------------------------

bool TToolForm::LoadBrushSetFile(const std::string& file, bool append) {
  // On failure the method leaves before AfterSetLoaded, so neither the lists nor the callback hear
  // of a load that did not happen. The other load and open methods keep the same rule.
  if (!LoadFromFile(*brushSet_, file, append)) return false;
  AfterSetLoaded(TPresetKind::Brush, append);
  return true;
}

bool TToolForm::LoadNibSetFile(const std::string& file, bool append) {
  if (!LoadFromFile(*nibSet_, file, append)) return false;
  AfterSetLoaded(TPresetKind::Nib, append);
  return true;
}

bool TToolForm::LoadSwatchesFile(const std::string& file, bool append) {
  // Swatches and gradations load through their own member functions; brushes, nibs and tones go
  // through free functions that take the set.
  if (!swatches_->LoadFromFile(file, append)) return false;
  AfterSetLoaded(TPresetKind::Swatch, append);
  return true;
}

bool TToolForm::LoadGradationSetFile(const std::string& file, bool append) {
  if (!gradations_->LoadFromFile(file, append)) return false;
  AfterSetLoaded(TPresetKind::Gradation, append);
  return true;
}

bool TToolForm::LoadToneSetFile(const std::string& file, bool append) {
  if (!LoadFromFile(*tones_, file, append)) return false;
  AfterSetLoaded(TPresetKind::Tone, append);
  return true;
}

// ---- open with the dialog ------------------------------------------------------------------

bool TToolForm::OpenBrushSetFile(bool append) {
  if (!OpenWithDialog(*brushSet_, append)) return false;
  AfterSetLoaded(TPresetKind::Brush, append);
  return true;
}

bool TToolForm::OpenNibSetFile(bool append) {
  if (!OpenWithDialog(*nibSet_, append)) return false;
  AfterSetLoaded(TPresetKind::Nib, append);
  return true;
}

bool TToolForm::OpenSwatchesFile(bool append) {
  if (!swatches_->OpenWithDialog(append)) return false;
  AfterSetLoaded(TPresetKind::Swatch, append);
  return true;
}

bool TToolForm::OpenGradationSetFile(bool append) {
  if (!gradations_->OpenWithDialog(append)) return false;
  AfterSetLoaded(TPresetKind::Gradation, append);
  return true;
}

bool TToolForm::OpenToneSetFile(bool append) {
  if (!OpenWithDialog(*tones_, append)) return false;
  AfterSetLoaded(TPresetKind::Tone, append);
  return true;
}

// ---- save ------------------------------------------------------------------------------------

bool TToolForm::SaveBrushSetTo(const std::string& file) { return SaveToFile(*brushSet_, file); }
bool TToolForm::SaveNibSetTo(const std::string& file) { return SaveToFile(*nibSet_, file); }
// The swatch, gradation and tone writers return a code, which Saved turns into a warning and a
// bool.
bool TToolForm::SaveSwatchesTo(const std::string& file) {
  return Saved(SaveSwatchFile(file, *swatches_), TextId::SwatchSetWord);
}
bool TToolForm::SaveGradationSetTo(const std::string& file) {
  return Saved(SaveGradSetFile(file, *gradations_), TextId::GradationSetWord);
}
bool TToolForm::SaveToneSetTo(const std::string& file) {
  return Saved(SaveToneSetFile(file, *tones_), TextId::ToneSetWord);
}

bool TToolForm::SaveBrushSetAs() { return SaveWithDialog(*brushSet_); }
bool TToolForm::SaveNibSetAs() { return SaveWithDialog(*nibSet_); }
bool TToolForm::SaveSwatchesAs() { return swatches_->SaveWithDialog(); }
bool TToolForm::SaveGradationSetAs() { return gradations_->SaveWithDialog(); }
bool TToolForm::SaveToneSetAs() { return SaveWithDialog(*tones_); }

// A set that does not exist yields an empty name, which Exists later treats as no file.
std::string TToolForm::BrushSetFileName() const { return brushSet_ ? brushSet_->FileName() : ""; }
std::string TToolForm::NibSetFileName() const { return nibSet_ ? nibSet_->FileName() : ""; }
std::string TToolForm::SwatchesFileName() const { return swatches_ ? swatches_->FileName() : ""; }
std::string TToolForm::GradationSetFileName() const {
  return gradations_ ? gradations_->FileName() : "";
}
std::string TToolForm::ToneSetFileName() const { return tones_ ? tones_->FileName() : ""; }

// ---- the save query ------------------------------------------------------------------------

bool TToolForm::AskSavePresetSet(int32_t kind, bool overwrite, bool ask) {
  std::string file;
  TextId name;
  switch (kind) {
    case fkBrushSetSave: file = BrushSetFileName(), name = TextId::BrushSetWord; break;
    case fkNibSetSave: file = NibSetFileName(), name = TextId::NibSetWord; break;
    case fkSwatchSave: file = SwatchesFileName(), name = TextId::SwatchSetWord; break;
    case fkGradationSetSave: file = GradationSetFileName(), name = TextId::GradationSetWord; break;
    case fkToneSetSave: file = ToneSetFileName(), name = TextId::ToneSetWord; break;
    // Unknown kinds leave here, before name is read without a value. This is also why the default
    // labels further down can stand for the tone set alone.
    default: return false;
  }
  const auto saveTo = [&](const std::string& path) {
    switch (kind) {
      case fkBrushSetSave: return SaveBrushSetTo(path);
      case fkNibSetSave: return SaveNibSetTo(path);
      case fkSwatchSave: return SaveSwatchesTo(path);
      case fkGradationSetSave: return SaveGradationSetTo(path);
      default: return SaveToneSetTo(path);
    }
  };
  // A set that was never saved (or whose file is gone) is asked about even
  // when overwriting.
  if (overwrite && Exists(file)) return saveTo(file);
  if (overwrite || ask) {
    const int answer = AskYesNoCancel(FormatText(TextId::CloseModifiedQuestion, {Text(name)}));
    if (answer == kResultNo) return true;
    // Anything other than Yes or No counts as cancel and stops the caller.
    if (answer != kResultYes) return false;
  }
  // Yes leads to the save dialog, even when ask is set and the set already has a file.
  switch (kind) {
    case fkBrushSetSave: return SaveBrushSetAs();
    case fkNibSetSave: return SaveNibSetAs();
    case fkSwatchSave: return SaveSwatchesAs();
    case fkGradationSetSave: return SaveGradationSetAs();
    default: return SaveToneSetAs();
  }
}

bool TToolForm::ExitQuery() {
  // Mode 2 quits without looking at the sets and 1 overwrites their files. Any other value asks:
  // 0, for example, gives overwrite false and ask true.
  const int32_t mode = profile_.PresetSaveAsQuit;
  if (mode == 2) return true;
  const bool overwrite = mode == 1, ask = !overwrite;
  // The modified states are all read here, before the first question; a missing set counts as
  // unmodified. The sets are then handled in this order, and a cancel at the third does not undo
  // saves made for the first two.
  const std::pair<bool, int32_t> sets[] = {
      {brushSet_ && brushSet_->Modified(), fkBrushSetSave},
      {nibSet_ && nibSet_->Modified(), fkNibSetSave},
      {swatches_ && swatches_->Modified(), fkSwatchSave},
      {gradations_ && gradations_->Modified(), fkGradationSetSave},
      {tones_ && tones_->Modified(), fkToneSetSave},
  };
  // Cancel, a cancelled save dialog or a failed save keeps the program open:
  // closing anyway would lose the set the user just chose to keep.
  for (const auto& [modified, kind] : sets)
    if (modified && !AskSavePresetSet(kind, overwrite, ask)) return false;
  // Reached when each modified set was saved or declined with No, or when none was modified.
  return true;
}

}  // namespace kp
