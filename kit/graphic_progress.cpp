/*
 * Draws a progress bar into an off-screen surface and builds the small markers for gradient stops.
 * SetProgress, SetDisplayMode and SetSize store their values and call Redraw, which paints frames,
 * background, translucent fill and text in that order, using FillWidth and Text. The time modes
 * read the clock while drawing, so a shown time moves on only with the next redraw. The markers
 * are independent of the bar: StopMarker turns index tables into four cached pictures.
 */
#include "kit/graphic_progress.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "raster/host.h"
#include "raster/texts.h"
#include "kit/ui_colors.h"

namespace kp {

// Each step takes off what the larger units have used: 3723004 gives 1 hour, 2 minutes, 3 seconds
// and 4 milliseconds. Hours are not folded into days and can reach 1193.
TSplitTime SplitTime(uint32_t t) {
  TSplitTime s;
  s.Hours = t / 3600000u;
  s.Minutes = (t % 3600000u) / 60000u;
  s.Seconds = (t - s.Hours * 3600000u - s.Minutes * 60000u) / 1000u;
  s.Milliseconds = t - s.Hours * 3600000u - s.Minutes * 60000u - s.Seconds * 1000u;
  return s;
}

TGraphicProgressModel::TGraphicProgressModel(IClock& clock) : clock_(clock) {
  surface_.BackgroundColour = UIColors().BtnFace;
  surface_.SetSize(4, 4);
}

void TGraphicProgressModel::SetDisplayMode(uint8_t mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Redraw();
}

void TGraphicProgressModel::SetProgress(int32_t position, int32_t total, uint32_t startTime) {
  position_ = position;
  total_ = total;
  start_ = startTime;
  Redraw();
}

// Unsigned subtraction carries across the wrap: a start of 4294967000 and a clock of 704 give
// 1000.
uint32_t TGraphicProgressModel::GetElapsed() const { return clock_.Milliseconds() - start_; }

uint32_t TGraphicProgressModel::GetRemaining() const {
  if (position_ <= 0) return 0;
  const int64_t left = int64_t{total_} - position_;
  if (left <= 0) return 0;  // past the end: nothing remains
  // The product is formed in 64 bits because it can pass 32. Position 25 of 100 after 10000 ms
  // gives 10000 × 75 / 25 = 30000 ms. The checks above keep the divisor positive.
  return static_cast<uint32_t>(int64_t{GetElapsed()} * left / position_);
}

std::string TGraphicProgressModel::Text() const {
  char buffer[64];
  switch (mode_) {
    case 0: {
      const float ratio = RatioToFloat(TRatio{position_, total_});
      const double percent = std::min(100.0, std::max(0.0, double{ratio} * 100.0));
      std::snprintf(buffer, sizeof buffer, "%1.2f%%", percent);
      return buffer;
    }
    case 1:
      std::snprintf(buffer, sizeof buffer, "%d / %d", position_, total_);
      return buffer;
    case 2:
    case 3: {
      const TSplitTime s = SplitTime(mode_ == 2 ? GetElapsed() : GetRemaining());
      return FormatText(mode_ == 2 ? TextId::ProgressElapsed : TextId::ProgressRemaining,
                        {s.Hours, s.Minutes, s.Seconds, s.Milliseconds});
    }
    default: return {};
  }
}

int32_t TGraphicProgressModel::FillWidth() const {
  // The 4 pixels are the two one-pixel frames on both sides. Adding 0.5 rounds to the nearest
  // pixel: at width 104, a ratio of 2/3 gives 67.17 and so 67. Clamping before the cast keeps
  // extreme ratios within integer range.
  const int32_t inner = std::max(0, surface_.Width() - 4);
  const double ratio = RatioToFloat(TRatio{position_, total_});
  const double w = std::clamp(ratio * inner + 0.5, 0.0, static_cast<double>(inner));
  return static_cast<int32_t>(w);
}

void TGraphicProgressModel::SetSize(int32_t width, int32_t height) {
  const int32_t w = std::max(width, 4), h = std::max(height, 4);
  if (surface_.IsValid() && surface_.Width() == w && surface_.Height() == h) return;
  surface_.SetSize(w, h);
  Redraw();
}

void TGraphicProgressModel::Redraw() {
  if (!surface_.IsValid() || surface_.Width() < 4 || surface_.Height() < 4) return;
  const TUIColors& c = UIColors();
  const int32_t w = surface_.Width(), h = surface_.Height();
  surface_.FrameRect({0, 0, w, h}, 1, c.GrayText, kColourCopy, kAlphaCopy);
  surface_.FrameRect({1, 1, w - 1, h - 1}, 1, c.Window, kColourCopy, kAlphaCopy);
  // This opaque fill wipes the previous bar and text; without it the half-transparent highlight
  // below would build up from one redraw to the next.
  surface_.FillRect({2, 2, w - 2, h - 2}, c.BtnFace, kColourCopy, kAlphaCopy);
  // The fill stops at the inner area, whatever the ratio.
  surface_.FillRect({2, 2, 2 + FillWidth(), h - 2}, WithAlpha(c.Highlight, 128), kColourBlend,
                    kAlphaKeep);
  const std::string text = Text();
  if (text.empty()) return;
  TRectLTRB inner{2, 2, w - 2, h - 2};
  surface_.DrawText(text, inner, kDtRight | kDtVCenter | kDtSingleLine | kDtEndEllipsis,
                    c.WindowText, Font);
}

// ---- stop markers ------------------------------------------------------------------

namespace {

// Rows of palette indexes, '.' for 0.
constexpr std::array<const char*, kStopMarkerSide> kStopRows = {
    ".......1.......", "......121......", ".....12221.....", "....1223221....",
    "...122333221...", "..12233333221..", ".1223333333221.", "122333333333221",
    ".1223333333221.", "..12233333221..", "...122333221...", "....1223221....",
    ".....12221.....", "......121......", ".......1.......",
};
constexpr std::array<const char*, kStopMarkerSide> kJointRows = {
    ".......1.......", "......111......", ".....12121.....", "....1221221....",
    "...122212221...", "..12232123221..", ".1223321233221.", "122333212333221",
    ".1223321233221.", "..12232123221..", "...122212221...", "....1221221....",
    ".....12121.....", "......111......", ".......1.......",
};

}  // namespace

// The range check comes before the table access. A dot becomes 0 and a digit its value: at x 7, y
// 3 the plain marker gives 3 and the joint one 1, part of the line that splits it.
uint8_t StopMarkerIndex(bool joint, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= kStopMarkerSide || y >= kStopMarkerSide) return 0;
  const char c = (joint ? kJointRows : kStopRows)[static_cast<size_t>(y)][x];
  return c == '.' ? 0 : static_cast<uint8_t>(c - '0');
}

// Colours are read when the set is built, so a later change of the interface colours would not
// reach the markers. Slots are numbered joint × 2 + selected, in the loop and in the lookup alike.
// Palette entry 0 has alpha 0 and leaves the corners transparent.
const TMemoryGraphic& StopMarker(bool joint, bool selected) {
  static const std::array<std::unique_ptr<TMemoryGraphic>, 4> markers = [] {
    const TUIColors& c = UIColors();
    const uint32_t normal[4] = {WithAlpha(c.BtnFace, 0), WithAlpha(c.GrayText, 170),
                                WithAlpha(c.BtnFace, 170), WithAlpha(c.GrayText, 170)};
    const uint32_t chosen[4] = {WithAlpha(c.BtnFace, 0), c.WindowFrame, c.HighlightText,
                                c.Highlight};
    std::array<std::unique_ptr<TMemoryGraphic>, 4> result;
    for (int i = 0; i < 4; ++i) {
      const bool j = i >= 2, s = (i & 1) != 0;
      auto g = std::make_unique<TMemoryGraphic>(TRasterSize{kStopMarkerSide, kStopMarkerSide},
                                                WithAlpha(c.BtnFace, 0));
      for (int32_t y = 0; y < kStopMarkerSide; ++y)
        for (int32_t x = 0; x < kStopMarkerSide; ++x)
          g->SetPixel(x, y, (s ? chosen : normal)[StopMarkerIndex(j, x, y)]);
      result[static_cast<size_t>(i)] = std::move(g);
    }
    return result;
  }();
  return *markers[(joint ? 2u : 0u) + (selected ? 1u : 0u)];
}

}  // namespace kp
