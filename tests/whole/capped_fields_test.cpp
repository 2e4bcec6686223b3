// A size typed past what a dialog takes: the field shows at once the size
// the dialog will apply, as the fields it updates do, while the person is
// still in it.
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/new_document_dialog.h"
#include "dialogs/size_dialogs.h"
#include "document/paper_state.h"
#include "tests/whole/program_fixture.h"
#include "widgets/base_form.h"
#include "widgets/num_edit.h"

namespace kp {
namespace {

// Makes a document 8000 pixels wide, then opens the resolution, canvas size and new document
// dialogs on it and types a size over the limit into one field of each. The field's text, and in
// most cases that of the fields it updates, is read while the focus is still there. Each dialog is
// then rejected, so the cases share one unchanged document.
class CappedFieldsTest : public testing::ProgramTest {
 protected:
  // A number typed over the field's text; the field keeps the focus.
  static void TypeOver(TNumEdit& edit, int32_t value) {
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_End);
    // End puts the caret after the last character, so these erase leftwards; a text longer than
    // eight characters would keep its beginning.
    for (int i = 0; i < 8; ++i) QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, QString::number(value));
  }
};

TEST_F(CappedFieldsTest, ATypedSizePastTheLimitShowsTheCappedSizeInItsOwnField) {
  Start();
  // Queued before the command, since the dialog is answered while Command is still running.
  answers.push_back([](QDialog& dialog) {
    auto* form = qobject_cast<NewDocumentForm*>(&dialog);
    ASSERT_NE(form, nullptr) << dialog.metaObject()->className();
    TypeNumber(*form->EdtWidth, 8000);
    TypeNumber(*form->EdtHeight, 6000);
    form->ButtonOK()->click();
  });
  ASSERT_TRUE(Command("ActFileNew"));
  ASSERT_EQ(TPaperState::Of(Document()->Paper()).CanvasWidth(), 8000);

  struct Case {
    const char* what;
    const char* command;
    std::function<void(QDialog&, std::string&)> type;
    // Where a case reads several fields, their texts are joined by single spaces in the order
    // read.
    std::string shown;  // the typed field's text after Tab
  };
  auto text = [](TNumEdit* edit) { return edit->text().toStdString(); };
  const std::vector<Case> cases = {
      {"resolution, 200 % of 8000 wide", "ActImgReso",
       [&](QDialog& d, std::string& got) {
         auto* form = qobject_cast<ResolutionForm*>(&d);
         ASSERT_NE(form, nullptr);
         TypeOver(*form->EdtWidth, 200);
         // 200 % of 8000 would be 16000; the cap of 10000 gives 10000 / 8000 = 125 %, and the
         // height's percentage follows.
         got = text(form->EdtWidth) + " " + text(form->EdtHeight) + " " + text(form->EdtPixelW);
       },
       "125 125 10000"},
      {"resolution, 20000 pixels wide", "ActImgReso",
       [&](QDialog& d, std::string& got) {
         auto* form = qobject_cast<ResolutionForm*>(&d);
         ASSERT_NE(form, nullptr);
         TypeOver(*form->EdtPixelW, 20000);
         got = text(form->EdtPixelW) + " " + text(form->EdtWidth);
       },
       "10000 125"},
      {"canvas size, 200 % of 8000 wide", "ActImgSize",
       [&](QDialog& d, std::string& got) {
         auto* form = qobject_cast<ImageSizeForm*>(&d);
         ASSERT_NE(form, nullptr);
         TypeOver(*form->EdtWidth, 200);
         got = text(form->EdtWidth) + " " + text(form->EdtPixelW);
       },
       "125 10000"},
      {"new document, 20000 wide", "ActFileNew",
       [&](QDialog& d, std::string& got) {
         auto* form = qobject_cast<NewDocumentForm*>(&d);
         ASSERT_NE(form, nullptr);
         TypeOver(*form->EdtWidth, 20000);
         got = text(form->EdtWidth);
       },
       "10000"},
  };
  for (const Case& c : cases) {
    std::string got;
    answers.push_back([&](QDialog& dialog) {
      Activate(dialog);
      // A failed assertion inside type returns only from type: the dialog is still rejected, and
      // got stays empty and fails the comparison below.
      c.type(dialog, got);
      dialog.reject();
    });
    Command(c.command);
    EXPECT_TRUE(answers.empty()) << c.what;
    // An answer left over holds references to this pass's got and must not outlive it.
    answers.clear();
    EXPECT_EQ(got, c.shown) << c.what;
  }
}

}  // namespace
}  // namespace kp
