// The table of file kinds: for each kind of the open and save dialogs
// (raster/host.h names them) its filters, its default extension and
// whether its dialog saves. The dialogs themselves are the platform's
// (platform/file_dialogs.h); the table is plain data so that the models
// below the platform can use it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kp {

// One filter of a kind: its caption and its patterns ("*.a;*.b").
struct TFileKindFilter {
  std::string caption, patterns;
};

// Kinds 8..15 and 17.
bool IsSaveFileKind(uint8_t kind);
// Whether the extension (with its dot, any case) belongs to the kind.
bool IsFileKindExt(std::string_view extension, uint8_t kind);
// The kind's filters in order; none above kind 18.
std::vector<TFileKindFilter> GetFileKindFilters(uint8_t kind);
// The filter list: "caption|patterns" entries joined with "|"; empty above
// kind 18.
std::string GetFileKindFilter(uint8_t kind);
// The default extension without its dot; empty above kind 18.
std::string GetFileKindDefaultExt(uint8_t kind);
// The extension (with its dot) a save dialog gives the name for the filter
// (counted from 1); empty when the filter fixes none.
std::string SaveFilterExtension(uint8_t kind, int32_t filterIndex);
// The name with its extension replaced (or added).
std::string WithExtension(std::string_view name, std::string_view extension);

}  // namespace kp
