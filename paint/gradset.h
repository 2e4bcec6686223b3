// The gradation set (CGradMngr): the named gradations the gradation tool
// and the gradation brushes take their colours from, with a current
// gradation and a working copy of it (what documents render from), the
// default drawing attributes that gradations without their own follow, a
// modified flag, a file name and a change handler.
//
// A set may hold a built-in two-colour entry at index 0 (TextId::TwoColorEntryName,
// main colour to white): it is never written to a file, and while it is
// there its attributes are the set's defaults.
//
// The gradation set file (.kgs), little-endian: a 32-byte header chunk
//
//    0  "GRST"             4  24
//    8  version 2 (u16)   10  gradations written (u16)
//   12  flags (u32): bit 0 the two-colour entry is current
//   16  current index without the two-colour entry (u16)
//   18  index of the two-colour entry, 0xFFFF when none (u16)   20  zeros
//
// then one chunk per gradation: a 36-byte head
//
//    0  "KGRD"             4  size: 28 + name padded to 4 + 24 × stops
//    8  flags (u16): bit 0 OwnAttr       10  version 1 (u16)
//   12  Shape, ColorMap, RepeatMode, RepeatCount (u16 each)   20  zeros
//   30  stops (u16)       32  stop size 24 (u16)             34  name length (u16)
//
// the name in the build's code page, zeros to a multiple of 4, and the
// 24-byte stops. A reader takes the stops from the chunk's size (the count
// field is not trusted), keeps the active ones only and lays them out anew.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paint/gradation.h"
#include "raster/bytestream.h"

namespace kp {

class CGradMngr {
 public:
  using ChangeHandler = std::function<void(CGradMngr&)>;

  // An empty set, with the two-colour entry when asked; the default
  // attributes from the settings (gradType, gradMap, gradRep, gradRepCnt).
  explicit CGradMngr(bool withTwoColorEntry = false);
  // Drops the handler, then frees everything.
  ~CGradMngr();
  CGradMngr(const CGradMngr&) = delete;
  CGradMngr& operator=(const CGradMngr&) = delete;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool IsValidIndex(int32_t i) const { return i >= 0 && i < Count(); }
  CGradObj* GetItem(int32_t i) const { return IsValidIndex(i) ? items_[i].get() : nullptr; }

  // With false the two-colour entry goes; with true and none, it is
  // inserted at index 0. True.
  bool EnsureTwoColorEntry(bool present);
  bool HasTwoColorEntry() const { return IsValidIndex(twoColorIndex_); }
  bool IsTwoColorEntry(int32_t i) const { return HasTwoColorEntry() && i == twoColorIndex_; }
  bool IsCurrentTwoColor() const { return IsTwoColorEntry(currentIndex_); }
  CGradObj* GetTwoColorEntry() const { return GetItem(twoColorIndex_); }
  int32_t TwoColorIndex() const { return twoColorIndex_; }

  int32_t CurrentIndex() const { return currentIndex_; }
  CGradObj* Current() const { return GetItem(currentIndex_); }
  // On an empty set nothing is current, the working copy goes and −1 is
  // returned; otherwise the index is clamped, that gradation becomes
  // current, the working copy is rebuilt and the change notified.
  int32_t SetCurrentIndex(int32_t index);
  // The working copy, made on first use, assigned from the current
  // gradation.
  CGradObj* GetWorkingCopy();
  CGradObj* WorkingCopy() const { return working_.get(); }
  void FreeWorkingCopy() { working_.reset(); }
  // The working copy takes the attributes (and a new id when asked, so that
  // views see the change); false without a working copy.
  bool SetWorkingAttr(const TGradAttr& attributes, bool renewId);

  // Appends; marks the set modified. −1 for a null gradation.
  int32_t Add(std::unique_ptr<CGradObj> gradation);
  // Inserts before the index (appends at Count); the current gradation and
  // the two-colour entry keep their items; marks the set modified. −1 for a
  // null gradation or an index outside 0..Count.
  int32_t Insert(int32_t index, std::unique_ptr<CGradObj> gradation);
  // An unnamed gradation from the main colour (stop source 0) to the sub
  // colour (source 1), colours 0x..BBGGRR.
  int32_t AddTwoColorGradation(uint32_t mainColour, uint32_t subColour);
  // Frees the gradation, marks the set modified; the current gradation
  // stays current (deleting it makes the one that took its place current,
  // the new last one when it was last).
  bool Delete(int32_t index);
  // Frees every gradation (the two-colour entry too), indexes −1; returns
  // the former count. No notification.
  int32_t DeleteItems();
  // DeleteItems and FreeWorkingCopy.
  int32_t Clear();

  // The two-colour entry's attributes when there is one, else the set's.
  void GetDefaultAttr(TGradAttr& attributes) const;
  // Without a two-colour entry the attributes become the set's defaults;
  // every gradation without attributes of its own takes them; the defaults
  // go to the settings.
  void SetDefaultAttr(const TGradAttr& attributes);
  // Stops following the main or sub colour take it, in every gradation;
  // then the working copy is rebuilt. False on an empty set.
  bool ApplyColors(uint32_t mainColour, uint32_t subColour);

  // The four built-in gradations; AddBuiltIns also makes gradation 0
  // current when nothing valid is.
  bool CreateBuiltIns();
  void AddBuiltIns();

  bool Modified() const { return modified_; }
  // Sets the flag and always notifies.
  void SetModified(bool modified);
  const std::string& FileName() const { return fileName_; }
  // Notifies when the name differs.
  void SetFileName(std::string_view name);
  void SetChangeHandler(ChangeHandler handler) { handler_ = std::move(handler); }
  void NotifyChange();

  // ---- files ----
  // LoadGradSetFile; a failure is warned about. True on success.
  bool LoadFromFile(const std::string& path, bool append);
  // The open dialog (file kind 6), then LoadFromFile; false when cancelled.
  bool OpenWithDialog(bool append);
  // The save dialog (file kind 14), then SaveGradSetFile; a failure is
  // warned about. True on success.
  bool SaveWithDialog();
  // Loads the default file (settings gradFile2 and gradPath2, then
  // "default.kgs" in that folder, then in the installed preset folder);
  // with none or a failed load the built-ins when asked, and the settings'
  // file and the set's name are cleared. True when loaded or built.
  bool LoadDefault(bool useBuiltIns);

 private:
  void SaveDefaultsToSettings() const;

  std::vector<std::unique_ptr<CGradObj>> items_;
  int32_t twoColorIndex_ = -1;
  int32_t currentIndex_ = -1;
  std::unique_ptr<CGradObj> working_;
  TGradAttr defaults_;
  bool modified_ = false;
  std::string fileName_;
  ChangeHandler handler_;
};

// Writes the set to the file (a new version, put in place only when all
// was written). 37 when there is nothing but the two-colour entry, 8 when
// the set holds more gradations than the header can count or a write comes
// up short, 5 when the file cannot be made, 20 for a gradation whose stops
// are not all active and laid out. On success the set takes the path as its
// name and is not modified; otherwise the old file, the name and the flag
// stay as they were.
uint8_t SaveGradSetFile(const std::string& path, CGradMngr& set);
// Reads a set file into the set, replacing it (append false: only when at
// least one gradation loaded) or appending. Header errors leave the set
// alone. Fewer gradations than announced are warned about.
uint8_t LoadGradSetFile(const std::string& path, CGradMngr& set, bool append);

// One "KGRD" chunk at the stream's position into the stops (reset first)
// and the attributes; the name goes to the stops. On return the stream
// stands after the chunk when its size was readable. 9 short, 10 a chunk
// larger than the stream, 11 a name larger than the chunk, 12 a newer
// version, 16 another tag, 48 a stop that cannot be stored, 20 fewer than
// 2 active stops or stops that cannot be laid out.
uint8_t ReadGradation(TStream& stream, CColorSlotGroup& stops, TGradAttr& attributes);
// One "KGRD" chunk of the stops (all active and laid out, else 20) and the
// attributes; 8 on a short write, in which case the stream is cut back to
// where the chunk began.
uint8_t WriteGradationSafe(TStream& stream, const CColorSlotGroup& stops,
                           const TGradAttr& attributes);

}  // namespace kp
