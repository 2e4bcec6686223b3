// The desktop services of raster/host.h on Qt: the clipboard, the screen
// and its windows, the mouse cursor and the keyboard. The application
// installs them once its QApplication exists (PlatformHost); the engine
// reaches them only through the helpers of raster/desktop.h.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "raster/desktop.h"
#include "raster/host.h"

class QMimeData;
class QWidget;

namespace kp {

// True when the process runs a Qt GUI application: the clipboard, cursors,
// screens and fonts need one.
bool HaveGuiApplication();

// ---- windows --------------------------------------------------------------------

// The handle by which the engine names a widget (0 for none). The same
// widget always gets the same handle; a destroyed widget's handle names
// nothing afterwards.
WindowHandle WindowHandleOf(QWidget* widget);
// The widget of a handle; nullptr for 0, an unknown handle or a widget that
// has been destroyed.
QWidget* WidgetOfHandle(WindowHandle handle);
// The window a dialog of the program stands over: the active window, but
// for a floating tool window (the tool window, a panel's window) the main
// window it floats over; without an active window the shown main window.
QWidget* DialogOwnerWindow();

// ---- clipboard -----------------------------------------------------------------

// The system clipboard through QClipboard. Formats travel as MIME types:
// a registered format "kpClipBox" as "application/x-kestrelpad-kpClipBox",
// a packed bitmap (cfDib) as "application/x-kestrelpad-dib". A packed
// bitmap put here is also offered to other programs as an image, and an
// image from another program reads as a 32-bit packed bitmap.
//
// Everything put between Empty (or the first SetData) and Close reaches the
// system clipboard at Close, in one piece. A format announced without data
// (delayed rendering) is never rendered: it reads as absent. Data read while
// the clipboard is open stays valid until Close.
class QtClipboard final : public IClipboard {
 public:
  QtClipboard();
  ~QtClipboard() override;

  bool Open(WindowHandle window) override;
  void Close() override;
  bool Empty() override;
  WindowHandle Owner() override;
  const GlobalBlock* Data(uint32_t format) override;
  bool HasFormat(uint32_t format) override;
  bool SetData(uint32_t format, GlobalHandle& data) override;
  uint32_t RegisterFormat(std::string_view name) override;

  // The MIME type of a format; empty for one that is neither standard nor
  // registered.
  std::string MimeTypeOf(uint32_t format) const;

 private:
  const QMimeData* Current() const;
  QMimeData& Staged();

  bool open_ = false;
  WindowHandle openedBy_ = 0, owner_ = 0;
  std::unique_ptr<QMimeData> staged_;
  QPointer<QMimeData> ours_;  // what we last put on the system clipboard
  std::map<uint32_t, GlobalHandle> read_;
  std::map<std::string, uint32_t> formats_;
};

// A packed 32-bit bottom-up bitmap (header and pixels) of an image, straight
// alpha; nullptr for a null image or when the block cannot be had.
GlobalHandle ImageToPackedDib(const QImage& image);
// The image of a packed bitmap of 24 or 32 bits (uncompressed or bit
// fields), alpha ignored as on a screen; a null image for anything else or
// anything malformed.
QImage PackedDibToImage(const uint8_t* data, int64_t size);

// ---- screen ----------------------------------------------------------------------

class QtScreen final : public IScreen {
 public:
  // The virtual screen of the primary screen's group and the primary
  // screen's size; zeros without a screen.
  ScreenMetrics Metrics() override;
  // A top-level window's frame, or a child widget's rectangle, in screen
  // coordinates.
  bool WindowBounds(WindowHandle window, TRectXYWH& bounds) override;
  bool MoveWindow(WindowHandle window, const TPoint& topLeft) override;
};

// ---- cursor -----------------------------------------------------------------------

// A stock cursor is shown as the application's override cursor. Like a
// cursor set on a busy program, it lasts until the program next waits for
// input (the event loop runs again) unless it is restored before: a wait
// cursor set before a long operation disappears when the operation ends.
// Handle 0 is "no stock cursor"; stock cursor n is handle n + 1.
class QtCursor final : public QObject, public ICursor {
 public:
  CursorHandle ShowStockCursor(TStockCursor cursor) override;
  void RestoreCursor(CursorHandle previous) override;

 private:
  void Pop();

  CursorHandle current_ = 0;
  bool pushed_ = false;
  uint64_t generation_ = 0;
};

// ---- keyboard and mouse buttons ---------------------------------------------------------

// The virtual key code of a Qt key (vk:: in raster/host.h and the usual
// codes of letters, digits, function and editing keys); 0 for a key without
// one.
int VirtualKeyOfQtKey(int qtKey);
// The same, telling the numeric pad's plus and minus from the main keys'.
int VirtualKeyOfQtKey(int qtKey, Qt::KeyboardModifiers modifiers);
// The keys and buttons of an event as kModShift | kModAlt | kModCtrl and the
// button bits (raster/host.h).
int32_t ModifierBits(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons);

// The virtual key of Caps Lock. IsKeyDown answers for it whether Caps Lock
// is toggled on.
inline constexpr int kVkCapsLock = 0x14;

// ModifierState is the state as of the last input event the application
// handled; IsKeyDown asks for the modifier keys and mouse buttons now and
// follows the other keys through the key events the application receives
// (forgotten when the application loses the focus).
//
// Caps Lock: Qt has no query for the toggled state of the key, so it is
// followed here: off at the start, flipped by every press the application
// receives (a press while another program has the focus is missed, and the
// lamp may then be on while this answers off, or the other way round).
class QtKeyState final : public QObject, public IKeyState {
 public:
  QtKeyState();
  ~QtKeyState() override;
  int32_t ModifierState() override;
  bool IsKeyDown(int virtualKey) override;
  // Follows a key event (press, release) or the application's deactivation.
  // The filter calls it; an application filter installed later that eats a
  // key event passes the event here, or the key would stay down.
  void Track(const QEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::set<int> down_;
  bool capsLock_ = false;
};

// ---- installation -------------------------------------------------------------------------

// The four services, installed for the life of the object (the previous
// services return afterwards). Make it after the QApplication.
class PlatformHost {
 public:
  PlatformHost();
  ~PlatformHost();
  PlatformHost(const PlatformHost&) = delete;
  PlatformHost& operator=(const PlatformHost&) = delete;

  QtClipboard clipboard;
  QtScreen screen;
  QtCursor cursor;
  QtKeyState keys;

 private:
  HostServices previous_;
};

}  // namespace kp
