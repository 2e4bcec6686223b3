/*
 * Tests the glyph label by comparing its grabbed picture, pixel by pixel, with one composed here
 * from the face colour and the glyph image, and by sending it mouse events. Mismatches does the
 * comparison for a chosen glyph state, and Send builds the events that drive the label's drag and
 * double-click callbacks.
 */
#include "widgets/glyph_label.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <string>
#include <vector>

namespace kp {
namespace {

// The picture the label should show: its face with the glyph over it.
uint32_t Expected(const TMemoryGraphic& glyph, int x, int y, int offsetX, int offsetY) {
  uint32_t pixel = WithAlpha(UIColors().BtnFace, 255);
  const int gx = x - offsetX, gy = y - offsetY;
  if (gx >= 0 && gy >= 0 && gx < kGlyphSide && gy < kGlyphSide) {
    const uint32_t g = glyph.GetPixel(gx, gy);
    // The glyph's own alpha is the blend weight, so an alpha of 128 mixes in about half of its
    // colour.
    WritePixel(&pixel, g, ChannelA(g) / 255.0f, 1.0f, kColourBlend, kAlphaKeep);
  }
  return pixel;
}

// Counts the pixels of the grabbed label that differ from the expectation.
int Mismatches(TkPGlyphLabel& label, TGlyphState state) {
  const QImage shot = label.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // The state comes from the caller and not from the label, so a test can also measure how far the
  // label is from a state it should not show.
  const TMemoryGraphic& glyph = GlyphManager().GetGlyph(label.GlyphType(), state);
  const int ox = (label.width() - kGlyphSide) / 2, oy = (label.height() - kGlyphSide) / 2;
  int wrong = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) wrong += shot.pixel(x, y) != Expected(glyph, x, y, ox, oy);
  return wrong;
}

void Send(QWidget* w, QEvent::Type type, Qt::MouseButton button, int x) {
  const QPointF at(x, 5);
  // Qt reports the buttons held after the event, so a release carries none while a press or a move
  // carries the button.
  QMouseEvent event(type, at, w->mapToGlobal(at), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
  QCoreApplication::sendEvent(w, &event);
}

TEST(GlyphLabelWidget, DisabledLabelShowsTheDisabledImage) {
  QWidget parent;
  parent.resize(100, 60);
  TkPGlyphLabel label(&parent);
  label.setGeometry(10, 10, 30, 28);
  label.SetGlyphType(kgPlay);
  parent.show();
  // Asserted first: if the composed picture did not match the plain label, the later comparisons
  // would mean nothing.
  ASSERT_EQ(Mismatches(label, gsNone), 0);
  label.setEnabled(false);
  EXPECT_EQ(Mismatches(label, gsDisabled), 0);
  // The two images differ where the glyph has ink.
  EXPECT_GT(Mismatches(label, gsNone), 50);
  label.setEnabled(true);
  EXPECT_EQ(Mismatches(label, gsNone), 0);
}

TEST(GlyphLabelWidget, ScrubsThroughTheMouseUnlessReadOnly) {
  QWidget parent;
  parent.resize(400, 60);
  TkPGlyphLabel label(&parent);
  label.setGeometry(0, 0, 24, 24);
  parent.show();
  std::vector<std::string> events;
  label.Model().OnBeginDrag = [&](float& v) {
    events.push_back("begin");
    v = 1.5f;
  };
  label.Model().OnEndDrag = [&](float v) { events.push_back("end " + std::to_string(v)); };
  label.Model().OnDblClick = [&] { events.push_back("double"); };

  Send(&label, QEvent::MouseButtonPress, Qt::LeftButton, 10);
  Send(&label, QEvent::MouseMove, Qt::LeftButton, 200);
  Send(&label, QEvent::MouseButtonRelease, Qt::LeftButton, 260);
  Send(&label, QEvent::MouseButtonDblClick, Qt::LeftButton, 10);
  // The drag starts at 1.5 and covers 260 - 10 = 250 pixels, which add 2.5, or 0.01 a pixel. The
  // end value follows the release point; the last move, at 200, would give 3.4.
  EXPECT_EQ(events, (std::vector<std::string>{"begin", "end 4.000000", "double"}));

  events.clear();
  label.SetReadOnly(true);
  EXPECT_TRUE(label.IsBlocked());
  Send(&label, QEvent::MouseButtonPress, Qt::LeftButton, 10);
  Send(&label, QEvent::MouseButtonRelease, Qt::LeftButton, 260);
  Send(&label, QEvent::MouseButtonDblClick, Qt::LeftButton, 10);
  EXPECT_TRUE(events.empty());
  // Read-only stops the callbacks but keeps the normal picture, unlike a disabled label.
  EXPECT_EQ(Mismatches(label, gsNone), 0);
  label.SetReadOnly(false);
  EXPECT_FALSE(label.IsBlocked());
}

}  // namespace
}  // namespace kp
