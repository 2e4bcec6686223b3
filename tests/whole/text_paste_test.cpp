// Pasting into the text tool's window as a person does, whatever the
// clipboard holds: nothing at all (a fresh session, or the program that
// copied has ended), only a picture, or text. Text goes in where the
// cursor is; anything else leaves the text as it was, and the program
// goes on.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>

#include "dialogs/text_window.h"
#include "model/tool_model.h"
#include "tests/whole/program_fixture.h"

namespace kp {
namespace {

constexpr int32_t kToolTextDraw = 31;

class TextPasteTest : public testing::ProgramTest {};

// What the window system hands out when no program owns the clipboard:
// data that offers no format at all.
class OwnerlessClipboard : public QMimeData {
 public:
  QStringList formats() const override { return {}; }
};

TEST_F(TextPasteTest, WhatTheClipboardHoldsGoesInAsTextOrNotAtAll) {
  Start();
  Canvas().setFocus();
  for (int i = 0; i < 4 && Tools().Model().CurrentTool() != kToolTextDraw; ++i) Keys(QKeySequence('T'));
  ASSERT_EQ(Tools().Model().CurrentTool(), kToolTextDraw);

  const struct {
    const char* holds;
    void (*fill)(QClipboard&);
    const char* pasted;  // what the text holds after Ctrl+V and after Shift+Insert
  } clipboards[] = {
      {"nothing", [](QClipboard& c) { c.clear(); }, ""},
      {"nothing, no program owning it", [](QClipboard& c) { c.setMimeData(new OwnerlessClipboard); }, ""},
      {"a picture", [](QClipboard& c) {
         QImage picture(4, 4, QImage::Format_ARGB32);
         picture.fill(Qt::red);
         c.setImage(picture);
       }, ""},
      {"a mime block of no known kind", [](QClipboard& c) {
         auto* data = new QMimeData;
         data->setData("application/x-unknown", QByteArray("x"));
         c.setMimeData(data);
       }, ""},
      {"text", [](QClipboard& c) { c.setText("Kp"); }, "Kp"},
  };
  const struct {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
              {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier}};

  ASSERT_TRUE(ActInWindowWhenShown<TextWindowForm>(
      [&] { QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, CanvasPoint(100, 100)); },
      [&](TextWindowForm& text) {
        QPlainTextEdit& memo = *text.MemoText();
        for (const auto& clipboard : clipboards) {
          for (const auto& key : keys) {
            SCOPED_TRACE(std::string(key.name) + " with " + clipboard.holds + " on the clipboard");
            memo.setFocus(Qt::MouseFocusReason);
            memo.clear();
            clipboard.fill(*QGuiApplication::clipboard());
            Settle();
            QTest::keyClick(&memo, Qt::Key(key.key), key.modifiers);
            Settle();
            EXPECT_EQ(memo.toPlainText().toStdString(), clipboard.pasted);
            EXPECT_EQ(text.ModalResult(), 0) << "the window stays open";
          }
        }
        QTest::mouseClick(text.ButtonCancel(), Qt::LeftButton);
      }));
}

}  // namespace
}  // namespace kp
