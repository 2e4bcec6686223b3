// The menu commands on document windows as a person gives them.
#include <map>

#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

class DocumentCommandsTest : public testing::ProgramTest {
 protected:
  // File > New, its dialog confirmed as it opens.
  void NewDocument() {
    answers.push_back([](QDialog& dialog) { dialog.accept(); });
    ASSERT_TRUE(Command("ActFileNew"));
    ASSERT_TRUE(answers.empty());
  }
};

// No key of the main window's actions is held by two of them that are live
// at once: Qt would run neither.
TEST_F(DocumentCommandsTest, NoTwoActionsOfAWindowShareAKey) {
  Start();
  NewDocument();
  Main().Commands().UpdateAll();
  std::map<QString, std::vector<QString>> holders;
  for (QAction* action : Main().findChildren<QAction*>()) {
    if (!action->isEnabled() || action->shortcutContext() == Qt::WidgetShortcut) continue;
    for (const QKeySequence& key : action->shortcuts())
      if (!key.isEmpty()) holders[key.toString()].push_back(action->objectName());
  }
  EXPECT_FALSE(holders.empty());
  for (const auto& [key, names] : holders)
    if (names.size() > 1) ADD_FAILURE() << key.toStdString() << " held by " << names.size() << " actions, "
                                         << names[0].toStdString() << " and " << names[1].toStdString();
}

// Ctrl+W closes the current document window, as Ctrl+F4 does.
TEST_F(DocumentCommandsTest, CtrlWAndCtrlF4CloseTheCurrentDocumentWindow) {
  Start();
  NewDocument();
  ASSERT_EQ(Documents().size(), 2u);
  for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)}) {
    SCOPED_TRACE(keys.toString().toStdString());
    const size_t before = Documents().size();
    Document()->setFocus();
    Keys(keys);
    EXPECT_EQ(Documents().size(), before - 1);
  }
  EXPECT_TRUE(MessageBoxes().empty());
}

}  // namespace
}  // namespace kp
