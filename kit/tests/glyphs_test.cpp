/*
 * Checks how a BMP strip of stacked 24 × 24 glyphs is cut into images and tinted for each state,
 * and how a label model shows, centres and drags with them. SheetBmp builds small sheets in memory
 * where red carries alpha and green the mix from ink (0) to paper (255); Tint works out the pixel
 * to expect from the same two numbers. Sheets that can't be read and numbers out of range must end
 * in a clear image of full size. The GlyphLabel fixture ties one label to a two-glyph manager and
 * logs its callbacks as strings, so tests can compare their order and values.
 */
#include "kit/glyphs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kit/glyph_label.h"

namespace kp {
namespace {

const TUIColors kColours = MakeUIColors();
// Built from kColours, so it has to stay below it: globals of one file are initialised in the
// order they are written.
const TGlyphTints kTints = GlyphTints(kColours);

// A 24-bit bottom-up BMP file of the given rows (top first), each pixel
// given as (red, green); blue is 0.
std::vector<uint8_t> SheetBmp(const std::vector<std::vector<std::pair<int, int>>>& rows) {
  // The first row sets the width for the whole sheet, so rows must not be empty and the others
  // must be at least as long.
  const int32_t width = static_cast<int32_t>(rows.at(0).size());
  const int32_t height = static_cast<int32_t>(rows.size());
  // BMP rows are padded to a multiple of 4 bytes: 24 pixels take 72 bytes and need no padding, 23
  // pixels take 69 and are padded to 72.
  const int32_t rowBytes = (width * 3 + 3) & ~3;
  // Zero filling also settles the blue bytes, the row padding and the header fields not set below.
  // A 24 × 48 sheet comes to 54 + 72 × 48 = 3510 bytes.
  std::vector<uint8_t> file(54 + static_cast<size_t>(rowBytes) * height, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    // Lowest byte first, as BMP headers store numbers, whatever the byte order of the machine
    // running the test.
    for (int k = 0; k < 4; ++k) file[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  // A positive height marks the rows as stored bottom-up, which the row address in the loop below
  // must match.
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  put32(34, static_cast<uint32_t>(rowBytes * height));
  for (int32_t y = 0; y < height; ++y) {
    // Row 0 of the input goes last in the file: with 48 rows it starts at 54 + 47 × 72 = 3438.
    uint8_t* row = file.data() + 54 + static_cast<size_t>(height - 1 - y) * rowBytes;
    for (int32_t x = 0; x < width; ++x) {
      // Pixels are stored blue, green, red. Byte x * 3 stays 0, so a reader that took the first
      // byte for red would find alpha 0 everywhere.
      row[x * 3 + 1] = static_cast<uint8_t>(rows[y][x].second);
      row[x * 3 + 2] = static_cast<uint8_t>(rows[y][x].first);
    }
  }
  return file;
}

// Two glyphs: paper everywhere at alpha 0, but glyph 0 has full ink at
// alpha 200 in its top-left pixel and at alpha 255 in its pixel (12, 12),
// glyph 1 half ink at alpha 255 in its top-right pixel and paper at alpha
// 90 in its bottom-left one.
std::vector<uint8_t> TwoGlyphSheet() {
  // Rows 0 to 23 are glyph 0 and rows 24 to 47 glyph 1, so row 24 is the top of glyph 1 and row 47
  // its bottom.
  std::vector<std::vector<std::pair<int, int>>> rows(48, std::vector<std::pair<int, int>>(24, {0, 255}));
  rows[0][0] = {200, 0};
  rows[12][12] = {255, 0};
  rows[24][23] = {255, 128};
  rows[47][0] = {90, 255};
  return SheetBmp(rows);
}

// Looks at alpha only, so the colour under a clear pixel doesn't matter here. The size check comes
// first because an empty image would otherwise pass without a single pixel being looked at.
bool GlyphAllClear(const TMemoryGraphic& image) {
  if (image.Width() != kGlyphSide || image.Height() != kGlyphSide) return false;
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x)
      if (ChannelA(image.GetPixel(x, y)) != 0) return false;
  return true;
}

uint32_t Tint(const TGlyphTint& t, int green, int alpha) {
  // Weight of the ink: green 0 gives 1 (all ink), 255 gives 0 (all paper), 128 gives 127 / 255,
  // about 0.498.
  const float w = static_cast<float>(255 - green) / 255.0f;
  auto c = [&](uint32_t (*channel)(uint32_t)) {
    return ChannelBlend(static_cast<uint8_t>(channel(t.Paper)), static_cast<uint8_t>(channel(t.Ink)), w);
  };
  // MakePixel takes blue first and alpha last. The alpha passes through unblended, since the tint
  // only affects colour.
  return MakePixel(c(ChannelB), c(ChannelG), c(ChannelR), static_cast<uint8_t>(alpha));
}

TEST(ToolGlyphs, SheetIsReadUprightAndTintedPerState) {
  const std::vector<uint8_t> sheet = TwoGlyphSheet();
  const TkPGlyphManager glyphs(sheet.data(), static_cast<int64_t>(sheet.size()), kTints);
  ASSERT_TRUE(glyphs.Loaded());
  for (int32_t s = 0; s < kGlyphStateCount; ++s) {
    SCOPED_TRACE(s);
    const TGlyphTint& t = kTints[s];
    const TMemoryGraphic& g0 = glyphs.GetGlyph(0, s);
    const TMemoryGraphic& g1 = glyphs.GetGlyph(1, s);
    // Read upside down, glyph 0 would be the sheet's bottom glyph.
    EXPECT_EQ(g0.GetPixel(0, 0), Tint(t, 0, 200));
    EXPECT_EQ(g0.GetPixel(0, 23), Tint(t, 255, 0));
    // The only pixel with a partial blend; the others here are pure ink or pure paper and would
    // pass with a wrong rounding or mixing rule.
    EXPECT_EQ(g1.GetPixel(23, 0), Tint(t, 128, 255));
    EXPECT_EQ(g1.GetPixel(0, 23), Tint(t, 255, 90));
    EXPECT_EQ(g1.GetPixel(0, 0), Tint(t, 255, 0));
    // Full ink is the ink, paper the paper; alpha comes from red alone.
    EXPECT_EQ(g0.GetPixel(0, 0) & 0xFFFFFFu, t.Ink & 0xFFFFFFu);
    EXPECT_EQ(g1.GetPixel(0, 23), (t.Paper & 0xFFFFFFu) | (90u << 24));
  }
  // Disabled: ink GrayText on BtnFace (a read sheet tints every pixel, the
  // clear ones too).
  const TMemoryGraphic& off = glyphs.GetGlyph(0, gsDisabled);
  EXPECT_EQ(off.GetPixel(0, 0), WithAlpha(kColours.GrayText, 200));
  EXPECT_EQ(glyphs.GetGlyph(1, gsDisabled).GetPixel(0, 23), WithAlpha(kColours.BtnFace, 90));
  EXPECT_EQ(off.GetPixel(5, 5), WithAlpha(kColours.BtnFace, 0));
  // These lines tie the tint table to named interface colours. The loop above takes its expected
  // values from kTints, so it would pass with any tints.
  EXPECT_EQ(glyphs.GetGlyph(0, gsActive).GetPixel(0, 0), WithAlpha(kColours.Highlight, 200));
  EXPECT_EQ(glyphs.GetGlyph(0, gsNone).GetPixel(0, 0), WithAlpha(kColours.WindowText, 200));
  // Glyphs the sheet does not hold stay clear.
  EXPECT_TRUE(GlyphAllClear(glyphs.GetGlyph(2, gsNone)));
  EXPECT_TRUE(GlyphAllClear(glyphs.GetGlyph(kgMenu, gsDisabled)));
}

TEST(ToolGlyphs, UnreadableSheetLeavesEveryGlyphClear) {
  std::vector<uint8_t> sheet = TwoGlyphSheet();
  // Keeps the 54 header bytes and 46 bytes of pixels, so the header is intact but promises far
  // more data than there is.
  std::vector<uint8_t> truncated(sheet.begin(), sheet.begin() + 100);
  // As long as the good sheet, so only its content can get it refused.
  std::vector<uint8_t> garbage(sheet.size(), 0x5A);
  // Every pixel is opaque ink, so any glyph cut from this sheet would show up as not clear.
  const std::vector<uint8_t> narrow = SheetBmp(std::vector<std::vector<std::pair<int, int>>>(
      48, std::vector<std::pair<int, int>>(23, {255, 0})));
  struct Case {
    const char* name;
    const uint8_t* data;
    int64_t size;
  } cases[] = {
      {"none", nullptr, 0},
      {"truncated", truncated.data(), static_cast<int64_t>(truncated.size())},
      {"garbage", garbage.data(), static_cast<int64_t>(garbage.size())},
      {"size too small", sheet.data(), 54},
      {"narrower than a glyph", narrow.data(), static_cast<int64_t>(narrow.size())},
  };
  // The "size too small" case points at a complete sheet but states 54 bytes, so the stated size
  // must count, not what lies behind the pointer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TkPGlyphManager glyphs(c.data, c.size, kTints);
    EXPECT_FALSE(glyphs.Loaded());
    for (int32_t g = 0; g < kGlyphCount; ++g)
      for (int32_t s = 0; s < kGlyphStateCount; ++s) {
        const TMemoryGraphic& image = glyphs.GetGlyph(g, s);
        ASSERT_TRUE(GlyphAllClear(image)) << g << " " << s;
        // Without a sheet no tint is applied: the pixel is the state's Background exactly, colour
        // included, where a loaded sheet gives clear pixels the paper colour.
        ASSERT_EQ(image.GetPixel(5, 5), kTints[s].Background);
      }
  }
}

TEST(ToolGlyphs, OutOfRangeGlyphsAndStatesGiveTheClearImage) {
  const std::vector<uint8_t> sheet = TwoGlyphSheet();
  const TkPGlyphManager glyphs(sheet.data(), static_cast<int64_t>(sheet.size()), kTints);
  // Glyph and state need separate range checks: in a flat glyph-by-state table, glyph 0 with state
  // kGlyphStateCount would land on glyph 1.
  const std::pair<int32_t, int32_t> cases[] = {
      {kGlyphCount, gsNone}, {255, gsNone}, {-1, gsNone}, {kNoGlyph, gsActive},
      {0, kGlyphStateCount}, {0, -1},       {0, 255},     {INT32_MIN, INT32_MAX},
  };
  for (const auto& [glyph, state] : cases) {
    SCOPED_TRACE(std::to_string(glyph) + " " + std::to_string(state));
    EXPECT_TRUE(GlyphAllClear(glyphs.GetGlyph(glyph, state)));
  }
  // A glyph number beyond the tables is no glyph.
  for (int32_t kind : {-1, 18, 255}) EXPECT_EQ(PaintKindGlyphType(kind), kNoGlyph) << kind;
  // 18 and 38 are the first numbers past the tables; the mapping test below covers 17 and 37, the
  // last ones that have a glyph.
  for (int32_t tool : {-1, 38, 255}) EXPECT_EQ(ToolGlyphType(tool), kNoGlyph) << tool;
}

TEST(ToolGlyphs, ToolsAndPaintKindsMapToTheirGlyphs) {
  EXPECT_EQ(ToolGlyphType(12), kgBlur1);
  EXPECT_EQ(ToolGlyphType(10), kgFingertip4);
  EXPECT_EQ(ToolGlyphType(0), kgPencil4);
  EXPECT_EQ(ToolGlyphType(37), kgZoom);
  EXPECT_EQ(PaintKindGlyphType(0), kgPencil1);
  EXPECT_EQ(PaintKindGlyphType(5), kgBlur1);
  EXPECT_EQ(PaintKindGlyphType(14), kgFingertip4);
  EXPECT_EQ(PaintKindGlyphType(17), kgDodge4);
}

TEST(ToolGlyphs, BuiltInSheetHoldsEightySevenDistinctGlyphs) {
  // Pins the size of the built-in data, so a replaced sheet has to be acknowledged here.
  ASSERT_EQ(ToolGlyphSheetSize(), 150392);
  const TkPGlyphManager& glyphs = GlyphManager();
  ASSERT_TRUE(glyphs.Loaded());
  std::set<std::vector<uint32_t>> seen;
  for (int32_t g = 0; g < kGlyphCount; ++g) {
    const TMemoryGraphic& image = glyphs.GetGlyph(g, gsNone);
    // Copies the image as one run of pixels, which relies on its rows lying back to back.
    std::vector<uint32_t> pixels(image.Bits(), image.Bits() + kGlyphSide * kGlyphSide);
    int inked = 0;
    // Counts pixels that are more than half opaque and not pure paper, so a glyph of bare paper
    // counts as blank. Paper comes from kTints, so the shared manager must use the same colours.
    for (uint32_t p : pixels) inked += ChannelA(p) > 128 && (p & 0xFFFFFFu) != (kTints[gsNone].Paper & 0xFFFFFFu);
    EXPECT_GT(inked, 20) << g;
    // insert reports false when an equal image is already in the set, which catches a glyph cut
    // from the wrong place or drawn twice.
    EXPECT_TRUE(seen.insert(pixels).second) << "glyph " << g << " repeats another";
  }
}

// ---- the glyph label ---------------------------------------------------------------

class GlyphLabel : public ::testing::Test {
 protected:
  GlyphLabel() : label(glyphs) {
    // The owner supplies the starting value through the reference; the label then counts from it.
    label.OnBeginDrag = [this](float& v) {
      events.push_back("begin");
      v = start;
    };
    label.OnDrag = [this](float v) { events.push_back("drag " + std::to_string(v)); };
    label.OnEndDrag = [this](float v) { events.push_back("end " + std::to_string(v)); };
    label.OnDblClick = [this] { events.push_back("double"); };
  }
  // Order matters: glyphs reads sheet, and label is constructed from glyphs, so each must be
  // declared after the one it uses.
  std::vector<uint8_t> sheet = TwoGlyphSheet();
  TkPGlyphManager glyphs{sheet.data(), static_cast<int64_t>(sheet.size()), kTints};
  TGlyphLabelModel label;
  float start = 0;
  std::vector<std::string> events;
};

TEST_F(GlyphLabel, ScrubMovesOneUnitPerHundredPixels) {
  start = 1.5f;
  label.MouseDown(TLabelButton::Left, 40, false);
  label.MouseMove(140, false);
  EXPECT_FLOAT_EQ(label.Value(), 2.5f);
  // The release applies its own position: 290 − 40 = 250 pixels, so 1.5 + 2.5 = 4. It reports only
  // "end", with no further "drag".
  label.MouseUp(TLabelButton::Left, 290);
  EXPECT_EQ(label.Value(), 4.0f);
  EXPECT_FALSE(label.Dragging());

  // A new press asks for the start value again: 1.5 − 50 / 100 = 1, not 4 − 0.5. Positions left of
  // the label, such as −10, count as well.
  label.MouseDown(TLabelButton::Left, 40, false);
  label.MouseUp(TLabelButton::Left, -10);
  EXPECT_EQ(label.Value(), 1.0f);
  EXPECT_EQ(events, (std::vector<std::string>{"begin", "drag 2.500000", "end 4.000000", "begin",
                                               "end 1.000000"}));
}

TEST_F(GlyphLabel, OnlyAPlainLeftPressStartsADrag) {
  label.MouseDown(TLabelButton::Right, 10, false);
  label.MouseDown(TLabelButton::Left, 10, true);
  label.MouseMove(50, false);
  // With no drag under way, a release must not report an "end" without its "begin".
  label.MouseUp(TLabelButton::Left, 50);
  EXPECT_FALSE(label.Dragging());
  EXPECT_TRUE(events.empty());
  // A right release does not end a drag; a move with the double flag is not one.
  label.MouseDown(TLabelButton::Left, 10, false);
  label.MouseUp(TLabelButton::Right, 60);
  label.MouseMove(60, true);
  EXPECT_TRUE(label.Dragging());
  EXPECT_EQ(events, (std::vector<std::string>{"begin"}));
}

TEST_F(GlyphLabel, ReadOnlyShowsItsGlyphAndFiresNothing) {
  label.SetGlyphType(kgPencil1);
  label.SetReadOnly(true);
  // Compares addresses: the label hands out the manager's own image, not a copy.
  EXPECT_EQ(&label.Image(), &glyphs.GetGlyph(kgPencil1, gsNone));
  label.MouseDown(TLabelButton::Left, 0, false);
  label.MouseMove(100, false);
  label.MouseUp(TLabelButton::Left, 100);
  label.DblClick();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(label.Dragging());
  label.SetReadOnly(false);
  label.DblClick();
  EXPECT_EQ(events, (std::vector<std::string>{"double"}));
}

TEST_F(GlyphLabel, StateAndGlyphPickTheImage) {
  EXPECT_EQ(&label.Image(), &glyphs.GetGlyph(kgPencil4, gsNone));
  // SetGlyphType returns whether the glyph changed, so setting the current one again gives false.
  EXPECT_FALSE(label.SetGlyphType(kgPencil4));
  EXPECT_TRUE(label.SetGlyphType(kgPencil1));
  label.SetEnabled(false);
  EXPECT_EQ(&label.Image(), &glyphs.GetGlyph(kgPencil1, gsDisabled));
  // Changing the glyph while disabled must keep the disabled look.
  label.SetGlyphType(kgEraser4);
  EXPECT_EQ(&label.Image(), &glyphs.GetGlyph(kgEraser4, gsDisabled));
  label.SetEnabled(true);
  EXPECT_EQ(&label.Image(), &glyphs.GetGlyph(kgEraser4, gsNone));
  // A glyph number read from a file beyond the glyphs shows nothing.
  label.SetGlyphType(static_cast<TkPGlyphType>(200));
  EXPECT_TRUE(GlyphAllClear(label.Image()));
}

TEST_F(GlyphLabel, RenderCentresTheGlyphAndClipsASmallLabel) {
  // Glyph 0's visible pixels: (0, 0) at alpha 200 and (12, 12) opaque.
  const uint32_t ground = 0xFF204060u;
  // The label keeps its initial glyph, kgPencil4, so this test needs that glyph to be number 0.
  const TMemoryGraphic& glyph = glyphs.GetGlyph(0, gsNone);
  auto over = [&](int32_t x, int32_t y) {
    uint32_t p = ground;
    const uint32_t g = glyph.GetPixel(x, y);
    // Expected result of drawing one glyph pixel: the colour is mixed by the glyph's alpha, 200 /
    // 255 for (0, 0), while the ground keeps its own alpha.
    WritePixel(&p, g, ChannelA(g) / 255.0f, 1.0f, kColourBlend, kAlphaKeep);
    return p;
  };
  // Offsets are (size − 24) / 2 rounded toward zero: 41 gives 8, 23 gives 0 and not −1, 21 gives
  // −1, 3 gives −10. In the last two cases glyph pixel (0, 0) is cut off but (12, 12) still shows,
  // at (10, 11) and (11, 2).
  struct Case {
    int32_t w, h, x, y;  // label size, where the glyph's top-left lands
  } cases[] = {{24, 24, 0, 0}, {40, 30, 8, 3}, {41, 31, 8, 3}, {23, 23, 0, 0}, {20, 22, -2, -1}, {21, 3, -1, -10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TMemoryGraphic surface({c.w, c.h}, ground);
    EXPECT_TRUE(label.Render(surface));
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) {
        const uint32_t want = x == c.x && y == c.y           ? over(0, 0)
                              : x == c.x + 12 && y == c.y + 12 ? over(12, 12)
                                                               : ground;
        ASSERT_EQ(surface.GetPixel(x, y), want) << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace kp
