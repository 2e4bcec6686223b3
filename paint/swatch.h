// The swatch set (TSwatchMngr): the ordered colour swatches the swatch list
// shows, with the layout the list shows them in (cell size and grid), a
// modified flag, a file name and a change handler. Every insertion and
// deletion marks the set modified and notifies. Its files are those of
// paint/palette_file.h, chosen by extension.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paint/palette_file.h"

namespace kp {

struct TSwatchItem {
  TSwatchColor Color = 0;
  std::string Name;  // "Undefined" for every item the set makes
};

class TSwatchMngr {
 public:
  using ChangeHandler = std::function<void(TSwatchMngr&)>;

  TSwatchMngr() = default;
  // Drops the handler, then frees the items.
  ~TSwatchMngr();
  TSwatchMngr(const TSwatchMngr&) = delete;
  TSwatchMngr& operator=(const TSwatchMngr&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
  TSwatchItem* GetItem(int32_t i) const { return IsValidIndex(i) ? items_[i].get() : nullptr; }

  // An item of the colour named "Undefined", inserted with InsertItem.
  bool AddColor(int32_t index, TSwatchColor colour);
  // A copy of the item before the index when it is valid, else at the end;
  // the set is marked modified in every case. True when the count grew.
  bool InsertItem(int32_t index, const TSwatchItem& item);
  // False for an invalid index; otherwise frees the item and marks the set
  // modified.
  bool DeleteItem(int32_t index);
  // Frees every item without notifying.
  void Clear() { items_.clear(); }

  TSwatchLayout Layout;

  bool Modified() const { return modified_; }
  // Sets the flag and always notifies.
  void SetModified(bool modified);
  const std::string& FileName() const { return fileName_; }
  // Notifies when the name differs.
  void SetFileName(std::string_view name);
  void SetChangeHandler(ChangeHandler handler) { handler_ = std::move(handler); }
  void NotifyChange();

  // 256 colours: blue 0..3 (outermost), green 0..7, red 0..7 (innermost),
  // levels spread over 0..255. True when all were added.
  bool AddDefaultColors();

  // LoadSwatchFile; a failure is warned about. True on success.
  bool LoadFromFile(const std::string& path, bool append);
  // The open dialog (file kind 5), then LoadFromFile; false when cancelled.
  bool OpenWithDialog(bool append);
  // The save dialog (file kind 13), then SaveSwatchFile; a failure is warned
  // about.
  bool SaveWithDialog();
  // Loads the default file (settings palFile and palPath, "default.kpl" in
  // that folder, then in the installed preset folder); with none or a failed
  // load the default colours when asked, and the settings' file and the
  // set's name are cleared. True when loaded or built.
  bool LoadDefault(bool useBuiltIn);

 private:
  std::vector<std::unique_ptr<TSwatchItem>> items_;
  bool modified_ = false;
  std::string fileName_;
  ChangeHandler handler_;
};

// Reads a swatch file of any kind into the set, replacing its colours (only
// when at least one was read) or appending; the file name becomes the path,
// the set is modified after an append only. 4 missing file, 15 no palette
// kind, 37 nothing usable, 48 a colour that could not be added, 3 an
// exception.
uint8_t LoadSwatchFile(const std::string& path, TSwatchMngr& set, bool append);
// Writes the set in the kind of the extension. 15 no palette kind, 37 an
// empty set (no file made), 1 no memory, 64 the file cannot be written (the
// old one stays). On success the set takes the path and is not modified.
uint8_t SaveSwatchFile(const std::string& path, TSwatchMngr& set);

}  // namespace kp
