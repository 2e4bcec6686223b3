/*
 * Checks how a user interface font is picked from the installed families by character set, process
 * language and a fixed order of preference. Each test builds a list catalog and passes it in or
 * installs it for a scope, then reads back what ChooseUIFont wrote into the font. The last test
 * follows the choice through caption drawing, with a text renderer that remembers the font it was
 * given.
 */
#include "kit/font_catalog.h"

#include <gtest/gtest.h>

#include "raster/language.h"
#include "testing/kit/fixed_cell_text_renderer.h"
#include "kit/appearance.h"
#include "kit/memory_graphic.h"

namespace kp {
namespace {

using WS = TWritingSystem;

const TFontFamily kDejaVu{"DejaVu Sans", {WS::Latin}};
const TFontFamily kNoto{"Noto Sans", {WS::Latin}};
const TFontFamily kIpa{"IPAPGothic", {WS::Latin, WS::Japanese}};
const TFontFamily kNotoCjk{"Noto Sans CJK JP", {WS::Latin, WS::Japanese, WS::SimplifiedChinese}};
const TFontFamily kLiberation{"Liberation Sans", {WS::Latin}};

// These two cover the same writing systems as the JP face above, so where a case prefers one of
// them over it, the name decides and not the coverage.
const TFontFamily kNotoCjkSc{"Noto Sans CJK SC", {WS::Latin, WS::Japanese, WS::SimplifiedChinese}};
const TFontFamily kWqy{"WenQuanYi Micro Hei", {WS::Latin, WS::Japanese, WS::SimplifiedChinese}};

struct ChoiceCase {
  const char* Name;
  std::vector<TFontFamily> Installed;
  uint8_t Charset;
  TLanguage Texts;  // the process language
  bool Found;
  const char* Face;  // with Found false: the font's own name, untouched
  int32_t Height;
};

TEST(ChooseUIFont, FirstInstalledPlaceForTheCharacterSet) {
  const TLanguage ja = TLanguage::Japanese, zh = TLanguage::Chinese;
  // The order of the installed list does not matter: Liberation Sans comes first in several rows
  // and wins only when alone. Character set 128 asks for Japanese and 134 for Chinese, whatever
  // the language, while 1 lets the language of the texts decide. A match takes the spelling and
  // height of the preference list, so an installed "ipapgothic" gives "IPAPGothic" at -12.
  const ChoiceCase cases[] = {
      {"Japanese: Latin faces skipped", {kLiberation, kIpa, kNoto, kDejaVu}, 128, ja, true, "IPAPGothic", -12},
      {"without places 1 and 2", {kIpa, kLiberation}, 128, ja, true, "IPAPGothic", -12},
      {"default set, Japanese texts: the Japanese face", {kLiberation, kNotoCjk, kIpa, kNoto, kDejaVu}, 1, ja,
       true, "IPAPGothic", -12},
      {"default set, Chinese texts: a Chinese face before the list",
       {kLiberation, kNotoCjk, kIpa, kNoto, kDejaVu, kWqy}, 1, zh, true, "WenQuanYi Micro Hei", -12},
      {"the Chinese faces in their order", {kWqy, kNotoCjkSc, kDejaVu}, 1, zh, true, "Noto Sans CJK SC", -12},
      {"Chinese set: a Chinese face first", {kIpa, kNotoCjk, kWqy}, 134, zh, true, "WenQuanYi Micro Hei", -12},
      {"Chinese set: else a listed face covering it", {kIpa, kNotoCjk, kDejaVu}, 134, zh, true,
       "Noto Sans CJK JP", -12},
      {"default set, Chinese texts, no face covers them: the first listed face", {kIpa, kDejaVu}, 1, zh, true,
       "DejaVu Sans", -11},
      {"Chinese set without a Chinese face", {kIpa, kDejaVu}, 134, zh, false, "Keep Me", -15},
      {"default set, the last place", {kLiberation}, 1, ja, true, "Liberation Sans", -11},
      {"ANSI: any face covering Latin", {kLiberation, kIpa}, 0, zh, true, "IPAPGothic", -12},
      {"nothing installed", {}, 128, ja, false, "Keep Me", -15},
      {"nothing installed, default set", {}, 1, zh, false, "Keep Me", -15},
      {"names compare without case", {{"ipapgothic", {WS::Japanese}}}, 128, ja, true, "IPAPGothic", -12},
  };
  for (const ChoiceCase& c : cases) {
    ScopedLanguage language(c.Texts);
    TListFontCatalog catalog(c.Installed);
    // The starting name, height and character set differ from what a match writes, so a failed
    // choice shows as an untouched name and height.
    TFont font{"Keep Me", -15, fsBold, kCharsetAnsi};
    EXPECT_EQ(ChooseUIFont(font, catalog, c.Charset), c.Found) << c.Name;
    EXPECT_EQ(font.Name, c.Face) << c.Name;
    EXPECT_EQ(font.Height, c.Height) << c.Name;
    EXPECT_EQ(font.Charset, c.Charset) << c.Name;  // set in every case
    EXPECT_EQ(font.Style, fsBold) << c.Name;
  }
}

TEST(ChooseUIFont, InstalledCatalogServesAndDefaultsToNone) {
  TFont font;
  // This has to run before the catalog below is installed.
  EXPECT_FALSE(ChooseUIFont(font, 1));  // the default catalog lists nothing
  TListFontCatalog catalog({kDejaVu});
  ScopedFontCatalog scoped(&catalog);
  EXPECT_TRUE(IsFontInstalled(FontCatalog(), "DEJAVU SANS", 1));
  // The whole name has to match; a leading part of it is not enough.
  EXPECT_FALSE(IsFontInstalled(FontCatalog(), "DejaVu", 1));
  EXPECT_TRUE(ChooseUIFont(font, 1));
  EXPECT_EQ(font.Name, "DejaVu Sans");
}

// The caption strip takes the build's character set: Japanese in Kestrelpad,
// the default set in KestrelpadCn, which asks for a face of its Chinese texts.
TEST(ChooseUIFont, CaptionStripTakesTheBuildsCharacterSet) {
  // One catalog serves both passes, so only the language can change the face.
  TListFontCatalog catalog({kDejaVu, kIpa, kWqy});
  ScopedFontCatalog scoped(&catalog);
  testing::FixedCellTextRenderer renderer;
  ScopedTextRenderer text(&renderer);
  TMemoryGraphic surface({10, 10});
  for (auto [language, face, charset] :
       {std::tuple{TLanguage::Japanese, "IPAPGothic", kCharsetShiftJis},
        std::tuple{TLanguage::Chinese, "WenQuanYi Micro Hei", kCharsetDefault}}) {
    ScopedLanguage scopedLanguage(language);
    // The rectangle starts empty in each pass because kDtCalcRect measures the text into it. A
    // face kept from the Japanese pass would fail the Chinese one.
    TRectLTRB rect{0, 0, 0, 0};
    ASSERT_TRUE(AppearanceManager().DrawCaptionBar(surface, "Tools", rect, kDtCalcRect, true));
    EXPECT_EQ(renderer.LastFont.Name, face);
    EXPECT_EQ(renderer.LastFont.Charset, charset);
  }
}

}  // namespace
}  // namespace kp
