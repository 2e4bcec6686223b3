/*
 * Turns the outcome of an event playback into display texts and a picture sheet. ReportTexts
 * gathers the four lines from the small text functions, which hold no state and can be called in
 * any order. LayoutReportPictures sizes and clears a surface, then places each usable snapshot
 * through ReportPicturePlace, which centres it in the cell ReportPictureCell gives.
 */
#include "model/event_report.h"

#include <algorithm>

#include "raster/dib.h"
#include "raster/texts.h"
#include "kit/graphic_progress.h"
#include "kit/memory_graphic.h"
#include "kit/ui_colors.h"

namespace kp {

std::string ReportStateText(uint8_t state) {
  switch (state) {
    case kReportEnded: return Text(TextId::ReportFinished);
    case kReportInterrupted: return Text(TextId::ReportInterrupted);
    case kReportError: return Text(TextId::ReportError);
    case kReportStopped: return Text(TextId::ReportStopped);
    default: return {};
  }
}

std::string ReportFileNameText(const std::string& fileName, bool appendable) {
  return FormatText("%s : %s", {fileName, Text(appendable ? TextId::ReportAppendable
                                                          : TextId::ReportNotAppendable)});
}

// Zero hours or minutes are left out one by one, while seconds are written even at 0. So 3725042
// ms gives 1 hour, 2 minutes, 5 seconds and "042", and 3605000 ms goes from hours straight to
// seconds.
std::string ReportTimeText(uint32_t milliseconds) {
  const TSplitTime t = SplitTime(milliseconds);
  std::string text;
  if (t.Hours > 0)
    text = FormatText("%d %s ", {static_cast<int64_t>(t.Hours), Text(TextId::ReportHours)});
  if (t.Minutes > 0)
    text += FormatText("%d %s ", {static_cast<int64_t>(t.Minutes), Text(TextId::ReportMinutes)});
  text += FormatText("%d %s %3.3d", {static_cast<int64_t>(t.Seconds), Text(TextId::ReportSeconds),
                                     static_cast<int64_t>(t.Milliseconds)});
  return text;
}

std::string ReportStepText(int32_t steps) {
  return FormatText(TextId::ReportSteps, {static_cast<int64_t>(steps)});
}

TEventReportTexts ReportTexts(const TEventReportParam& param) {
  TEventReportTexts texts;
  texts.State = ReportStateText(param.State);
  texts.FileName = ReportFileNameText(param.FileName, param.Appendable);
  if (param.State == kReportStopped) {
    texts.Time = texts.Steps = "-";
  } else {
    texts.Time = ReportTimeText(param.Time);
    texts.Steps = ReportStepText(param.Steps);
  }
  return texts;
}

// The step of 102 is the cell's 97 plus a gap of 5: index 7 is row 1, column 2, at (209, 107).
TRectXYWH ReportPictureCell(int32_t index) {
  const int32_t row = index / 5, column = index % 5;
  return {5 + 102 * column, 5 + 102 * row, kReportCellSize, kReportCellSize};
}

// A 60 × 40 picture in cell 0 lands at (23, 33); one 100 wide starts at x = 4, since -3 / 2 is -1.
TRectXYWH ReportPicturePlace(int32_t index, TRasterSize size) {
  const TRectXYWH cell = ReportPictureCell(index);
  return {cell.x + (kReportCellSize - size.Width) / 2, cell.y + (kReportCellSize - size.Height) / 2,
          size.Width, size.Height};
}

bool LayoutReportPictures(TMemoryGraphic& surface, const TPlaybackSnapshots* pictures) {
  surface.BackgroundColour = UIColors().BtnFace;
  if (!surface.SetSize(kReportPictureWidth, kReportPictureHeight)) return false;
  surface.Clear();
  const uint32_t frame = WithAlpha(UIColors().WindowFrame, 0x99);
  if (!pictures) return true;
  // The pictures taken fill the cells in their order, one after another:
  // a slot the playback stepped over leaves no empty cell between them.
  int32_t cell = 0;
  for (int32_t i = 0; i < kReportPictureCount; ++i) {
    const TMTC* picture = (*pictures)[static_cast<size_t>(i)].get();
    if (!CDibCore::IsReady(picture) || picture->Width <= 0 || picture->Height <= 0) continue;
    // The cell number advances just here, after the checks, so a skipped slot uses none up.
    const TRectXYWH place = ReportPicturePlace(cell++, {picture->Width, picture->Height});
    // Row by row: the raster's rows need not lie one after another.
    for (int32_t y = 0; y < picture->Height; ++y) {
      const auto* row = static_cast<const uint32_t*>(picture->PixelAddress(0, y));
      surface.CopyPixels({place.x, place.y + y, place.w, 1}, row, {0, 0}, {picture->Width, 1});
      // The copied pixels are made opaque whatever alpha they carried. This loop writes to the
      // line directly, so it must clip x itself: a picture wider than its cell can start left of
      // the surface.
      if (uint32_t* line = surface.ScanLine(place.y + y))
        for (int32_t x = std::max(place.x, 0); x < std::min(place.x + place.w, surface.Width()); ++x)
          line[x] |= 0xFF000000u;
    }
    surface.FrameRect({place.x - 1, place.y - 1, place.x + place.w + 1, place.y + place.h + 1}, 1,
                      frame, kColourBlend, kAlphaKeep);
  }
  return true;
}

}  // namespace kp
