/*
 * Keeps an ordered, owned list of gradations and moves it to and from a chunked file. The current
 * and two-colour entries are tracked by index, so inserting or removing items has to shift those
 * indexes along. Default attributes flow to the gradations without their own, while edits to the
 * working copy stay apart from the item it was assigned from. Loading collects readable chunks in
 * a separate list, then replaces or extends the set, and last applies colours and defaults.
 */
#include "paint/gradset.h"

#include <algorithm>
#include <cstring>

#include "paint/preset_file.h"
#include "raster/codepage.h"
#include "raster/files.h"
#include "raster/host.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

constexpr uint32_t kHeaderBodySize = 24;
constexpr uint16_t kSetVersion = 2;
constexpr uint16_t kGradationVersion = 1;
constexpr uint32_t kGradationHeadBody = 28;  // the head after tag and size
constexpr uint16_t kStopSize = 24;

// Rounds up to a multiple of 4: 5 becomes 8, while 0 and 8 stay as they are.
int32_t Padded4(int64_t n) { return static_cast<int32_t>((n + 3) & ~int64_t{3}); }

// The mask clears the top byte, where AddTwoColorGradation puts the stop source; a stored −1 reads
// as 0xFFFFFF.
uint32_t SettingsColour(std::string_view name, int32_t fallback) {
  return static_cast<uint32_t>(Settings().IntOr("color", name, fallback)) & 0xFFFFFF;
}

bool ReadTagAndSize(TStream& stream, char tag[4], uint32_t& size) {
  return stream.ReadExact(tag, 4) && stream.ReadU32(size);
}

}  // namespace

// ---- the set ------------------------------------------------------------------------

CGradMngr::CGradMngr(bool withTwoColorEntry) {
  // defaults_ has to be ready first because EnsureTwoColorEntry copies it into the new entry. The
  // entry must then exist before SetDefaultAttr, which puts the settings' values there, or into
  // defaults_ when there is no entry.
  InitGradAttr(defaults_);
  EnsureTwoColorEntry(withTwoColorEntry);
  ISettings& s = Settings();
  TGradAttr a;
  InitGradAttr(a);
  a.Shape = static_cast<uint8_t>(s.IntOr("config", "gradType", 0));
  a.ColorMap = static_cast<uint8_t>(s.IntOr("config", "gradMap", 0));
  a.RepeatMode = static_cast<uint8_t>(s.IntOr("config", "gradRep", 0));
  a.RepeatCount = s.IntOr("config", "gradRepCnt", 1);
  SetDefaultAttr(a);
}

CGradMngr::~CGradMngr() {
  handler_ = nullptr;
  Clear();
}

bool CGradMngr::EnsureTwoColorEntry(bool present) {
  if (!present) {
    if (HasTwoColorEntry()) {
      const int32_t at = twoColorIndex_;
      twoColorIndex_ = -1;
      items_.erase(items_.begin() + at);
      // A current item behind the removed one slides down, say from 3 to 2. If the removed item
      // was current, its successor takes over, or the last item when there is none.
      if (currentIndex_ > at) --currentIndex_;
      else if (currentIndex_ == at) currentIndex_ = items_.empty() ? -1 : std::min(at, Count() - 1);
    }
    return true;
  }
  if (HasTwoColorEntry()) return true;
  auto entry = CGradObj::CreateTwoColor(0x00000000u, 0xFFFFFFFFu, Text(TextId::TwoColorEntryName));
  TGradAttr a = defaults_;
  a.OwnAttr = 0;
  entry->SetAttr(a);
  items_.insert(items_.begin(), std::move(entry));
  twoColorIndex_ = 0;
  if (currentIndex_ >= 0) ++currentIndex_;
  return true;
}

int32_t CGradMngr::SetCurrentIndex(int32_t index) {
  if (items_.empty()) {
    currentIndex_ = -1;
    FreeWorkingCopy();
    return -1;
  }
  currentIndex_ = std::clamp(index, 0, Count() - 1);
  // Refreshed before the notification, so a handler that reads WorkingCopy() sees the new
  // gradation.
  GetWorkingCopy();
  NotifyChange();
  return currentIndex_;
}

// With a current gradation, a call overwrites the copy and so discards attributes set through
// SetWorkingAttr; WorkingCopy() reads it without that. With nothing current the copy keeps what it
// held.
CGradObj* CGradMngr::GetWorkingCopy() {
  if (!working_) working_ = std::make_unique<CGradObj>();
  if (const CGradObj* current = Current()) working_->Assign(*current);
  return working_.get();
}

bool CGradMngr::SetWorkingAttr(const TGradAttr& attributes, bool renewId) {
  if (!working_) return false;
  working_->SetAttr(attributes);
  if (renewId) working_->RenewId();
  return true;
}

// The indexes are left alone, so adding to an empty set makes nothing current until
// SetCurrentIndex is called.
int32_t CGradMngr::Add(std::unique_ptr<CGradObj> gradation) {
  if (!gradation) return -1;
  items_.push_back(std::move(gradation));
  SetModified(true);
  return Count() - 1;
}

int32_t CGradMngr::Insert(int32_t index, std::unique_ptr<CGradObj> gradation) {
  if (!gradation || index < 0 || index > Count()) return -1;
  items_.insert(items_.begin() + index, std::move(gradation));
  // An index at or after the insertion point moves with its item: inserting at 0 turns 2 into 3.
  // An index of −1 fails both tests, as index is at least 0 here.
  if (twoColorIndex_ >= index) ++twoColorIndex_;
  if (currentIndex_ >= index) ++currentIndex_;
  SetModified(true);
  return index;
}

int32_t CGradMngr::AddTwoColorGradation(uint32_t mainColour, uint32_t subColour) {
  return Add(CGradObj::CreateTwoColor((mainColour & 0xFFFFFF) | uint32_t{kStopMainColor} << 24,
                                      (subColour & 0xFFFFFF) | uint32_t{kStopSubColor} << 24, ""));
}

bool CGradMngr::Delete(int32_t index) {
  if (!IsValidIndex(index)) return false;
  items_.erase(items_.begin() + index);
  if (twoColorIndex_ == index) twoColorIndex_ = -1;
  else if (twoColorIndex_ > index) --twoColorIndex_;
  // With four items and 3 current, deleting item 1 gives 2, the same gradation. Deleting item 3
  // leaves 3 here, and the next line lowers it to 2; deleting the sole item ends at −1.
  if (currentIndex_ > index) --currentIndex_;
  if (currentIndex_ >= Count()) currentIndex_ = Count() - 1;
  SetModified(true);
  return true;
}

int32_t CGradMngr::DeleteItems() {
  const int32_t n = Count();
  items_.clear();
  twoColorIndex_ = -1;
  currentIndex_ = -1;
  return n;
}

int32_t CGradMngr::Clear() {
  const int32_t n = DeleteItems();
  FreeWorkingCopy();
  return n;
}

void CGradMngr::GetDefaultAttr(TGradAttr& attributes) const {
  attributes = HasTwoColorEntry() ? GetTwoColorEntry()->Attr() : defaults_;
}

void CGradMngr::SetDefaultAttr(const TGradAttr& attributes) {
  TGradAttr a = attributes;
  a.OwnAttr = 0;
  if (a.RepeatCount <= 0) a.RepeatCount = 1;
  // With a two-colour entry defaults_ stays untouched: the entry is created with OwnAttr 0, so the
  // loop below updates it and GetDefaultAttr reads the values back from there.
  if (!HasTwoColorEntry()) defaults_ = a;
  for (auto& g : items_)
    if (g->Attr().OwnAttr == 0) g->SetAttr(a);
  SaveDefaultsToSettings();
}

void CGradMngr::SaveDefaultsToSettings() const {
  TGradAttr a;
  GetDefaultAttr(a);
  ISettings& s = Settings();
  s.WriteInt("config", "gradType", a.Shape);
  s.WriteInt("config", "gradMap", a.ColorMap);
  s.WriteInt("config", "gradRep", a.RepeatMode);
  s.WriteInt("config", "gradRepCnt", a.RepeatCount);
}

bool CGradMngr::ApplyColors(uint32_t mainColour, uint32_t subColour) {
  if (items_.empty()) return false;
  for (auto& g : items_) g->Stops().ApplyColors(mainColour, subColour);
  // The items' stops were changed in place, so the working copy must be assigned again to show the
  // new colours.
  GetWorkingCopy();
  return true;
}

bool CGradMngr::CreateBuiltIns() {
  for (int32_t n = 1; n <= 4; ++n)
    if (Add(CreateBuiltInGradation(n)) < 0) return false;
  return true;
}

void CGradMngr::AddBuiltIns() {
  CreateBuiltIns();
  if (!IsValidIndex(currentIndex_)) SetCurrentIndex(0);
}

void CGradMngr::SetModified(bool modified) {
  modified_ = modified;
  NotifyChange();
}

void CGradMngr::SetFileName(std::string_view name) {
  if (fileName_ == name) return;
  fileName_ = name;
  NotifyChange();
}

void CGradMngr::NotifyChange() {
  if (handler_) handler_(*this);
}

bool CGradMngr::LoadFromFile(const std::string& path, bool append) {
  const uint8_t code = LoadGradSetFile(path, *this, append);
  if (code != kPresetOk) ShowWarning(PresetLoadFailedText(Text(TextId::GradationSetWord), code));
  return code == kPresetOk;
}

bool CGradMngr::OpenWithDialog(bool append) {
  std::string path;
  if (!RunPresetFileDialog(path, fkGradationSetOpen, fileName_, "gradPath2")) return false;
  return LoadFromFile(path, append);
}

bool CGradMngr::SaveWithDialog() {
  std::string path;
  if (!RunPresetFileDialog(path, fkGradationSetSave, fileName_, "gradPath2")) return false;
  const uint8_t code = SaveGradSetFile(path, *this);
  if (code != kPresetOk) ShowWarning(PresetSaveFailedText(Text(TextId::GradationSetWord), code));
  return code == kPresetOk;
}

bool CGradMngr::LoadDefault(bool useBuiltIns) {
  const std::string file = FindDefaultPresetFile("gradFile2", "gradPath2", "default.kgs");
  // A failed load has already shown its warning and left the set as it was, so the built-ins are
  // appended to whatever the set holds.
  if (!file.empty() && LoadFromFile(file, false)) return true;
  bool built = false;
  if (useBuiltIns) {
    AddBuiltIns();
    built = Count() > 0;
  }
  ForgetDefaultPresetFile("gradFile2");
  SetFileName("");
  return built;
}

// ---- one gradation chunk ----------------------------------------------------------------

uint8_t ReadGradation(TStream& stream, CColorSlotGroup& stops, TGradAttr& attributes) {
  stops.Reset(0);
  stops.SetName("");
  const int64_t start = stream.Position();
  char tag[4];
  uint32_t size = 0;
  if (!ReadTagAndSize(stream, tag, size)) return kPresetShortRead;
  if (std::memcmp(tag, "KGRD", 4) != 0) return kPresetWrongMagic;
  // After this check the chunk's end lies within the stream, and the lengths inside need testing
  // against size alone.
  if (size > static_cast<uint64_t>(stream.Remaining())) return kPresetChunkTooLarge;
  const int64_t end = start + 8 + size;
  // The body is parsed in a lambda so that each return inside it still reaches the SetPosition
  // below; a refused chunk is stepped over like a good one.
  const uint8_t code = [&]() -> uint8_t {
    if (size < kGradationHeadBody) return kPresetRecordTooLarge;
    uint8_t head[kGradationHeadBody];
    if (!stream.ReadExact(head, sizeof head)) return kPresetShortRead;
    // Takes offsets counted from the start of the chunk, as the writer does. Tag and size are not
    // in head, so 34 reads from head[26].
    auto u16 = [&](int at) {
      uint16_t v;
      std::memcpy(&v, head + (at - 8), 2);
      return v;
    };
    if (u16(10) > kGradationVersion) return kPresetNewerVersion;
    TGradAttr a;
    InitGradAttr(a);
    a.OwnAttr = u16(8) & 1;
    // Out-of-range kinds are kept within a byte; rendering refuses them.
    a.Shape = static_cast<uint8_t>(std::min<uint16_t>(u16(12), 3));
    // The limit is applied before the narrowing: 256 cast straight to a byte would become 0, while
    // here it becomes 2.
    a.ColorMap = static_cast<uint8_t>(std::min<uint16_t>(u16(14), 2));
    a.RepeatMode = static_cast<uint8_t>(std::min<uint16_t>(u16(16), 2));
    a.RepeatCount = u16(18);
    const int64_t nameRoom = Padded4(u16(34));
    // size is at least 28 here, so the unsigned subtraction cannot wrap.
    if (nameRoom > size - kGradationHeadBody) return kPresetRecordTooLarge;
    std::string name(u16(34), '\0');
    if (!stream.ReadExact(name.data(), static_cast<int64_t>(name.size()))) return kPresetShortRead;
    if (!stream.SkipExact(nameRoom - static_cast<int64_t>(name.size()))) return kPresetShortRead;
    stops.SetName(CodePageToUtf8(name));
    // The stops come from the chunk's size; only active ones are kept, laid
    // out anew (a lookup presumes the active stops are 0 .. n − 1).
    int32_t n = 0;
    for (int64_t left = size - kGradationHeadBody - nameRoom; left >= kStopSize; left -= kStopSize) {
      TColorSlot stop;
      if (!stream.ReadExact(&stop, sizeof stop)) return kPresetShortRead;
      if (!IsActiveSlot(stop)) continue;
      // Numbering by n closes the gaps left by skipped stops: active, inactive, active become 0
      // and 1.
      stop.Ordinal = n;
      stop.Start = 0;
      stop.Span = 0;
      if (!stops.SetStop(n, stop)) return kPresetCannotAdd;
      ++n;
    }
    if (n < 2 || !stops.UpdateLayout()) return kPresetUnsupported;
    // The caller's attributes change only on success, whereas stops may already hold part of a
    // refused chunk.
    attributes = a;
    if (attributes.RepeatCount <= 0) attributes.RepeatCount = 1;
    return kPresetOk;
  }();
  stream.SetPosition(end);
  return code;
}

uint8_t WriteGradationSafe(TStream& stream, const CColorSlotGroup& stops,
                           const TGradAttr& attributes) {
  if (!stops.AllActive()) return kPresetUnsupported;
  const TColorSlot* data = nullptr;
  int32_t bytes = 0;
  if (!stops.GetStopData(data, bytes)) return kPresetUnsupported;
  const std::string name = Utf8ToCodePage(stops.Name());
  // The length field has 16 bits and counts code-page bytes, not UTF-8 ones. Testing it before the
  // first write leaves the stream unchanged on refusal.
  if (name.size() > 0xFFFF) return kPresetShortWrite;
  const int32_t count = stops.LastIndex() + 1;
  const int64_t nameRoom = Padded4(static_cast<int64_t>(name.size()));
  const int64_t start = stream.Position();
  uint8_t head[36] = {};
  auto put16 = [&](int at, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(head + at, &w, 2);
  };
  std::memcpy(head, "KGRD", 4);
  // Two stops and a 10-byte name give 28 + 12 + 48 = 88, so the whole chunk takes 96 bytes.
  const uint32_t size = static_cast<uint32_t>(kGradationHeadBody + nameRoom + int64_t{kStopSize} * count);
  std::memcpy(head + 4, &size, 4);
  put16(8, attributes.OwnAttr & 1);
  put16(10, kGradationVersion);
  put16(12, attributes.Shape);
  put16(14, attributes.ColorMap);
  put16(16, attributes.RepeatMode);
  put16(18, static_cast<uint32_t>(attributes.RepeatCount));
  put16(30, static_cast<uint32_t>(count));
  put16(32, kStopSize);
  put16(34, static_cast<uint32_t>(name.size()));
  const bool ok = stream.WriteExact(head, sizeof head) && stream.WriteText(name) &&
                  stream.WriteZeros(nameRoom - static_cast<int64_t>(name.size())) &&
                  stream.WriteExact(data, int64_t{kStopSize} * count);
  if (ok) return kPresetOk;
  if (start >= 0) {
    stream.SetSize(start);
    stream.SetPosition(start);
  }
  return kPresetShortWrite;
}

// ---- the set file -------------------------------------------------------------------

uint8_t SaveGradSetFile(const std::string& path, CGradMngr& set) {
  const int32_t written = set.Count() - (set.HasTwoColorEntry() ? 1 : 0);
  if (written <= 0) return kPresetNothing;
  if (written > kMaxPresetFileItems) return kPresetShortWrite;
  auto out = SafeCreateFileStream(path, fmCreate);
  if (!out) return kPresetCannotCreate;
  uint8_t header[32] = {};
  auto put16 = [&](int at, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(header + at, &w, 2);
  };
  std::memcpy(header, "GRST", 4);
  const uint32_t body = kHeaderBodySize;
  std::memcpy(header + 4, &body, 4);
  put16(8, kSetVersion);
  put16(10, static_cast<uint32_t>(written));
  const bool twoColorCurrent = set.IsCurrentTwoColor();
  const uint32_t flags = twoColorCurrent ? 1 : 0;
  std::memcpy(header + 12, &flags, 4);
  // The file numbers gradations as if the two-colour entry were absent. With that entry at 0, a
  // current index of 3 is stored as 2. When the entry itself is current, 0 is stored and the flag
  // tells the two cases apart.
  int32_t current = set.CurrentIndex();
  if (twoColorCurrent) current = 0;
  else if (set.HasTwoColorEntry() && current > set.TwoColorIndex()) --current;
  put16(16, static_cast<uint32_t>(std::max(current, 0)));
  put16(18, set.HasTwoColorEntry() ? static_cast<uint32_t>(set.TwoColorIndex()) : 0xFFFFu);
  if (!out->WriteExact(header, sizeof header)) return kPresetShortWrite;
  for (int32_t i = 0; i < set.Count(); ++i) {
    if (set.IsTwoColorEntry(i)) continue;
    const CGradObj* g = set.GetItem(i);
    const uint8_t code = WriteGradationSafe(*out, g->Stops(), g->Attr());
    if (code != kPresetOk) return code;
  }
  // The error returns above leave before Commit, so the old file is not replaced; the name and the
  // flag change only after it succeeds.
  if (!out->Commit()) return kPresetShortWrite;
  set.SetFileName(path);
  set.SetModified(false);
  return kPresetOk;
}

uint8_t LoadGradSetFile(const std::string& path, CGradMngr& set, bool append) {
  if (!PresetFileExists(path)) return kPresetFileMissing;
  auto in = SafeCreateFileStream(path, fmOpenRead | fmShareDenyWrite);
  if (!in) return kPresetCannotOpen;
  uint8_t header[32];
  if (!in->ReadExact(header, sizeof header)) return kPresetShortRead;
  auto u16 = [&](int at) {
    uint16_t v;
    std::memcpy(&v, header + at, 2);
    return v;
  };
  uint32_t body, flags;
  std::memcpy(&body, header + 4, 4);
  std::memcpy(&flags, header + 12, 4);
  if (std::memcmp(header, "GRST", 4) != 0) return kPresetWrongMagic;
  if (body != kHeaderBodySize) return kPresetWrongSize;
  const uint16_t version = u16(8);
  if (version > kSetVersion) return kPresetNewerVersion;
  const int32_t wanted = u16(10);
  if (wanted == 0) return kPresetNothing;
  const uint32_t mainColour = SettingsColour("fgCol", 0);
  const uint32_t subColour = SettingsColour("bgCol", 0xFFFFFF);

  // Read into a list of its own: the set changes only when something loaded.
  std::vector<std::unique_ptr<CGradObj>> loaded;
  // left counts gradations still to load, not chunks: foreign and refused chunks are passed over
  // without lowering it. remaining drops by at least 8 per round, so the loop ends even with empty
  // chunks.
  int32_t left = wanted;
  int64_t remaining = in->Remaining();
  while (left > 0 && remaining > 0) {
    const int64_t at = in->Position();
    char tag[4];
    uint32_t size;
    if (!ReadTagAndSize(*in, tag, size)) break;
    remaining -= 8;
    // A chunk that claims more than the file holds ends the scan; the gradations read so far are
    // kept.
    if (size > remaining) break;
    remaining -= size;
    if (std::memcmp(tag, "KGRD", 4) != 0) {
      if (!in->SetPosition(at + 8 + size)) break;
      continue;
    }
    // ReadGradation reads the tag and size itself, so the stream goes back to the chunk's start.
    in->SetPosition(at);
    auto g = std::make_unique<CGradObj>();
    TGradAttr a;
    if (ReadGradation(*in, g->Stops(), a) == kPresetOk) {
      g->SetAttr(a);
      loaded.push_back(std::move(g));
      --left;
    }
    if (!in->SetPosition(at + 8 + size)) break;
  }
  if (loaded.empty()) return kPresetNothing;

  if (!append) {
    set.Clear();
    // Sets of the first version began with a main-to-sub gradation that the
    // file did not store.
    if (version == 1) set.AddTwoColorGradation(mainColour, subColour);
  }
  for (auto& g : loaded) set.Add(std::move(g));
  if (!append) {
    // A file of the second version opens at its first gradation.
    const int32_t current = version >= 2 || (flags & 1) != 0 ? 0 : u16(16) + 1;
    // In a version 1 file a stored index of 2 becomes 3, because the gradation added in front
    // shifts the others by one. SetCurrentIndex clamps an index beyond what was loaded.
    set.SetCurrentIndex(current);
    set.SetFileName(path);
  }
  set.ApplyColors(mainColour, subColour);
  TGradAttr defaults;
  // Not a plain round trip: SetDefaultAttr hands the defaults to each gradation whose OwnAttr is
  // 0, including those just loaded.
  set.GetDefaultAttr(defaults);
  set.SetDefaultAttr(defaults);
  // Add has set the flag along the way. A replaced set ends unmodified, while an appended one
  // stays modified, so this has to follow the additions.
  set.SetModified(append);
  const int32_t missing = wanted - static_cast<int32_t>(loaded.size());
  if (missing > 0) ShowWarning(PresetItemsMissingText(missing, Text(TextId::GradationSetWord)));
  return kPresetOk;
}

}  // namespace kp
