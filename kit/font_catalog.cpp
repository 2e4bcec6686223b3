#include "kit/font_catalog.h"

#include <algorithm>
#include <array>

#include "raster/language.h"

namespace kp {
namespace {

TListFontCatalog g_emptyCatalog;
IFontCatalog* g_catalog = nullptr;

// The Debian faces of the interface font, with the heights of their places.
constexpr std::array<TUIFontPlace, 5> kPlaces{{
    {"DejaVu Sans", -11},       // fonts-dejavu-core
    {"Noto Sans", -11},         // fonts-noto-core
    {"IPAPGothic", -12},        // fonts-ipafont-gothic: the Japanese interface face
    {"Noto Sans CJK JP", -12},  // fonts-noto-cjk
    {"Liberation Sans", -11},   // fonts-liberation2
}};

// The faces a simplified Chinese interface tries before those: each covers
// the whole set, so that no character of a label is drawn in another face.
constexpr std::array<TUIFontPlace, 2> kChinesePlaces{{
    {"Noto Sans CJK SC", -12},     // fonts-noto-cjk
    {"WenQuanYi Micro Hei", -12},  // fonts-wqy-microhei
}};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case is ignored for ASCII letters; other bytes compare as they are.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

bool Covers(const TFontFamily& family, uint8_t charset) {
  TWritingSystem needed;
  switch (charset) {
    case kCharsetShiftJis: needed = TWritingSystem::Japanese; break;
    case kCharsetGb2312: needed = TWritingSystem::SimplifiedChinese; break;
    case kCharsetAnsi: needed = TWritingSystem::Latin; break;
    default: return true;
  }
  return std::find(family.Systems.begin(), family.Systems.end(), needed) != family.Systems.end();
}

}  // namespace

IFontCatalog* InstallFontCatalog(IFontCatalog* catalog) {
  IFontCatalog* previous = g_catalog;
  g_catalog = catalog;
  return previous;
}

IFontCatalog& FontCatalog() { return g_catalog ? *g_catalog : g_emptyCatalog; }

bool IsFontInstalled(IFontCatalog& catalog, std::string_view face, uint8_t charset) {
  for (const TFontFamily& family : catalog.Families())
    if (SameName(family.Name, face) && Covers(family, charset)) return true;
  return false;
}

std::span<const TUIFontPlace> UIFontPlaces() { return kPlaces; }

std::span<const TUIFontPlace> ChineseUIFontPlaces() { return kChinesePlaces; }

namespace {

// The first place of the list whose face is installed for the set.
bool TakeFirstPlace(TFont& font, IFontCatalog& catalog, uint8_t charset, std::span<const TUIFontPlace> places) {
  for (const TUIFontPlace& place : places) {
    if (!IsFontInstalled(catalog, place.Face, charset)) continue;
    font.Name = std::string(place.Face);
    font.Height = place.Height;
    return true;
  }
  return false;
}

}  // namespace

bool ChooseUIFont(TFont& font, IFontCatalog& catalog, uint8_t charset) {
  font.Charset = charset;
  // The default set stands for the set of the interface's own texts.
  const bool anySet = charset != kCharsetShiftJis && charset != kCharsetGb2312 && charset != kCharsetAnsi;
  uint8_t texts = charset;
  if (anySet) texts = ProcessLanguage() == TLanguage::Chinese ? kCharsetGb2312 : kCharsetShiftJis;
  if (texts == kCharsetGb2312 && TakeFirstPlace(font, catalog, texts, kChinesePlaces)) return true;
  if (TakeFirstPlace(font, catalog, texts, kPlaces)) return true;
  // Without a face for those texts the default set takes any face of the
  // list; the others then draw in a face the system chooses.
  return anySet && TakeFirstPlace(font, catalog, charset, kPlaces);
}

bool ChooseUIFont(TFont& font, uint8_t charset) { return ChooseUIFont(font, FontCatalog(), charset); }

}  // namespace kp
