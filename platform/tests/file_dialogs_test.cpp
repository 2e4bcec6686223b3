// The table of file kinds behind the Qt file dialogs: filters, extensions,
// the save dialogs' extension per filter and Qt's form of the filters.
#include <gtest/gtest.h>

#include "platform/file_dialogs.h"
#include "platform/shell.h"  // its file kinds are named apart from the dialogs'

namespace kp {
namespace {

TEST(FileKinds, PresetKindsFiltersAndExtensions) {
  // Labels and patterns alternate, separated by "|"; several patterns of one filter are joined by
  // ";".
  EXPECT_EQ(GetFileKindFilter(fkGradationSetOpen), "Kestrelpad グラデーション集 (*.kgs)|*.kgs");
  EXPECT_EQ(GetFileKindFilter(fkSwatchOpen),
            "Kestrelpad パレット (*.kpl)|*.kpl|Adobe 色見本 (*.aco)|*.aco|"
            "Painter カラーセット (*.pcs/*.txt)|*.pcs;*.txt|すべてのパレット|*.kpl;*.aco;*.pcs;*.txt");
  // The save kind has the same filters as the open kind except the last, catch-all one, which
  // would not settle which extension to write.
  EXPECT_EQ(GetFileKindFilter(fkSwatchSave),
            "Kestrelpad パレット (*.kpl)|*.kpl|Adobe 色見本 (*.aco)|*.aco|"
            "Painter カラーセット (*.pcs/*.txt)|*.pcs;*.txt");
  EXPECT_EQ(GetFileKindFilter(19), "");
  struct Case {
    uint8_t kind;
    const char* ext;
    bool save;
  };
  for (const Case& c : {Case{3, "pmt", false}, Case{4, "psh", false}, Case{5, "kpl", false},
                        Case{6, "kgs", false}, Case{7, "kts", false}, Case{11, "pmt", true},
                        Case{12, "psh", true}, Case{13, "kpl", true}, Case{14, "kgs", true},
                        Case{15, "kts", true}, Case{17, "bmp", true}, Case{18, "cur", false}}) {
    SCOPED_TRACE(int{c.kind});
    EXPECT_EQ(GetFileKindDefaultExt(c.kind), c.ext);
    EXPECT_EQ(IsSaveFileKind(c.kind), c.save);
    // The default extension is stored without its dot, while the check expects one.
    EXPECT_TRUE(IsFileKindExt(std::string(".") + c.ext, c.kind));
  }
  EXPECT_TRUE(IsFileKindExt(".TXT", fkSwatchSave));
  EXPECT_FALSE(IsFileKindExt(".kgs", fkSwatchOpen));
  EXPECT_TRUE(IsFileKindExt(".PSD", 0));
  EXPECT_FALSE(IsFileKindExt(".psd", 17));

  EXPECT_EQ(SaveFilterExtension(fkSwatchSave, 2), ".aco");
  // Only three save filters exist, so number 4 yields an empty extension rather than the last one.
  EXPECT_EQ(SaveFilterExtension(fkSwatchSave, 4), "");
  EXPECT_EQ(SaveFilterExtension(fkToneSetSave, 1), ".kts");
  // Only the part after the last dot is replaced, so "my.set" survives.
  EXPECT_EQ(WithExtension("my.set.kpl", ".aco"), "my.set.aco");
  // The dot in the folder name does not count as the start of an extension, so the new one is
  // appended.
  EXPECT_EQ(WithExtension("/a.b/set", ".kgs"), "/a.b/set.kgs");

  // Each pattern is given in lower and upper case, separated by spaces, so that files named in
  // capitals are listed where matching is case-sensitive.
  const QStringList qt = QtNameFilters(fkSwatchOpen);
  ASSERT_EQ(qt.size(), 4);
  EXPECT_EQ(qt[0].toStdString(), "Kestrelpad パレット (*.kpl *.KPL)");
  EXPECT_EQ(qt[2].toStdString(), "Painter カラーセット (*.pcs *.PCS *.txt *.TXT)");
  EXPECT_EQ(QtNameFilters(1)[0].toStdString(), "BMP (*.bmp *.BMP)");
}

}  // namespace
}  // namespace kp
