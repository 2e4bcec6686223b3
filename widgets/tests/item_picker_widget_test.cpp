/*
 * Sends press and release events straight to picker buttons and compares what their models, their
 * parent and a replaced menu runner saw. The first test puts three buttons of one group under a
 * parent that counts presses, so that the release within the group and the passing on of a
 * disabled press can both be read. The second installs its own menu runner, which records the call
 * and returns at once, so the split button's menu path runs without a window to answer.
 */
#include "widgets/item_picker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <cstdlib>

#include "kit/menu_entries.h"

namespace kp {
namespace {

// The release follows even when the press opened a menu, so a second click caused by it would show
// in the counters.
void PressPicker(QWidget* w, int x, int y) {
  const QPointF at(x, y);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

class PressCountingParent : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(ItemPickerWidget, GroupAcrossSiblingsAndDisabledPressReachesTheParent) {
  PressCountingParent parent;
  parent.resize(120, 40);
  TItemButton a(&parent), b(&parent), c(&parent);
  a.setGeometry(2, 2, 28, 28);
  b.setGeometry(32, 2, 28, 28);
  c.setGeometry(62, 2, 28, 28);
  for (TItemButton* button : {&a, &b, &c}) button->Model().SetGroupIndex(1);
  int bClicks = 0;
  b.Model().OnGroupClick = [&](TItemPickerModel&) { ++bClicks; };
  parent.show();
  PressPicker(&a, 5, 5);
  EXPECT_TRUE(a.Model().Down());
  PressPicker(&b, 5, 5);
  EXPECT_FALSE(a.Model().Down());
  EXPECT_TRUE(b.Model().Down());
  PressPicker(&c, 5, 5);
  EXPECT_FALSE(b.Model().Down());
  EXPECT_EQ(bClicks, 1);  // released without its event
  EXPECT_EQ(parent.presses, 0);
  // c is down at this point; the disabled press must go to the parent and leave that state alone.
  c.setEnabled(false);
  PressPicker(&c, 5, 5);
  EXPECT_EQ(parent.presses, 1);
  EXPECT_TRUE(c.Model().Down());
  // The face is what the widget shows.
  const QImage shot = b.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(shot.pixel(0, 0), b.Model().Face().GetPixel(0, 0));
  if (const char* dir = std::getenv("KP_SHOT_DIR"))
    parent.grab().save(QString::fromUtf8(dir) + "/item_pickers.png");
}

struct GlyphMenuRunner : IMenuRunner {
  int runs = 0;
  // Returning 0 makes the menu's first entry run its action, which is how chosen becomes 1 without
  // a choice on screen.
  int32_t Run(TPopupMenuModel&, TPoint, const TRectLTRB&) override {
    ++runs;
    return 0;
  }
};

TEST(ItemPickerWidget, SplitGlyphButtonRunsItsMenuFromTheArrow) {
  QWidget parent;
  parent.resize(80, 40);
  TkPGlyphButton button(&parent);
  button.setGeometry(4, 4, 34, 26);
  button.Model().SetStyle(kPickerSplit);
  button.SetGlyphType(kgGradLinear);
  TPopupMenuModel menu;
  int chosen = 0;
  menu.Add("One", 1, [&] { ++chosen; });
  button.SetPopupMenu(&menu);
  int clicks = 0;
  button.OnClick = [&] { ++clicks; };
  GlyphMenuRunner runner;
  IMenuRunner* previous = InstallMenuRunner(&runner);
  parent.show();
  // A click on the glyph is the button's click; the arrow's press clicks
  // before its menu opens, and its release does not click again.
  PressPicker(&button, 10, 10);
  EXPECT_EQ(runner.runs, 0);
  EXPECT_EQ(clicks, 1);
  PressPicker(&button, 29, 10);
  EXPECT_EQ(runner.runs, 1);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(button.Model().Dropped());
  // The runner is a local, so the previous one goes back before it is destroyed.
  InstallMenuRunner(previous);
}

}  // namespace
}  // namespace kp
