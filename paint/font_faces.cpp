/*
 * Answers questions about installed fonts by building fontconfig patterns and running them against
 * one shared configuration, which Config loads when a query first needs it. Matching sorts the
 * candidates and takes the first usable outline face, while the listing and existence checks go
 * through ListOutlineFonts and then test each font's languages. Character sets enter these queries
 * as the language tags from CharsetLanguage. The alias path is read only during a load, so it has
 * to be set before the first query or be followed by ReloadFontConfiguration.
 */
#include "paint/font_faces.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "paint/font.h"

#ifndef KP_FONT_ALIAS_FILE
#define KP_FONT_ALIAS_FILE ""
#endif

namespace kp {

namespace {

// These deleters tie each fontconfig object to its own destroy function, so the early returns
// below release what was created. unique_ptr does not call them for null.
struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct LangSetDeleter {
  void operator()(FcLangSet* s) const { FcLangSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

std::unique_ptr<FcConfig, ConfigDeleter>& ConfigSlot() {
  static std::unique_ptr<FcConfig, ConfigDeleter> config;
  return config;
}

std::string& AliasFileSlot() {
  static std::string path = KP_FONT_ALIAS_FILE;
  return path;
}

const FcChar8* Fc(const std::string& s) { return reinterpret_cast<const FcChar8*>(s.c_str()); }

FcConfig* LoadConfiguration() {
  // FcInitLoadConfig reads FONTCONFIG_FILE when it is set, else the system's
  // fonts.conf; it scans no fonts yet.
  FcConfig* config = FcInitLoadConfig();
  if (!config) return nullptr;
  const char* own = std::getenv("FONTCONFIG_FILE");
  const std::string& aliases = AliasFileSlot();
  // A configuration named by the environment is used alone, without the aliases. FcFalse keeps
  // fontconfig from complaining about a bad alias file, and the ignored result lets loading go on
  // without it.
  if ((!own || !*own) && !aliases.empty() && access(aliases.c_str(), R_OK) == 0)
    FcConfigParseAndLoad(config, Fc(aliases), FcFalse);
  // This has to follow the alias file, because changes made to a configuration after its fonts are
  // built have no dependable effect.
  if (!FcConfigBuildFonts(config)) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

FcConfig* Config() {
  auto& slot = ConfigSlot();
  // A failed load leaves the slot empty, so the next query tries again.
  if (!slot) slot.reset(LoadConfiguration());
  return slot.get();
}

// A number property that fontconfig may hold as an integer or a double.
bool GetNumber(FcPattern* p, const char* object, double& value) {
  // When neither type matches, value keeps what the caller put in it, so callers set their default
  // first.
  int i;
  if (FcPatternGetInteger(p, object, 0, &i) == FcResultMatch) {
    value = i;
    return true;
  }
  return FcPatternGetDouble(p, object, 0, &value) == FcResultMatch;
}

std::string FirstFamily(FcPattern* p) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, FC_FAMILY, 0, &s) != FcResultMatch || !s) return {};
  // The string belongs to the pattern; returning a std::string copies it, so the name survives the
  // font set.
  return reinterpret_cast<const char*>(s);
}

bool IsOutline(FcPattern* p) {
  FcBool outline = FcFalse;
  return FcPatternGetBool(p, FC_OUTLINE, 0, &outline) == FcResultMatch && outline;
}

bool HasLang(const FcLangSet* langs, std::string_view lang) {
  if (!langs || lang.empty()) return false;
  const std::string l(lang);
  // Only an exact match counts: a font that has just zh-tw compares with zh-cn as a different
  // territory and is refused.
  return FcLangSetHasLang(langs, Fc(l)) == FcLangEqual;
}

bool CoversCjk(const FcLangSet* langs) {
  for (const char* lang : {"ja", "zh-cn", "zh-tw", "ko"})
    if (HasLang(langs, lang)) return true;
  return false;
}

// The outline fonts whose properties include those of the pattern, with the
// family names and languages of each.
FontSetPtr ListOutlineFonts(FcPattern* pattern) {
  // Callers may pass the result of FcPatternCreate unchecked, since a null pattern ends here. The
  // caller's pattern is changed by the outline property added below.
  FcConfig* config = Config();
  if (!config || !pattern) return nullptr;
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  // The listed fonts carry only the properties named here, so anything a caller reads from them,
  // as FirstFamily and LangsOf do, must be in this list.
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_OUTLINE, nullptr));
  if (!objects) return nullptr;
  return FontSetPtr(FcFontList(config, pattern, objects.get()));
}

FontSetPtr ListFamilyFonts(std::string_view family) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern || family.empty()) return nullptr;
  FcPatternAddString(pattern.get(), FC_FAMILY, Fc(std::string(family)));
  return ListOutlineFonts(pattern.get());
}

// The returned set is owned by the font pattern and is valid only while the font set holding it
// lives.
const FcLangSet* LangsOf(FcPattern* font) {
  FcLangSet* langs = nullptr;
  return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch ? langs : nullptr;
}

// The character sets the face list offers, in this order.
constexpr uint8_t kListedCharsets[] = {0, 128, 129, 134, 136, 161, 162, 163,
                                       177, 178, 186, 204, 222, 238};

}  // namespace

bool ReloadFontConfiguration() {
  // The old configuration is dropped before the new one is tried, so a failure leaves none loaded.
  ConfigSlot().reset();
  return Config() != nullptr;
}

const std::string& FontAliasFile() { return AliasFileSlot(); }
void SetFontAliasFile(std::string path) { AliasFileSlot() = std::move(path); }

bool MatchFontFace(std::string_view family, uint8_t charset, bool bold, bool italic,
                   TFontFaceMatch& match) {
  FcConfig* config = Config();
  if (!config) return false;
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return false;
  if (!family.empty()) FcPatternAddString(pattern.get(), FC_FAMILY, Fc(std::string(family)));
  const std::string_view lang = CharsetLanguage(charset);
  if (!lang.empty()) FcPatternAddString(pattern.get(), FC_LANG, Fc(std::string(lang)));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  // fontconfig expects both substitutions before a sort: first the configuration's rules, which
  // bring in the aliases, then defaults for properties still unset.
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return false;
  FcDefaultSubstitute(pattern.get());

  // The best outline font with a file: a bitmap font never stands in.
  FcResult result = FcResultNoMatch;
  // FcFalse turns trimming off, so fonts that add no new characters stay in the list and the loop
  // can still reach an outline face among them.
  FontSetPtr sorted(FcFontSort(config, pattern.get(), FcFalse, nullptr, &result));
  if (!sorted) return false;
  for (int i = 0; i < sorted->nfont; ++i) {
    FcPattern* font = sorted->fonts[i];
    FcChar8* file = nullptr;
    if (!IsOutline(font) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
      continue;
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    double weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    GetNumber(font, FC_WEIGHT, weight);
    GetNumber(font, FC_SLANT, slant);
    // match is written only once a usable face is found; on every false return it keeps its
    // earlier contents.
    match.File = reinterpret_cast<const char*>(file);
    match.Index = index;
    match.Family = FirstFamily(font);
    // A demibold face already passes as bold and is not thickened further. Likewise an oblique
    // face counts as slanted, because only a roman one gets the synthetic slant.
    match.SyntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
    match.SyntheticItalic = italic && slant == FC_SLANT_ROMAN;
    return true;
  }
  return false;
}

std::vector<std::string> ListFontFamilies() {
  PatternPtr pattern(FcPatternCreate());
  std::vector<std::string> names;
  FontSetPtr fonts = ListOutlineFonts(pattern.get());
  if (!fonts) return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    std::string name = FirstFamily(fonts->fonts[i]);
    if (!name.empty()) names.push_back(std::move(name));
  }
  // A family appears once for each of its styles, and std::unique drops only neighbouring
  // duplicates, so the sort must come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> ListFontFamilies(uint8_t charset) {
  const std::string_view lang = CharsetLanguage(charset);
  // A set without a language, such as symbol, cannot be filtered and gets the full list.
  if (lang.empty()) return ListFontFamilies();
  PatternPtr pattern(FcPatternCreate());
  std::unique_ptr<FcLangSet, LangSetDeleter> langs(FcLangSetCreate());
  std::vector<std::string> names;
  if (!pattern || !langs) return names;
  FcLangSetAdd(langs.get(), Fc(std::string(lang)));
  FcPatternAddLangSet(pattern.get(), FC_LANG, langs.get());
  FontSetPtr fonts = ListOutlineFonts(pattern.get());
  if (!fonts) return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    // fontconfig lists a font whose languages include one of the territory
    // forms; keep those that cover the language itself.
    if (!HasLang(LangsOf(fonts->fonts[i]), lang)) continue;
    std::string name = FirstFamily(fonts->fonts[i]);
    if (!name.empty()) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<uint8_t> ListFontCharsets(std::string_view family) {
  std::vector<uint8_t> sets;
  FontSetPtr fonts = ListFamilyFonts(family);
  if (!fonts) return sets;
  // Looping over character sets on the outside keeps the table's order, and the break adds a set
  // once even if several styles of the family cover it.
  for (uint8_t charset : kListedCharsets) {
    for (int i = 0; i < fonts->nfont; ++i) {
      if (HasLang(LangsOf(fonts->fonts[i]), CharsetLanguage(charset))) {
        sets.push_back(charset);
        break;
      }
    }
  }
  return sets;
}

bool FontFaceExists(std::string_view name) {
  const bool vertical = !name.empty() && name[0] == '@';
  // The marker is not part of the installed family name. A lone "@" leaves an empty name, which
  // finds nothing.
  if (vertical) name.remove_prefix(1);
  FontSetPtr fonts = ListFamilyFonts(name);
  if (!fonts) return false;
  for (int i = 0; i < fonts->nfont; ++i)
    if (!vertical || CoversCjk(LangsOf(fonts->fonts[i]))) return true;
  return false;
}

bool VerticalFormExists(std::string_view family, uint8_t charset) {
  FontSetPtr fonts = ListFamilyFonts(family);
  if (!fonts) return false;
  const std::string_view lang = CharsetLanguage(charset);
  for (int i = 0; i < fonts->nfont; ++i) {
    const FcLangSet* langs = LangsOf(fonts->fonts[i]);
    // One and the same font must pass both tests. A set without a language needs only the CJK
    // coverage.
    if (CoversCjk(langs) && (lang.empty() || HasLang(langs, lang))) return true;
  }
  return false;
}

}  // namespace kp
