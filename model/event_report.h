// The playback report without a window: what the report dialog
// (dialogs/event_report_dialog.h) shows when a document's event playback
// ends. How it ended, the file's name and whether events may be appended to
// it, the playing time, the number of steps, and up to ten small pictures
// taken during playback, laid out one after another in two rows of five
// cells.
#pragma once

#include <cstdint>
#include <string>

#include "raster/geometry.h"
#include "model/playback_seams.h"

namespace kp {

class TMemoryGraphic;

inline constexpr int32_t kReportPictureCount = 10;

// The texts the report shows. Time and steps read "-" for a stopped
// playback (state 3).
struct TEventReportTexts {
  std::string State, FileName, Time, Steps;
};

// The state's line; an unknown state has none.
std::string ReportStateText(uint8_t state);
// "%s : %s" with the name and whether events may be appended.
std::string ReportFileNameText(const std::string& fileName, bool appendable);
// "<s> ReportSeconds <ms, three digits>", preceded by "<m> ReportMinutes" when there are any minutes
// and by "<h> ReportHours" when there are any hours.
std::string ReportTimeText(uint32_t milliseconds);
std::string ReportStepText(int32_t steps);
TEventReportTexts ReportTexts(const TEventReportParam& param);

// The picture area: 512 × 206, cells of 97 × 97 in 2 rows of 5.
inline constexpr int32_t kReportPictureWidth = 512, kReportPictureHeight = 206,
                         kReportCellSize = 97;
// The cell of a picture index 0..9 (row index / 5, column index % 5): at
// (5 + 102 × column, 5 + 102 × row).
TRectXYWH ReportPictureCell(int32_t index);
// Where a picture of the size goes in its cell: centred, the offsets
// truncated toward zero (a picture larger than the cell starts left of or
// above it).
TRectXYWH ReportPicturePlace(int32_t index, TRasterSize size);
// Draws the pictures on the surface (sized to the picture area, cleared to
// the button face): the pictures present, in their order, in the cells
// from the first on, each centred in its cell with a one-pixel frame just
// around it in the frame colour at alpha 0x99; empty slots are skipped and
// take no cell. False when the surface cannot be had.
bool LayoutReportPictures(TMemoryGraphic& surface, const TPlaybackSnapshots* pictures);

}  // namespace kp
