#include "widgets/qt_font_catalog.h"

#include <gtest/gtest.h>

#include "paint/font_faces.h"

namespace kp {
namespace {

// The program's packages install IPAPGothic (fonts-ipafont-gothic): with
// the faces Qt lists it is the Japanese interface face, the Latin faces
// before it being skipped.
TEST(QtFontCatalog, FindsIPAPGothicForTheJapaneseSet) {
  QtFontCatalog catalog;
  ASSERT_FALSE(catalog.Families().empty());
  EXPECT_TRUE(IsFontInstalled(catalog, "IPAPGothic", kCharsetShiftJis));
  EXPECT_FALSE(IsFontInstalled(catalog, "DejaVu Sans", kCharsetShiftJis));
  TFont font;
  ASSERT_TRUE(ChooseUIFont(font, catalog, kCharsetShiftJis));
  EXPECT_EQ(font.Name, "IPAPGothic");
  EXPECT_EQ(font.Height, -12);
  EXPECT_EQ(font.Charset, kCharsetShiftJis);
}

// The engine asks fontconfig, the interface asks Qt: both see the same faces.
TEST(QtFontCatalog, AgreesWithTheEnginesFaceCheck) {
  QtFontCatalog catalog;
  for (const TUIFontPlace& place : UIFontPlaces())
    EXPECT_EQ(IsFontInstalled(catalog, place.Face, kCharsetDefault), FontFaceExists(place.Face))
        << place.Face;
  EXPECT_FALSE(IsFontInstalled(catalog, "No Such Face Here", kCharsetDefault));
}

}  // namespace
}  // namespace kp
