// Quitting: the preset sets a person did not touch are not asked about; a
// set changed through its panel is, and only that one.
#include <QPointer>

#include "app/tool_options_panel.h"
#include "paint/penmethod.h"
#include "raster/texts.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class QuitTest : public testing::ProgramTest {};

TEST_F(QuitTest, AnUntouchedSessionQuitsWithoutAQuestionInEitherLanguage) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(static_cast<int>(language));
    Start(language);
    EXPECT_TRUE(Quit());
    for (const testing::ShownDialog& box : MessageBoxes()) ADD_FAILURE() << box.text.toStdString();
    shown.clear();
  }
}

// A document window closed just before the program goes, its deletion
// still waiting for the event loop, goes with the main window while that
// window still stands.
TEST_F(QuitTest, ADocumentWindowClosedJustBeforeTheEndGoesFirst) {
  Start();
  ASSERT_NE(Document(), nullptr);
  QPointer<QMdiSubWindow> closed = Document()->SubWindow();
  ASSERT_TRUE(closed->close());
  ASSERT_FALSE(closed.isNull()) << "the deletion did not wait";
  EXPECT_TRUE(Quit());
  EXPECT_TRUE(closed.isNull());
}

TEST_F(QuitTest, ABrushAddedFromTheOptionsPanelIsTheOneSetAskedAbout) {
  for (const TLanguage language : {TLanguage::Japanese, TLanguage::Chinese}) {
    SCOPED_TRACE(static_cast<int>(language));
    Start(language);
    QWidget* newBrush = Tools().OptionsPanel().Control(TOptionControl::NewItem);
    ASSERT_NE(newBrush, nullptr);
    Click(*newBrush);
    ASSERT_TRUE(Tools().BrushSet().Modified());
    answers.push_back(Press(QMessageBox::No));
    EXPECT_TRUE(Quit());
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_TRUE(MessageBoxes()[0].text.contains(QString::fromStdString(Text(TextId::BrushSetWord))))
        << MessageBoxes()[0].text.toStdString();
    shown.clear();
  }
}

}  // namespace
}  // namespace kp
