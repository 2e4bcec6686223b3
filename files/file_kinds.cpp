/*
 * Maps a file kind number to what a file dialog needs: its filter list, default extension, the
 * extension for a chosen filter, and a test whether an extension belongs to the kind. The tables
 * are separate switches over the same numbers, so a change to a kind has to be made in each of
 * them. Filter positions chosen by the user come back as an index, which ties the order in
 * KindFilters to the lists in SaveFilterExtension.
 */
#include "files/file_kinds.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

using KindEntry = TFileKindFilter;

const KindEntry kKindBmp{"BMP (*.bmp)", "*.BMP"};
const KindEntry kKindJpeg{"JPEG (*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi)", "*.JPG;*.JPEG;*.JPE;*.JIF;*.JFIF;*.JFI"};
const KindEntry kKindPng{"PNG (*.png)", "*.PNG"};
const KindEntry kKindPsd{"Photoshop (*.psd)", "*.PSD"};

std::string FileKindProduct() { return ProductName; }

// "%s %s (*%s)|*%s" for the program's own set files.
KindEntry OwnSet(const char* word, const char* ext) {
  // With ".pmt" the caption ends in "(*.pmt)" and the pattern is "*.pmt", so the extension is
  // passed with its dot.
  return {FileKindProduct() + " " + word + " (*" + ext + ")", std::string("*") + ext};
}

// For the save kinds the order of entries is part of the contract: SaveFilterExtension turns the
// position of the chosen entry into an extension.
std::vector<KindEntry> KindFilters(uint8_t kind) {
  const KindEntry own{FileKindProduct() + " (*.kpi)", "*.kpi"};
  const KindEntry palette = OwnSet(Text(TextId::PaletteWord), ".kpl");
  const KindEntry aco{Text(TextId::FileKindAco), "*.aco"};
  const KindEntry pcs{Text(TextId::FileKindPcs), "*.pcs;*.txt"};
  const std::string event = std::string(" ") + Text(TextId::FileKindEvent);
  switch (kind) {
    case 0:
      return {own, {"Kestrelpad1.1 (*.qdb)", "*.QDB"}, kKindBmp, kKindJpeg, kKindPng, kKindPsd,
              {Text(TextId::FileKindAllImages), "*.kpi;*.qdb;*.bmp;*.jpg;*.jpeg;*.jpe;*.jif;*.jfif;*.jfi;*.png;*.psd"},
              {Text(TextId::FileKindAllFiles), "*.*"}};
    case 1:
    case 9: return {kKindBmp, kKindJpeg, kKindPng};
    case 2:
      return {{FileKindProduct() + "4" + event + " (*.ke4/*.vx4)", "*.ke4;*.vx4"},
              {FileKindProduct() + "3" + event + " (*.ke3/*.vx3)", "*.ke3;*.vx3"},
              {FileKindProduct() + "2.2" + event + " (*.kes)", "*.kes"},
              {"Kestrelpad1.1" + event + " (*.qde)", "*.qde"},
              {Text(TextId::FileKindAllEvents), "*.qde;*.kes;*.ke3;*.vx3;*.ke4;*.vx4"}};
    case 3:
    case 11: return {OwnSet(Text(TextId::BrushSetWord), ".pmt")};
    case 4:
    case 12: return {OwnSet(Text(TextId::NibSetWord), ".psh")};
    // The combined entry is only for opening. Kind 13 leaves it out, since a save needs one
    // extension for each entry.
    case 5: return {palette, aco, pcs, {Text(TextId::FileKindAllPalettes), "*.kpl;*.aco;*.pcs;*.txt"}};
    case 13: return {palette, aco, pcs};
    case 6:
    case 14: return {OwnSet(Text(TextId::GradationSetWord), ".kgs")};
    case 7:
    case 15: return {OwnSet(Text(TextId::ToneSetWord), ".kts")};
    case 8: return {own, kKindBmp, kKindJpeg, kKindPng, kKindPsd};
    case 10: return {{FileKindProduct() + "4" + event + " (*.ke4)", "*.ke4"}};
    case 16: return {palette};
    case 17: return {kKindBmp, kKindPng};
    case 18: return {{Text(TextId::FileKindCursor), "*.CUR"}};
    default: return {};
  }
}

std::string FileKindLower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Kinds 16 and 18 lie outside the save range although they are numbered after it, so a plain "8
// and above" would be wrong.
bool IsSaveFileKind(uint8_t kind) { return (kind >= 8 && kind <= 15) || kind == 17; }

// The extension must come with its dot, in any letter case: ".JPG" matches for kind 1, "jpg" does
// not.
bool IsFileKindExt(std::string_view extension, uint8_t kind) {
  static const char* const kImages[] = {".bmp", ".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi", ".png", ".psd"};
  std::vector<std::string> set;
  switch (kind) {
    case 0:
    // Falls through on purpose: kinds 0 and 8 take these two extensions and then the common image
    // list as well.
    case 8: set = {".kpi", ".qdb"}; [[fallthrough]];
    case 1:
    case 9: set.insert(set.end(), std::begin(kImages), std::end(kImages)); break;
    case 2: set = {".qde", ".kes", ".ke3", ".vx3", ".ke4", ".vx4"}; break;
    case 3:
    case 11: set = {".pmt"}; break;
    case 4:
    case 12: set = {".psh"}; break;
    case 5:
    case 13: set = {".kpl", ".aco", ".pcs", ".txt"}; break;
    case 6:
    case 14: set = {".kgs"}; break;
    case 7:
    case 15: set = {".kts"}; break;
    case 10: set = {".ke4"}; break;
    case 16: set = {".kpl"}; break;
    case 17: set = {".bmp", ".png"}; break;
    case 18: set = {".cur", ".ani"}; break;
    default: return false;
  }
  return std::find(set.begin(), set.end(), FileKindLower(extension)) != set.end();
}

std::string GetFileKindFilter(uint8_t kind) {
  std::string out;
  for (const KindEntry& e : KindFilters(kind)) {
    if (!out.empty()) out += '|';
    // Captions and patterns alternate with a bar between them; kind 17 gives "BMP
    // (*.bmp)|*.BMP|PNG (*.png)|*.PNG".
    out += e.caption + '|' + e.patterns;
  }
  return out;
}

std::string GetFileKindDefaultExt(uint8_t kind) {
  // Indexed directly by kind, with one entry for each of 0 to 18 and no leading dot; a new kind
  // needs an entry here and a higher limit below.
  static const char* const kExt[] = {"kpi", "bmp", "ke4", "pmt", "psh", "kpl", "kgs", "kts", "kpi", "bmp",
                                     "ke4", "pmt", "psh", "kpl", "kgs", "kts", "kpl", "bmp", "cur"};
  return kind <= 18 ? kExt[kind] : "";
}

// The index counts from 1, as the position in the filter list: for kind 8, 3 gives ".jpg", while 0
// or 6 gives an empty string. Kinds with a single filter ignore the index.
std::string SaveFilterExtension(uint8_t kind, int32_t filterIndex) {
  static const std::vector<std::vector<const char*>> kByKind = {
      {".kpi", ".bmp", ".jpg", ".png", ".psd"},  // 8
      {".bmp", ".jpg", ".png"},                  // 9
  };
  switch (kind) {
    case 8:
    case 9: {
      // The table starts at kind 8, hence the offset; another kind routed here needs its own row.
      const auto& list = kByKind[kind - 8];
      return filterIndex >= 1 && filterIndex <= static_cast<int32_t>(list.size()) ? list[filterIndex - 1] : "";
    }
    case 10: return ".ke4";
    case 11: return ".pmt";
    case 12: return ".psh";
    case 13: {
      static const char* const k[] = {".kpl", ".aco", ".pcs"};
      return filterIndex >= 1 && filterIndex <= 3 ? k[filterIndex - 1] : "";
    }
    case 14: return ".kgs";
    case 15: return ".kts";
    case 17: return filterIndex == 1 ? ".bmp" : (filterIndex == 2 ? ".png" : "");
    default: return "";
  }
}

std::vector<TFileKindFilter> GetFileKindFilters(uint8_t kind) { return KindFilters(kind); }

std::string WithExtension(std::string_view name, std::string_view extension) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot counts only behind the last slash, so "a.b/pic" with ".png" becomes "a.b/pic.png" and
  // the folder name stays whole. Only the last extension is replaced: "pic.tar.gz" becomes
  // "pic.tar.png".
  std::string out(name.substr(0, dot != std::string_view::npos &&
                                         (slash == std::string_view::npos || dot > slash)
                                     ? dot
                                     : name.size()));
  return out + std::string(extension);
}

}  // namespace kp
