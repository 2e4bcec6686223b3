/*
 * Looks up texts by id in per-language arrays and formats them, with an id outside the table
 * giving an empty string.
 */
#include "raster/texts.h"

#include <span>

namespace kp {

namespace {
// Indexed by the numeric value of TLanguage, so the order here must follow that enum.
const char* const* const kSets[kLanguageCount] = {text_table::kJapanese, text_table::kChinese};
}  // namespace

const char* Text(TextId id) { return TextIn(ProcessLanguage(), id); }

const char* TextIn(TLanguage language, TextId id) {
  const size_t index = static_cast<size_t>(id);
  // kNoText (0xFFFF) ends here, being above every valid index.
  if (index >= kTextCount) return "";
  return kSets[static_cast<size_t>(language) % kLanguageCount][index];
}

const char* TextIdName(TextId id) {
  const size_t index = static_cast<size_t>(id);
  return index < kTextCount ? text_table::kIdNames[index] : "";
}

std::string FormatText(std::string_view format, std::initializer_list<TFormatArg> args) {
  std::string out;
  // The result can be dropped because on failure out already holds the error message.
  FormatChecked(out, format, std::span<const TFormatArg>(args.begin(), args.size()));
  return out;
}

std::string FormatText(TextId id, std::initializer_list<TFormatArg> args) {
  return FormatText(std::string_view(Text(id)), args);
}

}  // namespace kp
