// Small services around files that several parts of the program share:
// opening a file or page with the desktop, the kind of a file by its name,
// the free dated name of a quick save, and the display order of the pen
// methods of the older event stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kp {

// Opens a file with the desktop's application for it; true when that was
// started.
bool ShellOpen(std::string_view path);
// Opens an address in the browser; true when that was started. An address
// that is empty or not well formed opens nothing.
bool NavigateUrl(std::string_view url);

// The kinds of file the frame tells apart by extension (compared without
// regard to case). This numbering is the frame's own; the file dialogs
// number their kinds differently.
enum TFileKind : uint8_t {
  fkUnsupported = 0,  // anything else, or no extension
  fkQdb = 1,          // .qdb: image of the earlier product line
  fkQde = 2,          // .qde: event stream of the earlier product line
  fkKpi = 3,          // .kpi: the own layered image
  fkKes = 4,          // .kes: the oldest event format
  fkKe3 = 5,          // .ke3, .vx3
  fkKe4 = 6,          // .ke4, .vx4
  fkBmp = 7,          // .bmp
  fkJpeg = 8,         // .jpg, .jpeg, .jpe, .jif, .jfif, .jfi
  fkPng = 9,          // .png
  fkPsd = 10,         // .psd
};

// The kind of a path by its extension: the text from the last '.' of the
// file name (a dot in a folder name is no extension).
uint8_t GetFileKind(std::string_view path);

// The first free name "<folder>/<year>-<month>-<day>-<n>.bmp" (no leading
// zeros; n = 0, 1, 2, …) for today's local date, or for the date given.
std::string MakeDatedBmpName(std::string_view folder);
std::string MakeDatedBmpName(std::string_view folder, int year, int month, int day);

// The display position of pen method n (0..8) of the older event stream:
// 0, 3, 6, 1, 4, 7, 2, 5, 8. Methods outside 0..8 keep their number.
uint8_t PenMethodOrder(int n);

}  // namespace kp
