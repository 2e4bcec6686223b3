// The interface font: the installed families, and the chooser that gives
// every control the same face.
//
// The kit links no font library, so it sees the installed families through
// the small catalog interface below. The interface layer installs one over
// Qt's font database when the program starts (widgets/qt_font_catalog.h), since Qt
// draws the controls' text; tests install a list of their own. Without one,
// no family is installed and the chooser leaves the font as it is.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/text_renderer.h"

namespace kp {

// The writing systems the chooser distinguishes.
enum class TWritingSystem : uint8_t { Latin, Japanese, SimplifiedChinese, Other };

struct TFontFamily {
  std::string Name;
  std::vector<TWritingSystem> Systems;
};

class IFontCatalog {
 public:
  virtual ~IFontCatalog() = default;
  // The installed families, each with the writing systems it covers.
  virtual const std::vector<TFontFamily>& Families() = 0;
};

// A catalog holding a fixed list.
class TListFontCatalog final : public IFontCatalog {
 public:
  TListFontCatalog() = default;
  explicit TListFontCatalog(std::vector<TFontFamily> families) : families_(std::move(families)) {}
  const std::vector<TFontFamily>& Families() override { return families_; }

 private:
  std::vector<TFontFamily> families_;
};

// Installs a catalog (nullptr puts back the empty default) and returns the
// previous one (nullptr for the default). The caller keeps it alive while it
// is installed.
IFontCatalog* InstallFontCatalog(IFontCatalog* catalog);
// The installed catalog; never null.
IFontCatalog& FontCatalog();

class ScopedFontCatalog {
 public:
  explicit ScopedFontCatalog(IFontCatalog* catalog) : previous_(InstallFontCatalog(catalog)) {}
  ~ScopedFontCatalog() { InstallFontCatalog(previous_); }
  ScopedFontCatalog(const ScopedFontCatalog&) = delete;
  ScopedFontCatalog& operator=(const ScopedFontCatalog&) = delete;

 private:
  IFontCatalog* previous_;
};

// A family of that name (compared without regard to case) covering the
// character set: 128 needs Japanese, 134 simplified Chinese, 0 Latin; any
// other set (1, the default) takes every family.
bool IsFontInstalled(IFontCatalog& catalog, std::string_view face, uint8_t charset);

// One place of the interface font's list.
struct TUIFontPlace {
  std::string_view Face;
  int32_t Height;
};
// The faces tried, in order: a Latin face, a wider Latin face, the Japanese
// interface face, a second Japanese face, and a last Latin face.
std::span<const TUIFontPlace> UIFontPlaces();
// The faces a simplified Chinese interface tries first: two Chinese faces.
std::span<const TUIFontPlace> ChineseUIFontPlaces();

// Sets the font's character set, then the name and height of the first place
// whose face is installed for that set. The default set (1) asks for the set
// of the interface's texts, Japanese or simplified Chinese by the process
// language, and takes any face of the list only when none covers it; a
// simplified Chinese set tries the Chinese places first. When no place
// serves, the name and height stay as they were and the result is false.
bool ChooseUIFont(TFont& font, IFontCatalog& catalog, uint8_t charset);
// The same with the installed catalog.
bool ChooseUIFont(TFont& font, uint8_t charset);

}  // namespace kp
