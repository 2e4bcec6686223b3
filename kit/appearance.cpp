/*
 * Draws the small images of the interface (markers, tab ends, round buttons, check boxes, eye
 * icons) from text masks and the UI colours, and paints caption bars with them. The constructor
 * builds each image once; the getters then only choose one and return it by reference, with a
 * cleared image for an index out of range. Index masks become opaque pixels, while coverage masks
 * are blended over a shape drawn earlier, so the shape has to come first. The images keep the UI
 * colours of the time they were built, but DrawCaptionBar reads the colours anew at every call and
 * sets the ready tab ends beside them.
 */
#include "kit/appearance.h"

#include <array>
#include <string_view>

#include "raster/language.h"
#include "kit/font_catalog.h"
#include "kit/ui_colors.h"

namespace kp {
namespace {

// ---- the drawings ----------------------------------------------------------------
//
// Index masks: one digit a pixel, rows from the top. 0 leaves the pixel as
// cleared; 1..6 are WindowFrame, DkShadow3D, BtnShadow, BtnFace, Light3D,
// BtnHighlight, written opaque.
//
// Coverage masks: one character a pixel, '.' 0, '-' 64, '+' 128, '*' 192,
// '#' 255; blended into the colour channels at coverage / 255, alpha kept.

using Mask = std::array<std::string_view, 7>;  // coverage glyphs are 7 rows high

// The pointer of the trackbars and the level handles: a pentagon pointing up,
// lit from the top left. 'f' and 'g' mark the face, which the handles pattern.
constexpr std::array<std::string_view, 9> kPentagon = {
    "000060000",  //
    "0006f2000",  //
    "006fgf200",  //
    "06fgfgf20",  //
    "6fgfgfg32",  //
    "6gfgfgf32",  //
    "6fgfgfg32",  //
    "633333332",  //
    "222222222",  //
};
// The pentagon less two of its straight-sided rows, so 7 rows high with the same point and base.
constexpr std::array<std::string_view, 7> kLowPentagon = {
    "000060000",  //
    "0006f2000",  //
    "006fgf200",  //
    "06fgfgf20",  //
    "6fgfgfg32",  //
    "633333332",  //
    "222222222",  //
};
// Light along the top and left (6, then 5), dark along the bottom and right (3, then 2), which
// makes the box look raised.
constexpr std::array<std::string_view, 7> kRaisedBox = {
    "6666666662",  //
    "6555555532",  //
    "6544444432",  //
    "6544444432",  //
    "6544444432",  //
    "6333333332",  //
    "2222222222",  //
};

// The one drawn arrow: the down, left and right arrows and the menu button's arrow are all turned
// from it, so a change here shows in each of them.
constexpr Mask kGlyphUp = {
    ".......",  //
    ".......",  //
    "...+...",  //
    "..*#*..",  //
    ".#####.",  //
    ".......",  //
    ".......",  //
};
constexpr Mask kGlyphUpDown = {
    "...+...",  //
    "..*#*..",  //
    ".#####.",  //
    ".......",  //
    ".#####.",  //
    "..*#*..",  //
    "...+...",  //
};
constexpr Mask kGlyphSplitDiamond = {
    "...+...",  //
    "..#.#..",  //
    ".##.##.",  //
    "###.###",  //
    ".##.##.",  //
    "..#.#..",  //
    "...+...",  //
};
constexpr Mask kGlyphCross = {
    ".......",  //
    ".#-.-#.",  //
    ".-#-#-.",  //
    "..-#-..",  //
    ".-#-#-.",  //
    ".#-.-#.",  //
    ".......",  //
};
// Sits against the right edge, centred on column 5 of row 3. ArrowGlyphs turns it to the bottom,
// left and top edges.
constexpr Mask kGlyphDotRight = {
    ".......",  //
    ".......",  //
    ".....*.",  //
    "....*#*",  //
    ".....*.",  //
    ".......",  //
    ".......",  //
};
constexpr Mask kGlyphAdd = {
    ".......",  //
    "...#...",  //
    "...#...",  //
    ".#####.",  //
    "...#...",  //
    "...#...",  //
    ".......",  //
};
constexpr Mask kGlyphSubtract = {
    ".......",  //
    ".......",  //
    ".......",  //
    ".#####.",  //
    ".......",  //
    ".......",  //
    ".......",  //
};
constexpr Mask kCheckMark = {
    "......#",  //
    ".....##",  //
    "#...##.",  //
    "##.##..",  //
    ".###...",  //
    "..#....",  //
    ".......",  //
};
// The kind icons' glyphs, 9 × 7: a closed eye (hidden) and an open one.
constexpr Mask kEyeClosed = {
    ".........",  //
    ".........",  //
    ".........",  //
    "#.......#",  //
    ".*#####*.",  //
    "..+.+.+..",  //
    ".........",  //
};
constexpr Mask kEyeOpen = {
    ".........",  //
    "..*###*..",  //
    ".#..+..#.",  //
    "#..###..#",  //
    ".#..+..#.",  //
    "..*###*..",  //
    ".........",  //
};

// Any character outside the five counts as 0, so a mistyped mask leaves a hole and reports
// nothing.
uint8_t Coverage(char c) {
  switch (c) {
    case '-': return 64;
    case '+': return 128;
    case '*': return 192;
    case '#': return 255;
    default: return 0;
  }
}

// A 7 × 7 coverage glyph turned: the transpose (mirrored on the diagonal),
// and flipped top to bottom or left to right.
using Glyph = std::array<std::array<uint8_t, 7>, 7>;

// Reads the first 7 columns of each row, so a row must have at least 7 characters. The 9-wide eyes
// would lose their last two columns here and go through BlendMask instead.
Glyph FromMask(const Mask& mask) {
  Glyph g{};
  for (size_t y = 0; y < 7; ++y)
    for (size_t x = 0; x < 7; ++x) g[y][x] = Coverage(mask[y][x]);
  return g;
}
// Swaps row and column: the up arrow's tip at row 2, column 3 lands at row 3, column 2, which
// makes it a left arrow.
Glyph Transposed(const Glyph& g) {
  Glyph t{};
  for (size_t y = 0; y < 7; ++y)
    for (size_t x = 0; x < 7; ++x) t[y][x] = g[x][y];
  return t;
}
Glyph FlippedVertically(const Glyph& g) {
  Glyph t{};
  for (size_t y = 0; y < 7; ++y) t[y] = g[6 - y];
  return t;
}
Glyph FlippedHorizontally(const Glyph& g) {
  Glyph t{};
  for (size_t y = 0; y < 7; ++y)
    for (size_t x = 0; x < 7; ++x) t[y][x] = g[y][6 - x];
  return t;
}

// The 13 glyphs of the small buttons, in TArrowGlyph order.
std::array<Glyph, kArrowGlyphCount> ArrowGlyphs() {
  // Only up and dotRight are read from masks for the eight directed glyphs. A transpose gives left
  // and dotBottom, and a flip of each of these four gives its opposite. The order of the list
  // below is the glyph index that GetArrowImage takes, so a new glyph must keep the others in
  // place.
  const Glyph up = FromMask(kGlyphUp);
  const Glyph left = Transposed(up);
  const Glyph dotRight = FromMask(kGlyphDotRight);
  const Glyph dotBottom = Transposed(dotRight);
  return {up,
          FlippedVertically(up),
          left,
          FlippedHorizontally(left),
          FromMask(kGlyphUpDown),
          FromMask(kGlyphSplitDiamond),
          FromMask(kGlyphCross),
          dotRight,
          dotBottom,
          FlippedHorizontally(dotRight),
          FlippedVertically(dotBottom),
          FromMask(kGlyphAdd),
          FromMask(kGlyphSubtract)};
}

// coverageAt gets coordinates within the mask, x first, and x0, y0 move them onto the surface. As
// alpha is kept, a glyph over fully transparent pixels stays invisible.
void BlendCoverage(TMemoryGraphic& g, int32_t x0, int32_t y0, int32_t width, int32_t height,
                   const auto& coverageAt, uint32_t colour) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t c = coverageAt(x, y);
      // The bounds test comes before PixelAddress, so a glyph that hangs over the edge is cut
      // pixel by pixel.
      if (c == 0 || !g.Contains(x0 + x, y0 + y)) continue;
      // Coverage becomes a fraction: '+' is 128 / 255, about 0.5, so the pixel ends about halfway
      // between its old colour and the glyph's.
      WritePixel(g.PixelAddress(x0 + x, y0 + y), colour, c / 255.0f, 1.0f, kColourBlend,
                 kAlphaKeep);
    }
}

void BlendGlyph(TMemoryGraphic& g, int32_t x0, int32_t y0, const Glyph& glyph, uint32_t colour) {
  BlendCoverage(
      g, x0, y0, 7, 7,
      [&](int32_t x, int32_t y) { return glyph[static_cast<size_t>(y)][static_cast<size_t>(x)]; },
      colour);
}

// Takes the width from the first row alone, so all rows of a mask must be equally long.
void BlendMask(TMemoryGraphic& g, int32_t x0, int32_t y0, const Mask& mask, uint32_t colour) {
  BlendCoverage(
      g, x0, y0, static_cast<int32_t>(mask[0].size()), static_cast<int32_t>(mask.size()),
      [&](int32_t x, int32_t y) {
        return Coverage(mask[static_cast<size_t>(y)][static_cast<size_t>(x)]);
      },
      colour);
}

uint32_t IndexColour(char index) {
  const TUIColors& c = UIColors();
  switch (index) {
    case '1': return c.WindowFrame;
    case '2': return c.DkShadow3D;
    case '3': return c.BtnShadow;
    case '4': return c.BtnFace;
    case '5': return c.Light3D;
    case '6': return c.BtnHighlight;
    default: return 0;
  }
}

// An index mask; 'f' and 'g' (a face's two pattern cells) take the given
// indices.
template <size_t N>
void PaintIndexMask(TMemoryGraphic& g, const std::array<std::string_view, N>& mask, char f = '4',
                    char p = '4') {
  for (size_t y = 0; y < N; ++y)
    for (size_t x = 0; x < mask[y].size(); ++x) {
      char index = mask[y][x];
      // The letters are replaced before the range test below, which would otherwise skip them, as
      // 'f' and 'g' lie above '6'. With '1' and '2' given, the face becomes a chequer of
      // WindowFrame and DkShadow3D.
      if (index == 'f') index = f;
      if (index == 'g') index = p;
      if (index < '1' || index > '6') continue;
      g.SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), IndexColour(index));
    }
}

// The colours of the stock buttons by state.
struct StateColours {
  // Outer is the rim, Inner the face within it, and Glyph the sign on top.
  uint32_t Outer, Inner, Glyph;
};
// A state other than active or disabled gets the normal colours. The active state uses Highlight
// for both rim and sign on a HighlightText face.
StateColours ColoursOf(int32_t state) {
  const TUIColors& c = UIColors();
  switch (state) {
    case gsActive: return {c.Highlight, c.HighlightText, c.Highlight};
    case gsDisabled: return {c.BtnShadow, c.BtnFace, c.GrayText};
    default: return {c.BtnShadow, c.BtnFace, c.WindowText};
  }
}

void Prepare(TMemoryGraphic& g, int32_t width, int32_t height, uint32_t background) {
  g.BackgroundColour = background;
  g.SetSize(width, height);
  g.Clear();
}

bool InRange(int32_t value, int32_t count) { return value >= 0 && value < count; }

}  // namespace

// The cleared images have the sizes of the image groups they stand in for, so a caller with a bad
// index still gets an image to lay out and draw. The builders don't depend on each other's order.
TAppearanceManager::TAppearanceManager() {
  Prepare(clear11_, 11, 11, kClearBlack);
  Prepare(clear18_, 18, 18, kClearBlack);
  Prepare(clearMenu_, 17, 15, kClearBlack);
  Prepare(clear13_, 13, 13, kClearBlack);
  BuildMarkers();
  BuildCaptionCaps();
  BuildMenuButtons();
  BuildSmallButtons();
  BuildCheckBoxes();
  BuildKindIcons();
}

void TAppearanceManager::BuildMarkers() {
  // Entries 1 to 7 must match the columns and rows of the masks painted into them below: 9 × 9 for
  // the pentagon, 9 × 7 for the low one, 10 × 7 for the box.
  constexpr TRasterSize kSizes[kMarkerCount] = {{11, 11}, {9, 9}, {9, 9}, {9, 7},
                                                {9, 9},   {9, 9}, {9, 9}, {10, 7}};
  for (int32_t i = 0; i < kMarkerCount; ++i)
    Prepare(markers_[i], kSizes[i].Width, kSizes[i].Height, kClearBlack);
  // The ring: black coverage in the alpha, then a white ring inside it.
  markers_[0].FillRing({0, 0}, 11, kOpaqueBlack, 4, kColourKeep, kAlphaBlend);
  // Only recolours: alpha is kept, so the outline set by the black ring stays as it was.
  markers_[0].FillRing({1, 1}, 9, kOpaqueWhite, 2, kColourBlend, kAlphaKeep);
  PaintIndexMask(markers_[1], kPentagon);
  PaintIndexMask(markers_[2], kPentagon, '3', '3');
  PaintIndexMask(markers_[3], kLowPentagon);
  PaintIndexMask(markers_[4], kPentagon, '1', '2');  // minimum: dark
  PaintIndexMask(markers_[5], kPentagon, '3', '5');  // midpoint: grey
  PaintIndexMask(markers_[6], kPentagon, '6', '5');  // maximum: light
  PaintIndexMask(markers_[7], kRaisedBox);
}

void TAppearanceManager::BuildCaptionCaps() {
  // A tab whose sides rise one column every two rows: the left end's edge at
  // 8 − y / 2, the right end's at 9 + y / 2.
  for (int32_t active = 0; active < 2; ++active) {
    TMemoryGraphic& g = captionCaps_[active];
    Prepare(g, 18, 18, kClearBlack);
    std::array<std::string, 18> rows;
    for (int32_t y = 0; y < 18; ++y) {
      std::string& row = rows[static_cast<size_t>(y)];
      row.assign(18, '0');
      // The slope fills the image exactly: row 0 spans columns 8 to 9, row 2 spans 7 to 10, and
      // rows 16 and 17 span 0 to 17. Columns 0 to 8 are therefore the left end and 9 to 17 the
      // right one, as DrawCaptionBar cuts them.
      const int32_t left = 8 - y / 2, right = 9 + y / 2;
      for (int32_t x = left; x <= right; ++x) {
        char index = '4';
        if (x == left || x == right || y == 0) index = '1';
        else if (y == 1) index = active ? '6' : '4';
        else if (x == left + 1) index = active ? '6' : '5';
        else if (x == right - 1) index = '3';
        row[static_cast<size_t>(x)] = index;
      }
    }
    // An inactive tab is closed off by a frame line and a highlight line across the full width,
    // corners included. DrawCaptionBar continues both lines between the ends. The active tab's
    // face runs down to the last row.
    if (!active) {
      rows[16].assign(18, '1');
      rows[17].assign(18, '6');
    }
    for (int32_t y = 0; y < 18; ++y)
      for (int32_t x = 0; x < 18; ++x) {
        const char index = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        if (index != '0') g.SetPixel(x, y, IndexColour(index));
      }
  }
}

void TAppearanceManager::BuildMenuButtons() {
  const Glyph down = FlippedVertically(FromMask(kGlyphUp));
  for (int32_t state = 0; state < kGlyphStateCount; ++state) {
    const StateColours c = ColoursOf(state);
    TMemoryGraphic& g = menuButtons_[state];
    // The background is the rim's colour at alpha 0, so the soft edge of the circle doesn't mix
    // with black.
    Prepare(g, 17, 15, WithAlpha(c.Outer, 0));
    // The rim circle sets the alpha; the face and the arrow after it change colour only. Each lies
    // one pixel further in: 11 wide at (3, 2), 9 at (4, 3), 7 at (5, 4).
    g.FillEllipseRect({3, 2}, 11, c.Outer, kColourCopy, kAlphaBlend);
    g.FillEllipseRect({4, 3}, 9, c.Inner, kColourBlend, kAlphaKeep);
    BlendGlyph(g, 5, 4, down, c.Glyph);
  }
}

void TAppearanceManager::BuildSmallButtons() {
  const std::array<Glyph, kArrowGlyphCount> glyphs = ArrowGlyphs();
  for (int32_t glyph = 0; glyph < kArrowGlyphCount; ++glyph)
    for (int32_t state = 0; state < kGlyphStateCount; ++state) {
      const StateColours c = ColoursOf(state);
      // All states of one glyph lie together. GetArrowImage computes the same index, so the two
      // must change together.
      TMemoryGraphic& g = smallButtons_[glyph * kGlyphStateCount + state];
      Prepare(g, 11, 11, WithAlpha(c.Outer, 0));
      g.FillEllipseRect({0, 0}, 11, c.Outer, kColourCopy, kAlphaBlend);
      g.FillEllipseRect({1, 1}, 9, c.Inner, kColourBlend, kAlphaKeep);
      BlendGlyph(g, 2, 2, glyphs[static_cast<size_t>(glyph)], c.Glyph);
    }
}

void TAppearanceManager::BuildCheckBoxes() {
  const TUIColors& ui = UIColors();
  // Indexed by state, so the order must follow the state values.
  const uint32_t fills[kGlyphStateCount] = {ui.Window, ui.HighlightText, ui.BtnFace};
  const Glyph check = FromMask(kCheckMark);
  for (int32_t kind = 0; kind < 2; ++kind)
    for (int32_t state = 0; state < kGlyphStateCount; ++state) {
      const StateColours c = ColoursOf(state);
      TMemoryGraphic& g = checkBoxes_[kind * kGlyphStateCount + state];
      Prepare(g, 11, 11, WithAlpha(c.Outer, 0));
      g.FrameRect({0, 0, 11, 11}, 1, c.Outer, kColourCopy, kAlphaBlend);
      g.FillRect({1, 1, 10, 10}, fills[state], kColourBlend, kAlphaKeep);
      // Kind 0 stays an empty box and kind 1 gets the tick.
      if (kind == 1) BlendGlyph(g, 2, 2, check, c.Glyph);
    }
}

void TAppearanceManager::BuildKindIcons() {
  const TUIColors& ui = UIColors();
  for (int32_t kind = 0; kind < 2; ++kind)
    for (int32_t state = 0; state < kGlyphStateCount; ++state) {
      const StateColours c = ColoursOf(state);
      TMemoryGraphic& g = kindIcons_[kind * kGlyphStateCount + state];
      Prepare(g, 13, 13, WithAlpha(c.Outer, 0));
      const bool hot = state == gsActive;
      // The active frame has one colour all round and looks flat; the other states use a shadow
      // and a highlight colour for its two sides.
      g.Frame3D({0, 0, 13, 13}, 1, hot ? ui.Highlight : ui.BtnShadow,
                hot ? ui.Highlight : ui.BtnHighlight, kColourCopy, kAlphaBlend);
      g.FillRect({1, 1, 12, 12}, c.Inner, kColourBlend, kAlphaKeep);
      // The 9 × 7 eye is centred in the 13 × 13 icon, with 2 columns free at each side and 3 rows
      // above and below.
      BlendMask(g, 2, 3, kind == 1 ? kEyeOpen : kEyeClosed, c.Glyph);
    }
}

const TMemoryGraphic& TAppearanceManager::GetMarker(int32_t index) const {
  return InRange(index, kMarkerCount) ? markers_[index] : clear11_;
}

const TMemoryGraphic& TAppearanceManager::GetImage18(int32_t active) const {
  return InRange(active, 2) ? captionCaps_[active] : clear18_;
}

const TMemoryGraphic& TAppearanceManager::GetMenuButtonImage(int32_t state) const {
  return InRange(state, kGlyphStateCount) ? menuButtons_[state] : clearMenu_;
}

const TMemoryGraphic& TAppearanceManager::GetArrowImage(int32_t glyph, int32_t state) const {
  // Both indices are checked before they are combined, since a state too large would otherwise
  // pick an image of the next glyph.
  if (!InRange(glyph, kArrowGlyphCount) || !InRange(state, kGlyphStateCount)) return clear11_;
  return smallButtons_[glyph * kGlyphStateCount + state];
}

const TMemoryGraphic& TAppearanceManager::GetExpandImage(int32_t kind, int32_t state) const {
  if (!InRange(kind, 2) || !InRange(state, kGlyphStateCount)) return clear11_;
  return checkBoxes_[kind * kGlyphStateCount + state];
}

const TMemoryGraphic& TAppearanceManager::GetSmallImage(int32_t kind, int32_t state) const {
  if (!InRange(kind, 2) || !InRange(state, kGlyphStateCount)) return clear13_;
  return kindIcons_[kind * kGlyphStateCount + state];
}

// With kDtCalcRect it only measures and changes rect, without touching the surface. Otherwise it
// draws and returns in rect the strip used. A false result can leave the bar partly drawn, as
// earlier steps aren't undone.
bool TAppearanceManager::DrawCaptionBar(TMemoryGraphic& surface, std::string_view text,
                                        TRectLTRB& rect, uint32_t format, bool active) const {
  TFont font;
  ChooseUIFont(font, static_cast<uint8_t>(InterfaceCharset()));
  if (format & kDtCalcRect) {
    TRectLTRB measured{rect.l, rect.t, rect.l + 1, rect.t + 1};
    if (!TextRenderer().MeasureText(text, measured, format, font)) return false;
    rect = measured;
    rect.b = kCaptionBarHeight;
    // Room for the ends: text starts 11 pixels in, and the right end takes 9, with 1 to spare. A
    // text 40 wide from l = 0 gives r = 61; it then covers 11 to 51 and the right end starts at
    // 52.
    rect.r += 21;
    return true;
  }
  const TUIColors& c = UIColors();
  TRectLTRB strip;
  // Without any overlap rect is left as it was. Otherwise the height is set to the bar's, whatever
  // height was passed in.
  if (!surface.IntersectRect(rect, strip)) return false;
  strip.b = strip.t + kCaptionBarHeight;
  rect = strip;
  const int32_t l = strip.l, t = strip.t, r = strip.r;
  // The face between the ends.
  const TRectLTRB band{l + 9, t, r - 2, t + kCaptionBarHeight};
  if (!surface.FillRect({band.l, t, band.r, t + 1}, c.WindowFrame, kColourCopy, kAlphaCopy) ||
      !surface.FillRect({band.l, t + 1, band.r, t + 2}, active ? c.BtnHighlight : c.BtnFace,
                        kColourCopy, kAlphaCopy) ||
      !surface.FillRect({band.l, t + 2, band.r, band.b}, c.BtnFace, kColourCopy, kAlphaCopy))
    return false;
  TRectLTRB textRect{band.l + 2, t + 2, band.r, band.b};
  if (!surface.DrawText(text, textRect, format, c.WindowText, font)) return false;
  // The tab's ends.
  const TMemoryGraphic& cap = captionCaps_[active ? 1 : 0];
  // The ends go on after the face and the text, because the band reaches 7 pixels into the right
  // end, whose slope must lie on top.
  if (!surface.CopyPixels({l, t, 9, kCaptionBarHeight}, cap.Bits(), {0, 0}, cap.Size()) ||
      !surface.CopyPixels({r - 9, t, 9, kCaptionBarHeight}, cap.Bits(), {9, 0}, cap.Size()))
    return false;
  if (!active) {
    if (!surface.FillRect({band.l, band.b - 1, band.r, band.b}, c.BtnHighlight, kColourCopy,
                          kAlphaCopy) ||
        !surface.FillRect({band.l, band.b - 2, band.r, band.b - 1}, c.WindowFrame, kColourCopy,
                          kAlphaCopy))
      return false;
  }
  return true;
}

const TAppearanceManager& AppearanceManager() {
  // Built at the first call, so the UI colours must be set by then; a later change of them doesn't
  // reach the images.
  static const TAppearanceManager manager;
  return manager;
}

}  // namespace kp
