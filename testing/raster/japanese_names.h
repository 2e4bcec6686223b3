// Names outside ASCII for layers, masks and fonts in tests: the record,
// the files and the clipboard carry them in the code page, so the tests
// name things in Japanese. UTF-8 bytes, spelt out so that the sources
// stay ASCII.
#pragma once

namespace kp::testing {

// "nuri", a fill
inline constexpr char kNameFill[] = "\xE5\xA1\x97\xE3\x82\x8A";
// "atarashii namae", a new name
inline constexpr char kNameNewName[] = "\xE6\x96\xB0\xE3\x81\x97\xE3\x81\x84\xE5\x90\x8D\xE5\x89\x8D";
// "namae", a name
inline constexpr char kNameName[] = "\xE5\x90\x8D\xE5\x89\x8D";
// "sentaku", a selection
inline constexpr char kNameSelection[] = "\xE9\x81\xB8\xE6\x8A\x9E";
// "mushi", ignored
inline constexpr char kNameIgnored[] = "\xE7\x84\xA1\xE8\xA6\x96";
// "utsushi", a copy
inline constexpr char kNameCopy[] = "\xE5\x86\x99\xE3\x81\x97";
// "haritsuke", pasted
inline constexpr char kNamePasted[] = "\xE8\xB2\xBC\xE4\xBB\x98";
// "e", a picture
inline constexpr char kNamePicture[] = "\xE7\xB5\xB5";
// a gothic font's name in full-width letters
inline constexpr char kFontGothic[] = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

}  // namespace kp::testing
