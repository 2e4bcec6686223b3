/*
 * Checks the Qt side of the desktop layer: window handles, clipboard, screen, cursor and keys.
 * Except for the handle test and the closed clipboard test, each test makes a PlatformHost first
 * and then works largely through the free functions, naming windows by the handles from
 * WindowHandleOf. The clipboard and the override cursor belong to the whole process, so a test
 * cannot count on finding the clipboard empty and clears or replaces its content before relying on
 * it.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstring>
#include <memory>
#include <string>

#include "platform/desktop.h"
#include "raster/bmp.h"
#include "raster/desktop.h"
#include "raster/dib.h"

using namespace kp;

namespace {

// Copies the bytes without a terminating zero: BlockOf("KLYR") holds four bytes. The caller owns
// the block until SetClipboardHandle takes it.
GlobalHandle BlockOf(const std::string& bytes) {
  GlobalHandle block = GlobalBlock::Allocate(int64_t(bytes.size()));
  std::memcpy(block->Data(), bytes.data(), bytes.size());
  return block;
}

std::string ReadFormat(WindowHandle window, uint32_t format) {
  std::string out;
  const bool ok = WithClipboardData(window, format, [&](const uint8_t* data, int64_t size) {
    out.assign(reinterpret_cast<const char*>(data), size_t(size));
    return true;
  });
  return ok ? out : std::string("<none>");
}

}  // namespace

TEST(PlatformWindows, HandlesNameWidgetsUntilTheyAreDestroyed) {
  auto widget = std::make_unique<QWidget>();
  const WindowHandle handle = WindowHandleOf(widget.get());
  EXPECT_NE(handle, 0u);
  // Asking again must give the same handle, since a handle also serves as the identity of the
  // clipboard's owner.
  EXPECT_EQ(WindowHandleOf(widget.get()), handle);
  EXPECT_EQ(WidgetOfHandle(handle), widget.get());
  EXPECT_EQ(WindowHandleOf(nullptr), 0u);
  EXPECT_EQ(WidgetOfHandle(0), nullptr);
  // The handle outlives its widget here. Looking it up must then give null, not a pointer to the
  // destroyed widget.
  widget.reset();
  EXPECT_EQ(WidgetOfHandle(handle), nullptr);
}

// One long sequence in which each step starts from the clipboard the last one left: w puts the
// data there and v stands for a second window that reads and clears it.
TEST(PlatformClipboard, PrivateFormatsOwnershipAndAnnouncements) {
  PlatformHost host;
  QWidget main, other;
  const WindowHandle w = WindowHandleOf(&main), v = WindowHandleOf(&other);
  const uint32_t clipBox = RegisterClipboardFormat("kpClipBox");
  const uint32_t layerAttr = RegisterClipboardFormat("kpLayerAttr");
  EXPECT_NE(clipBox, 0u);
  EXPECT_NE(clipBox, layerAttr);
  EXPECT_EQ(RegisterClipboardFormat("kpClipBox"), clipBox);
  EXPECT_EQ(host.clipboard.MimeTypeOf(clipBox), "application/x-kestrelpad-kpClipBox");

  // The forced clear makes w the owner whatever an earlier test left behind.
  ASSERT_TRUE(ClearClipboard(w, true));
  GlobalHandle box = BlockOf(std::string("0123456789abcdef"));
  EXPECT_TRUE(SetClipboardHandle(w, clipBox, box));
  EXPECT_EQ(box, nullptr);  // the clipboard took it
  GlobalHandle attr = BlockOf("KLYR");
  EXPECT_TRUE(SetClipboardHandle(w, layerAttr, attr));  // added beside the box
  EXPECT_EQ(ReadFormat(v, clipBox), "0123456789abcdef");
  EXPECT_EQ(ReadFormat(v, layerAttr), "KLYR");
  EXPECT_TRUE(ClipboardHasFormat(v, clipBox));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(
      "application/x-kestrelpad-kpClipBox"));

  // An announced format is never rendered: it reads as absent.
  EXPECT_TRUE(SetClipboardDelayed(w, clipBox));
  EXPECT_FALSE(ClipboardHasFormat(v, clipBox));
  EXPECT_EQ(ReadFormat(v, layerAttr), "KLYR");

  // The owner's own content is not cleared without force; another window's is.
  EXPECT_FALSE(ClearClipboard(w, false));
  EXPECT_TRUE(ClipboardHasFormat(w, layerAttr));
  EXPECT_TRUE(ClearClipboard(v, false));
  EXPECT_FALSE(ClipboardHasFormat(w, layerAttr));

  // Another program takes the clipboard: nobody here owns it any more.
  GlobalHandle again = BlockOf("KLYR");
  // w takes the clipboard again, so that the text set below has an owner to displace.
  ASSERT_TRUE(ClearClipboard(w, true));
  ASSERT_TRUE(SetClipboardHandle(w, layerAttr, again));
  QGuiApplication::clipboard()->setText("from elsewhere");
  EXPECT_FALSE(ClipboardHasFormat(w, layerAttr));
  EXPECT_EQ(host.clipboard.Owner(), 0u);
  // The same unforced call was refused while w owned the content; with owner 0 it goes through.
  EXPECT_TRUE(ClearClipboard(w, false));

  GlobalHandle unknown = BlockOf("x");
  // This number was not registered here. A refused block must stay with the caller, or its data
  // would be lost, so the variable keeps its pointer.
  EXPECT_FALSE(SetClipboardHandle(w, 0xBEEF, unknown));
  EXPECT_NE(unknown, nullptr);
}

TEST(PlatformClipboard, PackedBitmapsGoBothWays) {
  PlatformHost host;
  QWidget main;
  const WindowHandle w = WindowHandleOf(&main);
  TMTC raster(3, 2);
  // Each pixel gets its own colour, so a flipped picture or swapped channels would show: x = 2, y
  // = 1 gives red 160, green 100, blue 7, that is 0xFFA06407.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) *PixelAddress32(raster, x, y) = 0xFF000000u | uint32_t(x * 80) << 16 | uint32_t(y * 100) << 8 | 7u;
  TBitmapInfoHeader header;
  GuardedPtr<uint8_t> pixels;
  ASSERT_TRUE(raster.ExportDib24(0, header, pixels));
  // A packed bitmap is the header with the pixel rows straight after it. Rows are padded to four
  // bytes, so three 24-bit pixels take 12 bytes, not 9.
  std::string dib(reinterpret_cast<const char*>(&header), sizeof header);
  dib.append(reinterpret_cast<const char*>(pixels.get()), header.SizeImage);
  GlobalHandle block = BlockOf(dib);
  ASSERT_TRUE(ClearClipboard(w, true));
  ASSERT_TRUE(SetClipboardHandle(w, cfDib, block));
  // The program's own bitmap must come back byte for byte, still with 24 bits, not as a picture
  // converted by Qt.
  EXPECT_EQ(ReadFormat(w, cfDib), dib);

  // Other programs see the picture upright.
  const QImage shown = QGuiApplication::clipboard()->image();
  ASSERT_EQ(shown.size(), QSize(3, 2));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(shown.pixel(x, y), raster.GetPixel(x, y));

  // A picture from another program reads as a 32-bit bottom-up bitmap.
  QImage foreign(2, 2, QImage::Format_ARGB32);
  foreign.setPixel(0, 0, qRgba(1, 2, 3, 4));
  foreign.setPixel(1, 0, qRgba(5, 6, 7, 8));
  foreign.setPixel(0, 1, qRgba(9, 10, 11, 12));
  foreign.setPixel(1, 1, qRgba(13, 14, 15, 16));
  QGuiApplication::clipboard()->setImage(foreign);
  const std::string read = ReadFormat(w, cfDib);
  // A 40-byte header, then 2 × 2 pixels of 4 bytes each.
  ASSERT_EQ(read.size(), 40u + 16u);
  TBitmapInfoHeader h;
  std::memcpy(&h, read.data(), 40);
  EXPECT_EQ(h.Width, 2);
  EXPECT_EQ(h.Height, 2);
  EXPECT_EQ(h.BitCount, 32);
  uint32_t first;
  std::memcpy(&first, read.data() + 40, 4);
  // The first stored pixel is (0, 1), made of red 9, green 10, blue 11 and alpha 12; as alpha,
  // red, green, blue that reads 0C 09 0A 0B.
  EXPECT_EQ(first, 0x0C090A0Bu);  // the bottom row comes first

  // 39 bytes are one short of the header, and the next call is one short of the last pixel. Both
  // must give a null image, not a read past the end.
  EXPECT_TRUE(PackedDibToImage(reinterpret_cast<const uint8_t*>(dib.data()), 39).isNull());
  EXPECT_TRUE(
      PackedDibToImage(reinterpret_cast<const uint8_t*>(dib.data()), int64_t(dib.size()) - 1).isNull());
}

TEST(PlatformClipboard, ClosedOrMissingClipboard) {
  // Used directly, without a PlatformHost, because the free functions do not show the opening and
  // closing tested here.
  QtClipboard clipboard;
  GlobalHandle block = BlockOf("x");
  EXPECT_FALSE(clipboard.SetData(cfDib, block));  // not open
  EXPECT_EQ(clipboard.Data(cfDib), nullptr);
  ASSERT_TRUE(clipboard.Open(1));
  // A second Open is refused while the first is in force, here for a different window.
  EXPECT_FALSE(clipboard.Open(2));  // already open
  clipboard.Close();
}

// Content of another program that counts how often its data is fetched:
// fetching a large picture means copying it across the desktop.
class CountingMimeData : public QMimeData {
 public:
  // Mutable because retrieveData, which counts, is const.
  mutable int fetches = 0;

 protected:
  // QMimeData hands out its stored data through this virtual function, while listing the formats
  // does not pass through it. That makes it the place to count fetches.
  QVariant retrieveData(const QString& type, QMetaType kind) const override {
    ++fetches;
    return QMimeData::retrieveData(type, kind);
  }
};

// The interface asks twenty times a second whether a picture is on the
// clipboard: the answer comes from the formats offered, never from the data.
TEST(PlatformClipboard, AskingForAFormatFetchesNoData) {
  PlatformHost host;
  QWidget main;
  const WindowHandle w = WindowHandleOf(&main);
  const uint32_t clipBox = RegisterClipboardFormat("kpClipBox");
  const QByteArray large(16 * 1024 * 1024, '\x7f');
  struct Case {
    const char* what;
    const char* mime;  // offered as bytes; none for a picture only
    bool image;
    uint32_t asked;
  };
  // The first two cases ask for the same cfDib, which may be offered as the program's own bytes or
  // only as a Qt picture; both must be recognised.
  for (const Case& c : {Case{"packed bitmap", "application/x-kestrelpad-dib", false, cfDib},
                        Case{"picture", nullptr, true, cfDib},
                        Case{"private format", "application/x-kestrelpad-kpClipBox", false, clipBox}}) {
    SCOPED_TRACE(c.what);
    // setMimeData takes ownership, so the test does not delete the object.
    auto* data = new CountingMimeData;
    if (c.mime) data->setData(c.mime, large);
    if (c.image) data->setImageData(QImage(4000, 3000, QImage::Format_ARGB32));
    QGuiApplication::clipboard()->setMimeData(data);
    // The counter is of use only if the clipboard gives back this very object and not a copy.
    ASSERT_EQ(QGuiApplication::clipboard()->mimeData(), data);
    // Placing the data may itself have fetched it, so counting starts here.
    data->fetches = 0;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ClipboardHasFormat(w, c.asked));
    EXPECT_EQ(data->fetches, 0);
    // A "no" must be as cheap as a "yes". The format asked for is the one not offered: clipBox in
    // the first two cases, cfDib in the third.
    EXPECT_FALSE(ClipboardHasFormat(w, c.asked == cfDib ? clipBox : cfDib));
    EXPECT_EQ(data->fetches, 0);
  }
  // Releases the last large block, which would otherwise stay on the clipboard for later tests.
  QGuiApplication::clipboard()->clear();
}

TEST(PlatformScreen, MetricsAndKeepingAWindowOnScreen) {
  PlatformHost host;
  const ScreenMetrics m = host.screen.Metrics();
  const QRect virtualArea = QGuiApplication::primaryScreen()->virtualGeometry();
  EXPECT_EQ(m.virtualX, virtualArea.x());
  EXPECT_EQ(m.virtualWidth, virtualArea.width());
  EXPECT_GT(m.screenWidth, 0);
  EXPECT_GT(m.screenHeight, 0);

  QWidget window;
  window.resize(100, 50);
  // The 100-pixel-wide window lies wholly left of the desktop but at a valid height, so only x
  // should be corrected.
  window.move(virtualArea.x() - 500, virtualArea.y() + 20);
  window.show();
  const WindowHandle handle = WindowHandleOf(&window);
  TRectXYWH bounds;
  ASSERT_TRUE(host.screen.WindowBounds(handle, bounds));
  // Confirms that the platform left the window outside; had it moved the window itself, the next
  // call would have nothing to do.
  EXPECT_EQ(bounds.x, virtualArea.x() - 500);
  EXPECT_TRUE(KeepFormOnScreen(handle));
  ASSERT_TRUE(host.screen.WindowBounds(handle, bounds));
  EXPECT_EQ(bounds.x, virtualArea.x());
  EXPECT_EQ(bounds.y, virtualArea.y() + 20);
  EXPECT_FALSE(KeepFormOnScreen(handle));  // inside now
  EXPECT_FALSE(host.screen.WindowBounds(0, bounds));
}

TEST(PlatformCursor, StockCursorsRestoreAndLastUntilTheEventLoopRuns) {
  PlatformHost host;
  // Override cursors form a stack shared by the whole process; one left over would spoil the null
  // checks below.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    ScopedWaitCursor wait;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // SetStockCursor returns the cursor it replaces. Giving that back to RestoreCursor brings the
    // wait cursor back, and the end of the scope then removes it too.
    const CursorHandle before = SetStockCursor(scCross);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
    RestoreCursor(before);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Set and never restored: gone once the program waits for input again.
  SetWaitCursor();
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(PlatformKeys, KeysModifiersAndButtons) {
  // Letters and digits have their ASCII codes as virtual keys; function keys run on from 0x70 for
  // F1, so F2 is 0x71.
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_A), 'A');
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_7), '7');
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_F2), 0x71);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Control), vk::Control);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Alt), vk::Menu);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Home), vk::Home);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Down), vk::Down);
  // A key with no virtual key here gives 0.
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Launch0), 0);

  PlatformHost host;
  QWidget widget;
  widget.resize(40, 40);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  // sendEvent delivers at once, so the key state can be read in the next line without running the
  // event loop.
  QCoreApplication::sendEvent(&widget, &press);
  EXPECT_TRUE(IsKeyDown(vk::Space));
  EXPECT_FALSE(IsKeyDown('A'));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &release);
  EXPECT_FALSE(IsKeyDown(vk::Space));

  // Caps Lock answers its toggled state: each press flips it, a release or
  // a repeat does not, and it outlives the application's deactivation.
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_CapsLock), kVkCapsLock);
  // Sends one Caps Lock event and returns the state after it. The calls below trace off, on by a
  // press, still on after a release, a repeat and the deactivation, then off by the second press.
  const auto caps = [&](QEvent::Type type, bool repeat = false) {
    QKeyEvent event(type, Qt::Key_CapsLock, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(&widget, &event);
    return IsKeyDown(kVkCapsLock);
  };
  EXPECT_FALSE(IsKeyDown(kVkCapsLock));
  EXPECT_TRUE(caps(QEvent::KeyPress));
  EXPECT_TRUE(caps(QEvent::KeyRelease));
  EXPECT_TRUE(caps(QEvent::KeyPress, true));
  QEvent deactivate(QEvent::ApplicationDeactivate);
  // The event goes straight to the key tracker, so the application itself need not lose its
  // activation.
  host.keys.Track(&deactivate);
  EXPECT_TRUE(IsKeyDown(kVkCapsLock));
  EXPECT_FALSE(caps(QEvent::KeyPress));
  EXPECT_FALSE(caps(QEvent::KeyRelease));

  // Ctrl and the right button held: 4 + 16.
  QTest::mousePress(&widget, Qt::RightButton, Qt::ControlModifier, QPoint(5, 5));
  EXPECT_EQ(ModifierState(), kModCtrl | kModRightButton);
  EXPECT_TRUE(IsKeyDown(vk::RButton));
  // The release carries no modifier, so Ctrl counts as up along with the button and the state
  // falls from 20 to 0.
  QTest::mouseRelease(&widget, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(ModifierState(), 0);
}
