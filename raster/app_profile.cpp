/*
 * Moves the program's settings between an object's fields and a keyed store, driven by a table
 * that Values() builds afresh, tying each fixed name to a field, a default and, for some, a range.
 * ReadSection and WriteSection walk that table for one section. The floating forms and the recent
 * files vary in number, so they have routines of their own beside it. LoadSettings must come
 * first, because several defaults follow from the system facts it takes. CProfileSettings then
 * keeps one copy of the table and answers reads and writes by name from the live fields, which
 * reach the store only through SaveSettings or WriteSection.
 */
#include "raster/app_profile.h"

#include "raster/units.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kp {

// Each name begins the stored keys of its view, as in "LoupeViewWidth", and its position is the
// view's index in DockViews. A changed spelling would make the values stored so far read as
// defaults, and a changed order would bind them to other records.
const char* const kDockViewNames[kDockViewCount] = {
    "OptionView", "NavigatorView", "LoupeView", "InfomationView", "ColorView",
    "SwatchView", "BrushListView", "LayerView", "MaskView",       "EventView"};

// Either number is enough, and the tests run in order: code page 949 with locale 1041 gives 0,
// since the first line matches on the locale before 949 is looked at.
int32_t UILanguageOf(int32_t codePage, int32_t lcid) {
  if (codePage == 932 || lcid == 1041) return 0;
  if (codePage == 949 || lcid == 1042) return 1;
  return 2;
}

namespace {

using TValue = CAppProfile::TValue;

// The order of loading. SaveSettings has a list of its own in another order, so a new section has
// to be entered in both.
constexpr const char* kSections[] = {"fileIO", "config", "color", "paper", "window", "font",
                                     "fileMRU"};
// A TValue's writeFrom is a pointer, so the version needs an object that outlives every table,
// which a constant at namespace scope does.
constexpr int32_t kVersionWritten = kSettingsVersion;

// Adds the values of one section to the table.
class SectionBuilder {
 public:
  // The section name is kept as a bare pointer, here and in each TValue, so it must outlive the
  // table; Values() passes string literals.
  SectionBuilder(std::vector<TValue>& out, const char* section) : out_(out), section_(section) {}

  // The returned reference points into the output vector, so that the caller can set a range or a
  // flag on the value just added. It holds only until the vector has to grow its storage.
  TValue& Int(std::string name, int32_t* field, int32_t fallback) {
    TValue& v = Add(std::move(name), field);
    v.intDefault = fallback;
    return v;
  }
  TValue& Bool(std::string name, bool* field, bool fallback) {
    TValue& v = Add(std::move(name), field);
    v.intDefault = fallback ? 1 : 0;
    return v;
  }
  TValue& Float(std::string name, float* field, float fallback) {
    TValue& v = Add(std::move(name), field);
    v.floatDefault = fallback;
    return v;
  }
  TValue& String(std::string name, std::string* field, std::string fallback) {
    TValue& v = Add(std::move(name), field);
    v.stringDefault = std::move(fallback);
    return v;
  }

 private:
  // The pointer's type picks the alternative of the variant, and with it the way the value is
  // read, written and reset later.
  template <class T>
  TValue& Add(std::string name, T* field) {
    TValue v;
    v.section = section_;
    v.name = std::move(name);
    v.field = field;
    out_.push_back(std::move(v));
    return out_.back();
  }

  std::vector<TValue>& out_;
  const char* section_;
};

// Requires lo <= hi, since ReadValue hands both to std::clamp, which is undefined otherwise.
// Returning the value lets the call wrap an Int() entry and still give a reference to it.
TValue& Range(TValue& v, int32_t lo, int32_t hi) {
  v.clamped = true;
  v.lo = lo;
  v.hi = hi;
  return v;
}

// Joins several lambdas into one object with an overload for each, as std::visit needs. A type
// added to the variant of TValue will not compile until each visit below handles it.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets the compiler deduce the base classes from the lambdas given in braces, whose types cannot
// be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Fills the field in every case, from the store or else from the default, so nothing of an earlier
// load stays in it.
void ReadValue(ISettings& store, const TValue& v) {
  std::visit(Overloaded{
                 [&](int32_t* field) {
                   // Unset until ReadInt succeeds; on failure the default replaces it before any
                   // use.
                   int32_t x;
                   if (!store.ReadInt(v.section, v.name, x)) x = v.intDefault;
                   // The default passes through the range as well. With 0..100 a stored 150
                   // becomes 100. With clampNonNegative and a range from 200, a stored 50 becomes
                   // 200 while -1 stays -1.
                   if (v.clamped && (!v.clampNonNegative || x >= 0)) x = std::clamp(x, v.lo, v.hi);
                   *field = x;
                 },
                 [&](bool* field) {
                   // Used only when ReadInt returns true; any number other than 0 then counts as
                   // true.
                   int32_t x;
                   *field = store.ReadInt(v.section, v.name, x) ? x != 0 : v.intDefault != 0;
                 },
                 [&](float* field) {
                   // A stored double the field cannot hold (not finite, or
                   // beyond the float range) is no value of this setting.
                   double d;
                   // The range test comes before the cast because converting a double beyond the
                   // float range is undefined. A stored 1e300 therefore gives the default.
                   if (store.ReadDouble(v.section, v.name, d) && std::isfinite(d) &&
                       std::fabs(d) <= FLT_MAX)
                     *field = static_cast<float>(d);
                   else
                     *field = v.floatDefault;
                 },
                 [&](std::string* field) {
                   // The store writes straight into the field, so on failure the default is
                   // assigned over whatever the field holds.
                   if (!store.ReadString(v.section, v.name, *field)) *field = v.stringDefault;
                 },
             },
             v.field);
}

// Stores the field as it is, without applying the range. The caller leaves out the values marked
// neverWritten.
void WriteValue(ISettings& store, const TValue& v) {
  std::visit(Overloaded{
                 [&](int32_t* field) {
                   // Only integers honour writeFrom; on the other types it would have no effect.
                   store.WriteInt(v.section, v.name, v.writeFrom ? *v.writeFrom : *field);
                 },
                 [&](bool* field) { store.WriteInt(v.section, v.name, *field ? 1 : 0); },
                 [&](float* field) {
                   store.WriteDouble(v.section, v.name, static_cast<double>(*field));
                 },
                 [&](std::string* field) { store.WriteString(v.section, v.name, *field); },
             },
             v.field);
}

// Serves CProfileSettings::DeleteValue: a value of the table cannot vanish, so deleting it means
// going back to the default recorded in the table.
void ResetToDefault(const TValue& v) {
  std::visit(Overloaded{
                 [&](int32_t* field) { *field = v.intDefault; },
                 [&](bool* field) { *field = v.intDefault != 0; },
                 [&](float* field) { *field = v.floatDefault; },
                 [&](std::string* field) { *field = v.stringDefault; },
             },
             v.field);
}

// Numbered("FloatForm", 3, "X") gives "FloatForm3X", and an empty suffix gives keys such as
// "dpi2". Reading, writing and deleting all build their keys here, so they agree.
std::string Numbered(const char* prefix, int i, const char* suffix) {
  return prefix + std::to_string(i) + suffix;
}

// The suffixes that WriteFloatForms deletes before it writes. A new field of a form or pane must
// be added here too, or old records of it would stay in the store.
constexpr const char* kFormNames[] = {"PaneCount", "Visible", "X", "Y", "Width", "Height"};
constexpr const char* kPaneNames[] = {"ParentForm", "PaneIndex", "ViewCount", "ActiveView",
                                      "Collapse"};

}  // namespace

// Each entry points at a field of this very object, so a table must not be used after the object
// is gone, and a table taken from one object never reaches the fields of a copy.
std::vector<TValue> CAppProfile::Values() {
  std::vector<TValue> out;
  // Room for more entries than are added below, so the vector does not move while it is filled.
  // The references w and h in the window section depend on this: adding the second value, or any
  // later one, must not shift the first.
  out.reserve(320);
  const std::string program = facts_.ProgramFolder;
  const std::string preset = program + "preset";
  // The documents' folders start in the user's pictures: the program's own
  // folder is where it is installed, no place for a person's files.
  const std::string pictures = facts_.PicturesFolder.empty() ? program : facts_.PicturesFolder;

  SectionBuilder io(out, "fileIO");
  // Stored for the record but never read back, so a path left by an installation elsewhere cannot
  // replace the folder gathered at this start.
  io.String("appPath", &facts_.ProgramFolder, program).neverRead = true;
  io.String("loadPath", &loadPath, pictures);
  io.String("savePath", &savePath, pictures);
  io.String("eventPath", &eventPath, pictures);
  io.String("palPath", &palPath, preset);
  io.String("palFile", &palFile, "");
  io.String("tonePath", &tonePath, preset);
  io.String("toneFile", &toneFile, "");
  io.String("gradPath2", &gradPath2, preset);
  io.String("gradFile2", &gradFile2, "");
  io.String("penPath", &penPath, preset);
  io.String("nibFile", &nibFile, "");
  io.String("brushFile", &brushFile, "");
  io.Int("FileIODir", &FileIODir, 1);
  io.Int("pictLoadExtIdx", &pictLoadExtIdx, 1);
  io.Int("eventLoadExtIdx", &eventLoadExtIdx, 1);
  io.Bool("silentFileIO", &silentFileIO, false);
  io.Bool("jpegUseProgressive", &jpegUseProgressive, false);
  io.Bool("jpegUseSmooth", &jpegUseSmooth, false);
  Range(io.Int("jpegValSmooth", &jpegValSmooth, 0), 0, 100);
  Range(io.Int("jpegQType", &jpegQType, 1), 0, 4);
  Range(io.Int("jpegQuality", &jpegQuality, 90), 0, 100);
  Range(io.Int("jpegQVHigh", &jpegQVHigh, 100), 0, 100);
  Range(io.Int("jpegQHigh", &jpegQHigh, 90), 0, 100);
  Range(io.Int("jpegQStd", &jpegQStd, 75), 0, 100);
  Range(io.Int("jpegQLow", &jpegQLow, 50), 0, 100);
  Range(io.Int("psdSaveVer", &psdSaveVer, 6), 3, 7);
  io.Int("psdSaveFlags", &psdSaveFlags, 0).neverWritten = true;

  SectionBuilder cf(out, "config");
  // A store without a version reads as 0, which ApplyVersionStep treats as old. Saving writes the
  // current version whether or not that step has run.
  cf.Int("appVerID", &appVerID, 0).writeFrom = &kVersionWritten;
  // The field keeps the code page of the previous run while saving stores the present one; the
  // locale below works alike. With nothing stored, the default is the present value, so a first
  // run shows no difference.
  cf.Int("lastCP", &lastCP, facts_.AnsiCodePage).writeFrom = &facts_.AnsiCodePage;
  cf.Int("lastLCID", &lastLCID, facts_.UserLCID).writeFrom = &facts_.UserLCID;
  cf.Int("gridW", &gridW, 32);
  cf.Int("gridH", &gridH, 32);
  // The number is beyond the positive int32_t range; the cast keeps its bits, so it is stored as
  // -2147483648.
  cf.Int("GridColor", &GridColor, static_cast<int32_t>(0x80000000u));
  cf.Int("undoMax", &undoMax, 8);
  cf.Int("fillLimit", &fillLimit, 20);
  cf.Int("fillTarget", &fillTarget, 0);
  cf.Int("wandLimit", &wandLimit, 20);
  cf.Int("wandTarget", &wandTarget, 0);
  cf.Bool("fillAntiAlias", &fillAntiAlias, false);
  cf.Bool("wandAntiAlias", &wandAntiAlias, false);
  cf.Int("gradType", &gradType, 0);
  cf.Int("gradMap", &gradMap, 0);
  cf.Int("gradRep", &gradRep, 0);
  cf.Int("gradRepCnt", &gradRepCnt, 1);
  cf.Bool("ignoreTablet", &ignoreTablet, false);
  cf.Int("eventWait", &eventWait, 0);
  cf.Int("tabletType", &tabletType, 0);
  cf.Bool("rgbPalBarFixed", &rgbPalBarFixed, true);
  cf.Bool("useRBtnColPicker", &useRBtnColPicker, true);
  cf.Bool("useAutoScroll", &useAutoScroll, false);
  cf.Bool("useFilePreview", &useFilePreview, true);
  // The machine's speed only decides the default; once a choice has been saved, the stored value
  // counts.
  cf.Bool("useZoomAntialias", &useZoomAntialias, facts_.MachineSpeed > 1.0e9);
  cf.Bool("showScrollBar", &showScrollBar, false);
  cf.Bool("titleFullpath", &titleFullpath, false);
  Range(cf.Int("mouseMBtnFunc", &mouseMBtnFunc, 0), 0, 10);
  cf.Float("opaquePaint", &opaquePaint, 1.0f);
  cf.Float("opaqueAreaFill", &opaqueAreaFill, 1.0f);
  cf.Float("opaqueSeedFill", &opaqueSeedFill, 1.0f);
  cf.Float("opaqueGradate", &opaqueGradate, 1.0f);
  cf.Float("opaqueDraw", &opaqueDraw, 1.0f);
  cf.Float("opaqueLine", &opaqueLine, 1.0f);
  cf.Float("opaqueFont", &opaqueFont, 1.0f);
  cf.Bool("DrawToolMode", &DrawToolMode, false);
  cf.Bool("AutoFreeHand", &AutoFreeHand, false);
  cf.Int("ShortcutMode", &ShortcutMode, 0);
  cf.Bool("UseLastFile", &UseLastFile, true);
  cf.Int("PresetSaveAsQuit", &PresetSaveAsQuit, 0);
  cf.Bool("DrawToolAutoSave", &DrawToolAutoSave, false);
  cf.Int("DrawToolCursor", &DrawToolCursor, 0);
  cf.Int("OtherToolCursor", &OtherToolCursor, 0);
  cf.String("CursorFile", &CursorFile, "");
  cf.Bool("BrushGhost", &BrushGhost, false);
  cf.Bool("ShowGhostCenter", &ShowGhostCenter, true);
  cf.Bool("UseGrabCtrl", &UseGrabCtrl, true);
  cf.Bool("CellExchange", &CellExchange, false);
  cf.Int("AutoSizeAdjust", &AutoSizeAdjust, 7);
  cf.Bool("PlayAntiOff", &PlayAntiOff, true);
  cf.Bool("ForceDispParam", &ForceDispParam, false);
  cf.Bool("RotZoomDblClk", &RotZoomDblClk, true);
  cf.Bool("RotGrabDblClk", &RotGrabDblClk, true);
  cf.Bool("ToolFindNext", &ToolFindNext, true);
  cf.Bool("UseVertSlider", &UseVertSlider, true);
  cf.Int("ToolSubMode", &ToolSubMode, 0);

  SectionBuilder co(out, "color");
  co.Int("fgCol", &fgCol, 0);
  co.Int("bgCol", &bgCol, 0xFFFFFF);

  SectionBuilder pa(out, "paper");
  // The preset's number ends the key, so the third preset is stored under "unit2", "dpi2", "w2"
  // and so on.
  for (int n = 0; n < kPaperPresetCount; ++n) {
    TPaperPreset& p = paper[n];
    // The new-document dialog indexes its unit tables by the unit and
    // divides by the resolution.
    Range(pa.Int(Numbered("unit", n, ""), &p.unit, 0), 0, 3);
    // The lower bound above zero keeps the divisor valid. ClampPaperPresets also relies on it when
    // it converts its fallback length.
    Range(pa.Int(Numbered("dpi", n, ""), &p.dpi, 72), 72, 600);
    pa.Float(Numbered("w", n, ""), &p.w, 640.0f);
    pa.Float(Numbered("h", n, ""), &p.h, 480.0f);
    pa.Bool(Numbered("transparent", n, ""), &p.transparent, false);
  }

  SectionBuilder wi(out, "window");
  wi.Int("mainWinX", &mainWinX, -1);
  wi.Int("mainWinY", &mainWinY, -1);
  // A stored size of -1 leaves the form its own; any other is kept on the
  // screen.
  TValue& w = Range(wi.Int("mainWinW", &mainWinW, -1), 200, std::max(200, facts_.ScreenWidth));
  // The inner maximum keeps the upper bound from falling below 200 on a smaller screen: a height
  // of 150 gives the range 200..200 and not 200..150, which std::clamp does not allow.
  TValue& h = Range(wi.Int("mainWinH", &mainWinH, -1), 200, std::max(200, facts_.ScreenHeight));
  w.clampNonNegative = h.clampNonNegative = true;
  // With an unknown screen the maximum above gives 200, which would squeeze a stored width of 1500
  // down to 200. Lifting the bound lets it stand.
  if (facts_.ScreenWidth <= 0) w.hi = INT32_MAX;
  if (facts_.ScreenHeight <= 0) h.hi = INT32_MAX;
  wi.Bool("mainWinMax", &mainWinMax, true);
  wi.Bool("childWinMax", &childWinMax, false);
  wi.Int("fontDlgX", &fontDlgX, -1);
  wi.Int("fontDlgY", &fontDlgY, -1);
  wi.Int("fontDlgW", &fontDlgW, -1);
  wi.Int("fontDlgH", &fontDlgH, -1);
  wi.Bool("ToolFormVisible", &ToolFormVisible, true);
  wi.Int("ToolFormX", &ToolFormX, -1);
  wi.Int("ToolFormY", &ToolFormY, -1);
  wi.Int("ToolFormWidth", &ToolFormWidth, -1);
  wi.Int("ToolFormHeight", &ToolFormHeight, -1);
  // The -1 defaults are what marks a view as not placed yet; a fresh TDockViewRecord holds zeros
  // instead, so these values exist only after a load.
  for (int v = 0; v < kDockViewCount; ++v) {
    const std::string prefix = kDockViewNames[v];
    TDockViewRecord& d = DockViews[v];
    wi.Int(prefix + "ParentForm", &d.ParentForm, -1);
    wi.Int(prefix + "ParentPane", &d.ParentPane, -1);
    wi.Int(prefix + "ViewIndex", &d.ViewIndex, -1);
    wi.Bool(prefix + "Visible", &d.Visible, true);
    wi.Int(prefix + "Width", &d.Width, -1);
    wi.Int(prefix + "Height", &d.Height, -1);
  }
  wi.Int("NavigatorContains", &NavigatorContains, -1);
  wi.Bool("PreviewCounterRotate", &PreviewCounterRotate, false);
  wi.Bool("OptionListDblClick", &OptionListDblClick, false);
  wi.Int("ColorSampler", &ColorSampler, 3);
  wi.Int("SwathListType", &SwathListType, -1);
  wi.Int("BrushListType", &BrushListType, -1);
  wi.Int("LayerListType", &LayerListType, -1);
  wi.Int("MaskListType", &MaskListType, -1);
  wi.Int("EventCapacity", &EventCapacity, -1);
  wi.Int("LoupeMagnification", &LoupeMagnification, 2);
  wi.Bool("LoupeCenter", &LoupeCenter, true);
  wi.Int("LoupeStroking", &LoupeStroking, 1);
  wi.Int("PopBrushListWidth", &PopBrushListWidth, -1);
  wi.Int("PopBrushListHeight", &PopBrushListHeight, -1);
  wi.Int("PopPenNibListWidth", &PopPenNibListWidth, -1);
  wi.Int("PopPenNibListHeight", &PopPenNibListHeight, -1);
  wi.Int("PopGradListWidth", &PopGradListWidth, -1);
  wi.Int("PopGradListHeight", &PopGradListHeight, -1);
  wi.Int("PopToneListWidth", &PopToneListWidth, -1);
  wi.Int("PopToneListHeight", &PopToneListHeight, -1);
  wi.Int("PopBrushListType", &PopBrushListType, -1);
  wi.Int("PopPenNibListType", &PopPenNibListType, -1);
  wi.Int("PopGradListType", &PopGradListType, -1);
  wi.Int("PopToneListType", &PopToneListType, -1);
  wi.Int("PopGradPrevType", &PopGradPrevType, -1);
  wi.Int("PopTonePrevType", &PopTonePrevType, -1);
  wi.Int("EdtBrushListType", &EdtBrushListType, -1);
  wi.Int("EdtPenNibListType", &EdtPenNibListType, -1);
  wi.Int("EdtGradListType", &EdtGradListType, -1);
  wi.Int("EdtToneListType", &EdtToneListType, -1);

  SectionBuilder fo(out, "font");
  fo.String("face", &face, "");
  fo.Int("point", &point, 0);
  fo.Int("charset", &charset, -1);
  fo.Int("spacing", &spacing, 0);
  fo.Int("leading", &leading, 0);
  fo.Bool("italic", &italic, false);
  fo.Bool("bold", &bold, false);
  fo.Bool("vertical", &vertical, false);
  fo.Bool("underline", &underline, false);
  fo.Bool("strikeout", &strikeout, false);
  fo.Bool("useFont", &useFont, true);
  fo.Bool("usePreview", &usePreview, true);
  return out;
}

void CAppProfile::LoadSettings(ISettings& store, const TSystemFacts& facts) {
  // Must come before the first section is read: Values() takes the folders, code page, speed and
  // screen size from here both for defaults and for the bounds of the window size.
  facts_ = facts;
  for (const char* section : kSections) ReadSection(store, section);
}

// Writes from the fields as they stand and leaves the object unchanged, so it can be called more
// than once.
void CAppProfile::SaveSettings(ISettings& store) const {
  for (const char* section : {"window", "fileIO", "config", "color", "paper", "font", "fileMRU"})
    WriteSection(store, section);
}

void CAppProfile::ReadSection(ISettings& store, std::string_view section) {
  // The comparison is of text, not of pointers, because the section argument is a string_view. The
  // special cases follow the loop since ClampPaperPresets needs each preset's unit and resolution
  // already read and ranged. "fileMRU" has no entries in the table, so for it the loop does
  // nothing.
  for (const TValue& v : Values())
    if (v.section == section && !v.neverRead) ReadValue(store, v);
  if (section == "config") EnableLabelDrag = EnableLabelDblClick = true;
  if (section == "window") ReadFloatForms(store);
  if (section == "fileMRU") ReadRecentFiles(store);
  if (section == "paper") ClampPaperPresets();
}

// A paper preset's side that is not a positive length becomes 512 pixels,
// expressed in the preset's unit (the unit and resolution are ranged values
// of the table).
void CAppProfile::ClampPaperPresets() {
  for (TPaperPreset& p : paper) {
    // Computed afresh for each preset, since the same 512 pixels make a different number in
    // another unit or at another resolution.
    const float fallback = ConvertUnit(kUnitPixel, p.unit, 512.0f, static_cast<float>(p.dpi));
    // Written as the negation of a valid length, so that a NaN, for which every ordering
    // comparison is false, is replaced together with zero, negative and infinite sides.
    if (!(std::isfinite(p.w) && p.w > 0)) p.w = fallback;
    if (!(std::isfinite(p.h) && p.h > 0)) p.h = fallback;
  }
}

void CAppProfile::WriteSection(ISettings& store, std::string_view section) const {
  // The table binds to fields for reading and writing alike; writing
  // changes none of them.
  auto& self = const_cast<CAppProfile&>(*this);
  // The routines for varying numbers use keys the table does not contain, so their order relative
  // to the loop below does not matter.
  if (section == "window") WriteFloatForms(store);
  if (section == "fileMRU") WriteRecentFiles(store);
  for (const TValue& v : self.Values())
    if (v.section == section && !v.neverWritten) WriteValue(store, v);
}

// The number of floating forms and of their panes is stored; a count beyond
// the records the object holds is cut down to them, so a damaged count can
// neither overrun the records nor make the start fail.
void CAppProfile::ReadFloatForms(ISettings& store) {
  // Clearing first keeps the records of an earlier read from showing beyond the new count.
  for (auto& f : FloatForms) f = TFloatFormRecord{};
  for (auto& p : FloatPanes) p = TFloatPaneRecord{};
  // A stored 99 becomes 16 and a stored -3 becomes 0, so the loop below stays inside FloatForms.
  FloatFormCount = std::clamp(store.IntOr("window", "FloatFormCount", 0), 0, kMaxFloatForms);
  // Runs on across all forms: if the first form has two panes, the second form's panes start at
  // number 2. WriteFloatForms counts the same way, and the two must stay alike.
  int pane = 0;
  for (int i = 0; i < FloatFormCount; ++i) {
    TFloatFormRecord& f = FloatForms[i];
    int32_t count;
    // A form without a stored pane count keeps its cleared record, hidden and without panes. It
    // still uses up its index but no pane number, so the panes of later forms keep their places.
    if (!store.ReadInt("window", Numbered("FloatForm", i, "PaneCount"), count)) continue;
    // Limits the form to the pane records still free. With ten panes taken by the first form, a
    // second one asking for ten gets six, and any later form gets none.
    f.PaneCount = std::clamp(count, 0, kMaxFloatPanes - pane);
    f.Visible = store.BoolOr("window", Numbered("FloatForm", i, "Visible"), true);
    f.X = store.IntOr("window", Numbered("FloatForm", i, "X"), 0);
    f.Y = store.IntOr("window", Numbered("FloatForm", i, "Y"), 0);
    f.Width = store.IntOr("window", Numbered("FloatForm", i, "Width"), 0);
    f.Height = store.IntOr("window", Numbered("FloatForm", i, "Height"), 0);
    for (int k = 0; k < f.PaneCount; ++k, ++pane) {
      TFloatPaneRecord& p = FloatPanes[pane];
      // The fallbacks of -1 for the parent, index and active view differ from the zeros of a
      // cleared record, so a pane whose values are missing does not pass for the first one.
      p.ParentForm = store.IntOr("window", Numbered("FloatPane", pane, "ParentForm"), -1);
      p.PaneIndex = store.IntOr("window", Numbered("FloatPane", pane, "PaneIndex"), -1);
      p.ViewCount = store.IntOr("window", Numbered("FloatPane", pane, "ViewCount"), 0);
      p.ActiveView = store.IntOr("window", Numbered("FloatPane", pane, "ActiveView"), -1);
      p.Collapse = store.BoolOr("window", Numbered("FloatPane", pane, "Collapse"), false);
    }
  }
}

// Every record a previous run may have written is deleted first, so forms
// and panes beyond the new count do not come back at the next start.
// The recent files under the keys "1" to "9", newest first; empty and
// missing keys are skipped, and a path stands once.
void CAppProfile::ReadRecentFiles(ISettings& store) {
  fileMRU.clear();
  for (int i = 1; i <= kMaxRecentFiles; ++i) {
    std::string path;
    // Skipping closes gaps: with "1" and "3" holding the same path, "2" empty and "4" another
    // path, the list ends up with two entries. The first key holding a path decides its rank.
    if (store.ReadString("fileMRU", std::to_string(i), path) && !path.empty() &&
        std::find(fileMRU.begin(), fileMRU.end(), path) == fileMRU.end())
      fileMRU.push_back(std::move(path));
  }
}

void CAppProfile::WriteRecentFiles(ISettings& store) const {
  // Goes through all nine keys, whatever the length of the list. Three paths fill "1" to "3" and
  // delete "4" to "9", so dropped entries do not return; paths after the ninth are not stored.
  for (int i = 1; i <= kMaxRecentFiles; ++i) {
    const size_t at = static_cast<size_t>(i - 1);
    if (at < fileMRU.size())
      store.WriteString("fileMRU", std::to_string(i), fileMRU[at]);
    else
      store.DeleteValue("fileMRU", std::to_string(i));
  }
}

void CAppProfile::WriteFloatForms(ISettings& store) const {
  // One loop clears both kinds of record because kMaxFloatForms and kMaxFloatPanes are equal;
  // should they ever differ, the panes need a loop of their own.
  for (int i = 0; i < kMaxFloatForms; ++i) {
    for (const char* n : kFormNames) store.DeleteValue("window", Numbered("FloatForm", i, n));
    for (const char* n : kPaneNames) store.DeleteValue("window", Numbered("FloatPane", i, n));
  }
  // Limited again here because the count is a public field that may have changed since it was
  // read.
  const int count = std::clamp(FloatFormCount, 0, kMaxFloatForms);
  store.WriteInt("window", "FloatFormCount", count);
  int pane = 0;
  for (int i = 0; i < count; ++i) {
    const TFloatFormRecord& f = FloatForms[i];
    // The same limit as in reading, so the pane count stored for a form matches the number of pane
    // records written for it.
    const int panes = std::clamp(f.PaneCount, 0, kMaxFloatPanes - pane);
    store.WriteInt("window", Numbered("FloatForm", i, "PaneCount"), panes);
    store.WriteInt("window", Numbered("FloatForm", i, "Visible"), f.Visible ? 1 : 0);
    store.WriteInt("window", Numbered("FloatForm", i, "X"), f.X);
    store.WriteInt("window", Numbered("FloatForm", i, "Y"), f.Y);
    store.WriteInt("window", Numbered("FloatForm", i, "Width"), f.Width);
    store.WriteInt("window", Numbered("FloatForm", i, "Height"), f.Height);
    for (int k = 0; k < panes; ++k, ++pane) {
      const TFloatPaneRecord& p = FloatPanes[pane];
      store.WriteInt("window", Numbered("FloatPane", pane, "ParentForm"), p.ParentForm);
      store.WriteInt("window", Numbered("FloatPane", pane, "PaneIndex"), p.PaneIndex);
      store.WriteInt("window", Numbered("FloatPane", pane, "ViewCount"), p.ViewCount);
      store.WriteInt("window", Numbered("FloatPane", pane, "ActiveView"), p.ActiveView);
      store.WriteInt("window", Numbered("FloatPane", pane, "Collapse"), p.Collapse ? 1 : 0);
    }
  }
}

void CAppProfile::ApplyVersionStep() {
  // Version 10 still clears the file and version 11 keeps it. The version is raised right after,
  // so another call clears nothing.
  if (appVerID <= 10) gradFile2.clear();
  appVerID = kSettingsVersion;
}

void CAppProfile::SetToolOpacity(int32_t opacityCategory, float opacity) {
  switch (opacityCategory) {
    case 0: opaquePaint = opacity; break;
    case 4: opaqueSeedFill = opacity; break;
    case 10: opaqueDraw = opacity; break;
    // Both categories share one field, so whichever tool set its opacity last decides the value
    // for both.
    case 11:
    case 13: opaqueAreaFill = opacity; break;
    case 12: opaqueLine = opacity; break;
    case 14: opaqueFont = opacity; break;
    case 19: opaqueGradate = opacity; break;
    default: break;
  }
}

CAppProfile& AppProfile() {
  // Created at the first call, and C++ lets only one thread do it. That covers the creation alone;
  // reads and writes of the fields are not locked.
  static CAppProfile profile;
  return profile;
}

// ---- CProfileSettings ---------------------------------------------------------------------

namespace {
// The backslash keeps pairs apart that would run together otherwise: "ab" with "c" and "a" with
// "bc" give different keys. No section name of the table contains one.
std::string IndexKey(std::string_view section, std::string_view name) {
  std::string k(section);
  k += '\\';
  k += name;
  return k;
}
}  // namespace

// The table is taken once, with its pointers into the profile and the defaults that follow from
// the facts held at this moment. Later facts would not change those defaults, which DeleteValue
// uses.
CProfileSettings::CProfileSettings(CAppProfile& profile, ISettings& store)
    : store_(store), values_(profile.Values()) {
  for (size_t i = 0; i < values_.size(); ++i)
    index_.emplace(IndexKey(values_[i].section, values_[i].name), i);
}

// The pointer stays valid as long as this object, since the table does not grow after
// construction. Null means that the name is not in the table and belongs to the store.
TValue* CProfileSettings::Find(std::string_view section, std::string_view name) {
  auto it = index_.find(IndexKey(section, name));
  return it == index_.end() ? nullptr : &values_[it->second];
}

// Integers and booleans both answer here, matching the way they are stored.
bool CProfileSettings::ReadInt(std::string_view section, std::string_view name, int32_t& value) {
  TValue* v = Find(section, name);
  if (!v) return store_.ReadInt(section, name, value);
  if (auto* f = std::get_if<int32_t*>(&v->field)) {
    value = **f;
    return true;
  }
  if (auto* f = std::get_if<bool*>(&v->field)) {
    value = **f ? 1 : 0;
    return true;
  }
  // A name of the table with another type counts as not readable. The store is not asked, as its
  // copy may be older than the field.
  return false;
}

bool CProfileSettings::ReadDouble(std::string_view section, std::string_view name,
                                  double& value) {
  TValue* v = Find(section, name);
  if (!v) return store_.ReadDouble(section, name, value);
  // Only float fields answer; an integer setting asked for as a double fails and is not converted.
  if (auto* f = std::get_if<float*>(&v->field)) {
    value = **f;
    return true;
  }
  return false;
}

bool CProfileSettings::ReadString(std::string_view section, std::string_view name,
                                  std::string& value) {
  TValue* v = Find(section, name);
  if (!v) return store_.ReadString(section, name, value);
  if (auto* f = std::get_if<std::string*>(&v->field)) {
    value = **f;
    return true;
  }
  return false;
}

// Changes only the live field; the store gets it at the next save. For a value with writeFrom,
// saving still stores the number from there and not the one set here.
void CProfileSettings::WriteInt(std::string_view section, std::string_view name, int32_t value) {
  TValue* v = Find(section, name);
  if (!v) return store_.WriteInt(section, name, value);
  if (v->neverRead) return;  // written from the facts, which stay as gathered
  if (auto* f = std::get_if<int32_t*>(&v->field)) **f = value;
  // A field of a type that is neither integer nor boolean matches neither test, so the write is
  // dropped without notice.
  if (auto* f = std::get_if<bool*>(&v->field)) **f = value != 0;
}

void CProfileSettings::WriteDouble(std::string_view section, std::string_view name,
                                   double value) {
  TValue* v = Find(section, name);
  if (!v) return store_.WriteDouble(section, name, value);
  if (v->neverRead) return;  // written from the facts, which stay as gathered
  // A NaN, an infinity or a number such as 1e300 leaves the field at its previous value.
  if (auto* f = std::get_if<float*>(&v->field))
    if (std::isfinite(value) && std::fabs(value) <= FLT_MAX) **f = static_cast<float>(value);
}

// The text is copied into the field, so the caller's view need not outlive the call.
void CProfileSettings::WriteString(std::string_view section, std::string_view name,
                                   std::string_view value) {
  TValue* v = Find(section, name);
  if (!v) return store_.WriteString(section, name, value);
  if (v->neverRead) return;  // written from the facts, which stay as gathered
  if (auto* f = std::get_if<std::string*>(&v->field)) (*f)->assign(value);
}

// A name of the table always exists, even if the store has never held it and also after
// DeleteValue, because its field always has a value to give.
bool CProfileSettings::ValueExists(std::string_view section, std::string_view name) {
  return Find(section, name) || store_.ValueExists(section, name);
}

void CProfileSettings::DeleteValue(std::string_view section, std::string_view name) {
  // The stored copy of a table value is not touched here; the default replaces it when the section
  // is next written.
  if (TValue* v = Find(section, name))
    ResetToDefault(*v);
  else
    store_.DeleteValue(section, name);
}

}  // namespace kp
