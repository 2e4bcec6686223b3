// The two text sets: complete, in step with each other (conversions, hint
// separators, accelerators, line breaks), the Japanese texts as the program
// has always shown them, and every text's conversions run with arguments of
// their kinds in both languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/codepage.h"
#include "raster/language.h"
#include "raster/texts.h"

namespace kp {
namespace {

std::vector<TextId> AllIds() {
  std::vector<TextId> ids;
  for (size_t i = 0; i < kTextCount; ++i) ids.push_back(static_cast<TextId>(i));
  return ids;
}

// The conversions of a text in order, each as written ("%3.3d", "%-8s",
// "%1:s"); "%%" is no conversion. A "%" that does not form one is kept as
// "%?" so that a broken text never matches a sound one.
std::vector<std::string> Conversions(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && std::string_view("0123456789.:-+# *").find(text[j]) != std::string_view::npos) ++j;
    if (j < text.size() && std::string_view("dDuUxXfFgGeEnNsS").find(text[j]) != std::string_view::npos) {
      out.emplace_back(text.substr(i, j - i + 1));
      i = j;
    } else {
      out.emplace_back("%?");
    }
  }
  return out;
}

size_t Count(std::string_view text, char c) {
  size_t n = 0;
  for (char t : text) n += t == c;
  return n;
}

// An "&" that marks an accelerator (not "&&").
bool HasAccelerator(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

TEST(TextSets, EveryIdHasBothTexts) {
  for (TextId id : AllIds()) {
    EXPECT_STRNE(TextIn(TLanguage::Japanese, id), "") << TextIdName(id);
    EXPECT_STRNE(TextIn(TLanguage::Chinese, id), "") << TextIdName(id);
  }
}

TEST(TextSets, BothSetsAgreeOnTheirForm) {
  for (TextId id : AllIds()) {
    const std::string_view ja = TextIn(TLanguage::Japanese, id);
    const std::string_view zh = TextIn(TLanguage::Chinese, id);
    SCOPED_TRACE(TextIdName(id));
    EXPECT_EQ(Conversions(ja), Conversions(zh));
    EXPECT_EQ(Count(ja, '|'), Count(zh, '|'));
    EXPECT_EQ(HasAccelerator(ja), HasAccelerator(zh));
    EXPECT_EQ(Count(ja, '\r'), Count(zh, '\r'));
    EXPECT_EQ(Count(ja, '\n'), Count(zh, '\n'));
    for (const std::string& c : Conversions(ja)) EXPECT_NE(c, "%?") << ja;
  }
}

// Chinese writes "/" or "\u3001" between listed words, never the Japanese
// middle dot.
TEST(TextSets, ChineseTextsUseNoJapaneseMiddleDot) {
  for (TextId id : AllIds())
    EXPECT_EQ(std::string_view(TextIn(TLanguage::Chinese, id)).find("\u30FB"), std::string_view::npos)
        << TextIdName(id) << ": " << TextIn(TLanguage::Chinese, id);
}

// A message about a file names it on its last line, in both sets.
TEST(TextSets, FileMessagesEndWithThePath) {
  int seen = 0;
  for (TextId id : AllIds()) {
    const std::string_view ja = TextIn(TLanguage::Japanese, id);
    if (ja.find("path = ") == std::string_view::npos) continue;
    ++seen;
    for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese})
      EXPECT_TRUE(std::string_view(TextIn(language, id)).ends_with("\r    path = %s")) << TextIdName(id);
  }
  EXPECT_GT(seen, 0);
}

TEST(TextSets, JapaneseTextsAsTheProgramShowsThem) {
  const struct {
    TextId id;
    const char* text;
  } samples[] = {
      {TextId::PartLoadFailed, "%sの読み込みに失敗しました! (err=%d)"},
      {TextId::SaveFailed, "%sの保存に失敗しました! (err=%d)"},
      {TextId::OperationFailed, "操作に失敗しました！"},
      {TextId::WarningCaption, "警告 (%s)"},
      {TextId::InfoCaption, "情報"},
      {TextId::ConfirmCaption, "確認"},
      {TextId::BlendNormal, "標準"},
      {TextId::BlendSubtractNega, "減算(ネガ)"},
      {TextId::PartSaveFailed, "%s (\"%s\") の保存に失敗しました! (err=%d)"},
      {TextId::UnknownChunks, "%d個の未知のデータブロックを無視しました!  (id = %s)"},
      {TextId::PresetItemsMissing, "%d個の%sが読み込めませんでした！"},
      {TextId::SettingsDamagedWarning,
       "設定ファイルを読み込めなかったため、既定の設定を使います。\r    path = %s"},
  };
  for (const auto& s : samples) EXPECT_STREQ(TextIn(TLanguage::Japanese, s.id), s.text) << TextIdName(s.id);
}

// Every text runs through the checked formatter with arguments of the kinds
// its Japanese conversions declare, in both languages: no text can ask for
// an argument of another kind or leave one unused.
TEST(TextSets, EveryFormatRunsWithSampleArguments) {
  for (TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    ScopedLanguage scoped(language);
    for (TextId id : AllIds()) {
      std::vector<TFormatArg> args;
      for (const std::string& c : Conversions(TextIn(TLanguage::Japanese, id))) {
        for (char f : c)
          if (f == '*') args.emplace_back(3);
        switch (c.back() | 0x20) {
          case 's': args.emplace_back("サンプル"); break;
          case 'd': args.emplace_back(-1234); break;
          case 'u':
          case 'x': args.emplace_back(0xBEEF); break;
          default: args.emplace_back(2.5); break;
        }
      }
      std::string out;
      EXPECT_TRUE(FormatChecked(out, Text(id), args)) << TextIdName(id) << ": " << out;
    }
  }
}

TEST(TextSets, SampleFormatsFillTheirArguments) {
  ScopedLanguage japanese(TLanguage::Japanese);
  EXPECT_EQ(FormatText(TextId::PartLoadFailed, {"レイヤ", 7}), "レイヤの読み込みに失敗しました! (err=7)");
  ScopedLanguage chinese(TLanguage::Chinese);
  EXPECT_EQ(FormatText(TextId::PartLoadFailed, {"图层", 7}), "图层载入失败！ (err=7)");
}

// The formatter refuses arguments that do not fit the text, with its error
// text, instead of reading what is not there.
TEST(CheckedFormatter, RefusesArgumentsThatDoNotFit) {
  const struct {
    const char* format;
    std::vector<TFormatArg> args;
    bool ok;
  } cases[] = {
      {"%s (err=%d)", {"a", 1}, true},
      {"%s (err=%d)", {"a"}, false},           // one missing
      {"%s (err=%d)", {1, "a"}, false},        // swapped kinds
      {"%s (err=%d)", {"a", 1, 2}, false},     // one left over
      {"%d%%", {5}, true},
      {"%%", {}, true},
      {"%1:s %0:s", {"a", "b"}, true},         // both taken through their index
      {"%0:s", {"a", "b"}, false},
      {"%*d", {4, 2}, true},
      {"%", {1}, false},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(FormatChecked(out, c.format, c.args), c.ok) << c.format;
    if (!c.ok) {
      EXPECT_EQ(out, std::string("Format '") + c.format + "' invalid or incompatible with argument");
    }
  }
  EXPECT_EQ(FormatText("%s (err=%d)", {"x"}), "Format '%s (err=%d)' invalid or incompatible with argument");
}

TEST(ProcessLanguage, DecidesTextsCodePageAndCharset) {
  {
    ScopedLanguage chinese(TLanguage::Chinese);
    EXPECT_EQ(ProcessLanguage(), TLanguage::Chinese);
    EXPECT_STREQ(Text(TextId::BlendNormal), TextIn(TLanguage::Chinese, TextId::BlendNormal));
    EXPECT_EQ(BuildCodePage(), kCodePageChinese);
    EXPECT_EQ(InterfaceCharset(), 1);  // DEFAULT_CHARSET
    {
      ScopedLanguage japanese(TLanguage::Japanese);
      EXPECT_STREQ(Text(TextId::BlendNormal), "標準");
      EXPECT_EQ(BuildCodePage(), kCodePageJapanese);
      EXPECT_EQ(InterfaceCharset(), 128);  // SHIFTJIS_CHARSET
    }
    EXPECT_EQ(BuildCodePage(), kCodePageChinese);
  }
  EXPECT_EQ(ProcessLanguage(), TLanguage::Japanese);
  EXPECT_EQ(BuildCodePage(), kCodePageJapanese);
}

}  // namespace
}  // namespace kp
