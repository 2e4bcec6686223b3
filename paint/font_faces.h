// The installed font faces, through fontconfig.
//
// The configuration is loaded on first use: the file FONTCONFIG_FILE names
// when it is set (a whole configuration; the tests use one of their own),
// otherwise the system's configuration with the program's font aliases
// (resources/fonts) on top. The aliases give the Windows faces that stored
// text events name a stand-in installed with the program's packages.
//
// Only outline fonts count: bitmap fonts are neither listed nor matched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kp {

// Drops the loaded configuration; the next call loads it again (after the
// fonts or FONTCONFIG_FILE changed). False when the new one cannot be had.
bool ReloadFontConfiguration();
// The program's alias file: by default resources/fonts of the source tree;
// the application names the installed one before the first font is used.
const std::string& FontAliasFile();
void SetFontAliasFile(std::string path);

// The face fontconfig chooses for a family name (without "@"), a character
// set (as its language), bold and italic.
struct TFontFaceMatch {
  std::string File;
  int32_t Index = 0;        // face within a collection file
  std::string Family;       // the family's first name
  bool SyntheticBold = false;    // bold asked for, the face has no bold weight
  bool SyntheticItalic = false;  // italic asked for, the face is upright
};
// False when no outline face can be had at all.
bool MatchFontFace(std::string_view family, uint8_t charset, bool bold, bool italic,
                   TFontFaceMatch& match);

// The families (their first names, sorted, each once) of the installed
// outline fonts; with a character set only those that cover its language.
std::vector<std::string> ListFontFamilies();
std::vector<std::string> ListFontFamilies(uint8_t charset);
// The character sets of the program's table whose language a family covers,
// in the table's order.
std::vector<uint8_t> ListFontCharsets(std::string_view family);
// An installed outline family of that name (any of its names, case and
// blanks ignored). A name with "@" asks for the vertical form: the family
// exists and covers Chinese, Japanese or Korean.
bool FontFaceExists(std::string_view name);
// The vertical form of a family exists in a character set: the family
// covers the set's language and CJK.
bool VerticalFormExists(std::string_view family, uint8_t charset);

}  // namespace kp
