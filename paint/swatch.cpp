/*
 * Keeps an ordered list of colours and reads and writes it as palette files. Edits go through
 * InsertItem and DeleteItem, which end in SetModified and so call the change handler. The member
 * functions for files and dialogs wrap LoadSwatchFile and SaveSwatchFile and turn their codes into
 * a warning and a bool. On success both of those finish by setting the name and then the modified
 * flag.
 */
#include "paint/swatch.h"

#include <new>

#include "paint/preset_file.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {

TSwatchMngr::~TSwatchMngr() {
  handler_ = nullptr;
  items_.clear();
}

bool TSwatchMngr::AddColor(int32_t index, TSwatchColor colour) {
  return InsertItem(index, TSwatchItem{colour, "Undefined"});
}

bool TSwatchMngr::InsertItem(int32_t index, const TSwatchItem& item) {
  const int32_t before = Count();
  // Items are separate heap objects, so pointers from GetItem survive the list growing or
  // shifting. The handler runs before the count is compared.
  auto copy = std::make_unique<TSwatchItem>(item);
  if (IsValidIndex(index))
    items_.insert(items_.begin() + index, std::move(copy));
  else
    items_.push_back(std::move(copy));
  SetModified(true);
  return Count() > before;
}

bool TSwatchMngr::DeleteItem(int32_t index) {
  if (!IsValidIndex(index)) return false;
  items_.erase(items_.begin() + index);
  SetModified(true);
  return true;
}

void TSwatchMngr::SetModified(bool modified) {
  modified_ = modified;
  NotifyChange();
}

void TSwatchMngr::SetFileName(std::string_view name) {
  if (fileName_ == name) return;
  fileName_ = name;
  NotifyChange();
}

void TSwatchMngr::NotifyChange() {
  if (handler_) handler_(*this);
}

bool TSwatchMngr::AddDefaultColors() {
  // Repeats the three bits to fill eight, so 0 gives 0, 7 gives 255 and 5 gives 160 + 20 + 2 =
  // 182.
  auto level3 = [](uint32_t l) { return (l << 5) | (l << 2) | (l >> 1); };
  for (uint32_t b = 0; b < 4; ++b)
    for (uint32_t g = 0; g < 8; ++g)
      for (uint32_t r = 0; r < 8; ++r)
        if (!AddColor(-1, level3(r) << 16 | level3(g) << 8 | b * 85)) return false;
  return true;
}

bool TSwatchMngr::LoadFromFile(const std::string& path, bool append) {
  const uint8_t code = LoadSwatchFile(path, *this, append);
  if (code != kPresetOk) ShowWarning(PresetLoadFailedText(Text(TextId::SwatchSetWord), code));
  return code == kPresetOk;
}

bool TSwatchMngr::OpenWithDialog(bool append) {
  std::string path;
  if (!RunPresetFileDialog(path, fkSwatchOpen, fileName_, "palPath")) return false;
  return LoadFromFile(path, append);
}

bool TSwatchMngr::SaveWithDialog() {
  std::string path;
  if (!RunPresetFileDialog(path, fkSwatchSave, fileName_, "palPath")) return false;
  const uint8_t code = SaveSwatchFile(path, *this);
  if (code != kPresetOk) ShowWarning(PresetSaveFailedText(Text(TextId::SwatchSetWord), code));
  return code == kPresetOk;
}

bool TSwatchMngr::LoadDefault(bool useBuiltIn) {
  const std::string file = FindDefaultPresetFile("palFile", "palPath", "default.kpl");
  // A file that is found but fails to load has shown its warning before the built-in colours are
  // tried.
  if (!file.empty() && LoadFromFile(file, false)) return true;
  const bool built = useBuiltIn && AddDefaultColors();
  ForgetDefaultPresetFile("palFile");
  SetFileName("");
  return built;
}

uint8_t LoadSwatchFile(const std::string& path, TSwatchMngr& set, bool append) {
  return TryAllocateOr(kPresetException, [&]() -> uint8_t {
    if (!PresetFileExists(path)) return kPresetFileMissing;
    if (GetPaletteKind(path) == kPaletteNone) return kPresetMalformed;
    std::vector<TSwatchColor> entries;
    // The file is read into copies, so one without usable colours leaves the set and its layout as
    // they were.
    TSwatchLayout layout = set.Layout;
    int32_t kind = 0;
    const int32_t n = LoadPaletteFile(path, kind, entries, layout);
    if (n < 1) return kPresetNothing;
    set.Layout = layout;
    if (!append) set.Clear();
    for (int32_t i = 0; i < n; ++i)
      if (!set.AddColor(-1, entries[i])) return kPresetCannotAdd;
    set.SetFileName(path);
    // Comes last because AddColor has set the flag; a load that replaces the colours has to clear
    // it again.
    set.SetModified(append);
    return kPresetOk;
  });
}

uint8_t SaveSwatchFile(const std::string& path, TSwatchMngr& set) {
  const int32_t kind = GetPaletteKind(path);
  if (kind == kPaletteNone) return kPresetMalformed;
  if (set.Count() == 0) return kPresetNothing;
  std::vector<TSwatchColor> entries;
  // Reserving the full count here means the push_back calls below do not reallocate, so running
  // out of memory for the list shows up at this one place.
  if (!TryAllocate([&] { entries.reserve(static_cast<size_t>(set.Count())); }))
    return kPresetOutOfMemory;
  for (int32_t i = 0; i < set.Count(); ++i) entries.push_back(set.GetItem(i)->Color);
  const int32_t n = set.Count();
  bool ok = false;
  switch (kind) {
    case kPaletteKpl: ok = SavePaletteFile(path, entries.data(), n, set.Layout); break;
    case kPalettePcs: ok = SaveColorSetFile(path, entries.data(), n, set.Layout, false); break;
    case kPaletteTxt: ok = SaveColorSetFile(path, entries.data(), n, set.Layout, true); break;
    case kPaletteAco: ok = SaveAcoFile(path, entries.data(), n); break;
    default: break;
  }
  // A failed write returns before the name and the flag change, so the set keeps its earlier
  // state.
  if (!ok) return kPresetSwatchWrite;
  set.SetFileName(path);
  set.SetModified(false);
  return kPresetOk;
}

}  // namespace kp
