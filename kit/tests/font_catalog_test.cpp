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

struct ChoiceCase {
  const char* Name;
  std::vector<TFontFamily> Installed;
  uint8_t Charset;
  bool Found;
  const char* Face;  // with Found false: the font's own name, untouched
  int32_t Height;
};

TEST(ChooseUIFont, FirstInstalledPlaceForTheCharacterSet) {
  const ChoiceCase cases[] = {
      {"all, default set", {kLiberation, kNotoCjk, kIpa, kNoto, kDejaVu}, 1, true, "DejaVu Sans", -11},
      {"all, Japanese: Latin faces skipped", {kLiberation, kIpa, kNoto, kDejaVu}, 128, true,
       "IPAPGothic", -12},
      {"without places 1 and 2", {kIpa, kLiberation}, 128, true, "IPAPGothic", -12},
      {"without places 1 and 2, default set", {kIpa, kLiberation}, 1, true, "IPAPGothic", -12},
      {"Chinese: only the CJK face covers it", {kIpa, kNotoCjk, kDejaVu}, 134, true,
       "Noto Sans CJK JP", -12},
      {"Chinese without a Chinese face", {kIpa, kDejaVu}, 134, false, "Keep Me", -15},
      {"the last place", {kLiberation}, 1, true, "Liberation Sans", -11},
      {"ANSI: any face covering Latin", {kLiberation, kIpa}, 0, true, "IPAPGothic", -12},
      {"nothing installed", {}, 128, false, "Keep Me", -15},
      {"names compare without case", {{"ipapgothic", {WS::Japanese}}}, 128, true, "IPAPGothic",
       -12},
  };
  for (const ChoiceCase& c : cases) {
    TListFontCatalog catalog(c.Installed);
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
  EXPECT_FALSE(ChooseUIFont(font, 1));  // the default catalog lists nothing
  TListFontCatalog catalog({kDejaVu});
  ScopedFontCatalog scoped(&catalog);
  EXPECT_TRUE(IsFontInstalled(FontCatalog(), "DEJAVU SANS", 1));
  EXPECT_FALSE(IsFontInstalled(FontCatalog(), "DejaVu", 1));
  EXPECT_TRUE(ChooseUIFont(font, 1));
  EXPECT_EQ(font.Name, "DejaVu Sans");
}

// The caption strip takes the build's character set: Japanese in Kestrelpad,
// the default set in KestrelpadCn.
TEST(ChooseUIFont, CaptionStripTakesTheBuildsCharacterSet) {
  TListFontCatalog catalog({kDejaVu, kIpa});
  ScopedFontCatalog scoped(&catalog);
  testing::FixedCellTextRenderer renderer;
  ScopedTextRenderer text(&renderer);
  TMemoryGraphic surface({10, 10});
  for (auto [language, face, charset] :
       {std::tuple{TLanguage::Japanese, "IPAPGothic", kCharsetShiftJis},
        std::tuple{TLanguage::Chinese, "DejaVu Sans", kCharsetDefault}}) {
    ScopedLanguage scopedLanguage(language);
    TRectLTRB rect{0, 0, 0, 0};
    ASSERT_TRUE(AppearanceManager().DrawCaptionBar(surface, "Tools", rect, kDtCalcRect, true));
    EXPECT_EQ(renderer.LastFont.Name, face);
    EXPECT_EQ(renderer.LastFont.Charset, charset);
  }
}

}  // namespace
}  // namespace kp
