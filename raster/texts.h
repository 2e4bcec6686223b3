// The program's texts: every text a user reads (messages and their captions,
// labels, hints, menu and status texts, file-dialog captions, the names of
// blend modes, events, effects, character sets, tools, and the default names
// of new layers, documents and presets) comes from here, in the process
// language (raster/language.h).
//
// The texts are data: resources/strings/ja.txt (Japanese) and zh_CN.txt
// (simplified Chinese, with its glossary) hold one "Id<TAB>text" line per
// text; the build turns them into the table and the enum TextId, so an id
// that is not in the sets does not build. A new text gets an id and both
// texts. Texts that are data stay out of the table: names read from files
// and records, settings keys, chunk tags, the product name.
#pragma once

#include <initializer_list>
#include <string>

#include "raster/language.h"
#include "raster/text_format.h"
#include "raster/text_ids.h"  // generated from resources/strings/

namespace kp {

// An id no text has: its text is the empty text in both sets.
inline constexpr TextId kNoText = static_cast<TextId>(0xFFFF);
static_assert(kTextCount < 0xFFFF);

// The text in the process language: one array read.
const char* Text(TextId id);
// The text in a given language.
const char* TextIn(TLanguage language, TextId id);
// The id's name in the sets ("PartLoadFailed").
const char* TextIdName(TextId id);

// The formatted text of an id: the arguments are checked against the text's
// conversions (kind, count, none left over); a mismatch answers the
// formatter's error text, never reads past the arguments.
std::string FormatText(TextId id, std::initializer_list<TFormatArg> args);
// The same over a pattern that is not in the table (a fixed layout).
std::string FormatText(std::string_view format, std::initializer_list<TFormatArg> args);

}  // namespace kp
