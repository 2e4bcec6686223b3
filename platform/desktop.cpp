/*
 * Provides the engine's platform services through Qt: windows known by number, clipboard, screen
 * geometry, cursor and key state. PlatformHost puts its four service objects into the host record
 * and restores the former record when it goes. Window numbers are translated through one table
 * shared by the whole process. Clipboard work runs between Open and Close: blocks read are cached,
 * and writes gather in a staged QMimeData that reaches the system at Close. The cursor and the key
 * state depend on a running event loop, one for its timer, the other for the events it filters.
 */
#include "platform/desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstring>

#include "platform/display.h"
#include "raster/bmp.h"
#include "raster/bytestream.h"
#include "raster/dib.h"

namespace kp {

// ---- windows --------------------------------------------------------------------

namespace {

// The two maps mirror each other, so an entry is added to or removed from both together. Numbering
// starts at 1 because 0 stands for no window, and numbers are not handed out again after a widget
// is gone.
struct WindowTable {
  std::map<WindowHandle, QPointer<QWidget>> widgets;
  std::map<QWidget*, WindowHandle> handles;
  WindowHandle next = 1;
};

WindowTable& Windows() {
  static WindowTable table;
  return table;
}

}  // namespace

WindowHandle WindowHandleOf(QWidget* widget) {
  if (!widget) return 0;
  WindowTable& t = Windows();
  auto it = t.handles.find(widget);
  // A destroyed widget's address may come back for a new one: its entry is
  // gone by then (removed when it was destroyed).
  if (it != t.handles.end()) return it->second;
  const WindowHandle handle = t.next++;
  t.handles.emplace(widget, handle);
  t.widgets.emplace(handle, QPointer<QWidget>(widget));
  // The signal comes from the QObject destructor, when the QWidget part no longer exists, so the
  // pointer serves only as a map key here.
  QObject::connect(widget, &QObject::destroyed, [widget, handle] {
    Windows().handles.erase(widget);
    Windows().widgets.erase(handle);
  });
  return handle;
}

QWidget* WidgetOfHandle(WindowHandle handle) {
  auto& widgets = Windows().widgets;
  auto it = widgets.find(handle);
  // Null for an unknown handle, 0 included.
  return it == widgets.end() ? nullptr : it->second.data();
}

QWidget* DialogOwnerWindow() {
  QWidget* active = QApplication::activeWindow();
  // A floating tool window is no place for a dialog: it stands at an edge,
  // over the panels, not over the work.
  if (active && active->windowType() == Qt::Tool && active->parentWidget())
    active = active->parentWidget()->window();
  if (active && active->windowType() != Qt::Tool) return active;
  // Reached with no active window, or with a tool window that led to no other kind of window; the
  // first visible main window then serves.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && qobject_cast<QMainWindow*>(top)) return top;
  // The result can still be a tool window or null, so callers have to cope with having no owner.
  return active;
}

// ---- clipboard -----------------------------------------------------------------

namespace {

constexpr char kMimePrefix[] = "application/x-kestrelpad-";
constexpr char kDibMime[] = "application/x-kestrelpad-dib";

// Null in a process without a GUI application, where QGuiApplication::clipboard() must not be
// used. The cast of a missing instance gives null as well.
QClipboard* SystemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                       : nullptr;
}

}  // namespace

GlobalHandle ImageToPackedDib(const QImage& image) {
  if (image.isNull()) return nullptr;
  // Format_ARGB32 holds each pixel as 0xAARRGGBB, which in little-endian memory is the blue,
  // green, red, alpha order of a 32-bit DIB, so whole rows can be copied.
  const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
  if (pixels.isNull()) return nullptr;
  TBitmapInfoHeader header;
  const int64_t rowBytes = FillBitmapHeader32(header, 0, pixels.width(), pixels.height());
  header.XPelsPerMeter = header.YPelsPerMeter = pixels.dotsPerMeterX();
  const int64_t imageBytes = rowBytes * pixels.height();
  // Sizes in a DIB are 32-bit fields. An image of 32768 × 32768 needs 4294967296 bytes, one more
  // than fits, and is refused.
  if (imageBytes > UINT32_MAX) return nullptr;
  GlobalHandle block = GlobalBlock::Allocate(kBitmapInfoHeaderSize + imageBytes);
  if (!block) return nullptr;
  std::memcpy(block->Data(), &header, sizeof header);
  uint8_t* out = block->Data() + kBitmapInfoHeaderSize;
  // A DIB of positive height stores its bottom row first: for three rows, the image rows 2, 1 and
  // 0 are written in that order.
  for (int y = pixels.height() - 1; y >= 0; --y, out += rowBytes)
    std::memcpy(out, pixels.constScanLine(y), static_cast<size_t>(rowBytes));
  return block;
}

QImage PackedDibToImage(const uint8_t* data, int64_t size) {
  if (!data || size < kBitmapInfoHeaderSize) return QImage();
  TBitmapInfoHeader header;
  // Copied out instead of cast, since the caller's bytes need not be aligned for the structure.
  std::memcpy(&header, data, sizeof header);
  // The BMP reader checks the rest; it needs the file header in front and
  // the place of the pixels behind the optional masks or colour table.
  int64_t pixelsAt = kBitmapFileHeaderSize + kBitmapInfoHeaderSize;
  // The pixels start at 14 + 40 = 54 without extras, at 66 behind three 4-byte masks, and at 54 +
  // 1024 = 1078 behind a table of 256 colours. A larger colour count adds nothing to the offset.
  if (header.Compression == kBitmapBitFields) pixelsAt += 12;
  else if (header.ClrUsed <= 256) pixelsAt += int64_t{header.ClrUsed} * 4;
  TBitmapFileHeader file;
  // The size field has 32 bits, so a larger total is capped rather than wrapped round.
  file.FileSize = static_cast<uint32_t>(std::min<int64_t>(size + kBitmapFileHeaderSize, UINT32_MAX));
  file.OffBits = static_cast<uint32_t>(pixelsAt);
  TMemoryStream stream;
  uint8_t fileBytes[kBitmapFileHeaderSize];
  StoreBitmapFileHeader(file, fileBytes);
  // The made-up file header goes in first and the packed block right behind it; the stream is then
  // rewound so that the reader starts at the header.
  if (!stream.WriteExact(fileBytes, sizeof fileBytes) || !stream.WriteExact(data, size) ||
      !stream.SetPosition(0))
    return QImage();
  TMTC raster;
  if (!raster.ReadBmp(stream)) return QImage();
  raster.FlipVertical();  // the reader keeps the rows in stored order
  return OpaqueImage(raster);
}

QtClipboard::QtClipboard() = default;
QtClipboard::~QtClipboard() = default;

bool QtClipboard::Open(WindowHandle window) {
  // One session at a time: a second Open fails until Close, as does one without a GUI application.
  if (open_ || !SystemClipboard()) return false;
  open_ = true;
  openedBy_ = window;
  return true;
}

void QtClipboard::Close() {
  if (!open_) return;
  // A session that only read has nothing staged and leaves the system clipboard as it was.
  if (staged_) {
    QMimeData* data = staged_.release();
    // Remembered before the hand-over, so code run by the clipboard's change signal already finds
    // Owner recognising the new content.
    ours_ = data;
    SystemClipboard()->setMimeData(data);  // the clipboard owns it now
  }
  read_.clear();
  open_ = false;
}

bool QtClipboard::Empty() {
  if (!open_) return false;
  // Staging starts afresh, without the earlier content. The system clipboard changes only at
  // Close, so Empty followed directly by Close clears it.
  staged_ = std::make_unique<QMimeData>();
  read_.clear();
  // Only Empty passes ownership to the window that opened the clipboard; SetData alone leaves the
  // owner as it was.
  owner_ = openedBy_;
  return true;
}

WindowHandle QtClipboard::Owner() {
  // Content staged but not yet handed over already counts as the owner's.
  if (staged_) return owner_;
  QClipboard* clipboard = SystemClipboard();
  // Ours while the system still shows what we put there.
  if (clipboard && ours_ && clipboard->mimeData() == ours_.data()) return owner_;
  return 0;
}

const QMimeData* QtClipboard::Current() const {
  if (staged_) return staged_.get();
  QClipboard* clipboard = SystemClipboard();
  return clipboard ? clipboard->mimeData() : nullptr;
}

QMimeData& QtClipboard::Staged() {
  if (!staged_) {
    // Adding to the clipboard keeps what we put there before; another
    // program's content is not carried over.
    auto staged = std::make_unique<QMimeData>();
    // The new object stays local until it is filled: while staged_ is null, Current and Owner
    // still look at the system clipboard, whose content is to be carried over.
    const QMimeData* current = Current();
    if (current && Owner() != 0) {
      for (const QString& type : current->formats()) staged->setData(type, current->data(type));
      if (current->hasImage()) staged->setImageData(current->imageData());
    }
    staged_ = std::move(staged);
  }
  return *staged_;
}

// The block belongs to read_. The pointer stays good until Close, Empty or a SetData of the same
// format, so a caller that needs the bytes longer must copy them.
const GlobalBlock* QtClipboard::Data(uint32_t format) {
  if (!open_) return nullptr;
  auto cached = read_.find(format);
  // Repeated requests in one session give the same block, without fetching or converting again.
  if (cached != read_.end()) return cached->second.get();
  const std::string mime = MimeTypeOf(format);
  const QMimeData* current = Current();
  if (mime.empty() || !current) return nullptr;
  GlobalHandle block;
  const QString type = QString::fromStdString(mime);
  if (current->hasFormat(type)) {
    const QByteArray bytes = current->data(type);
    if (bytes.isEmpty()) return nullptr;  // announced, never rendered
    block = GlobalBlock::Allocate(bytes.size());
    if (!block) return nullptr;
    std::memcpy(block->Data(), bytes.constData(), static_cast<size_t>(bytes.size()));
  } else if (format == cfDib && current->hasImage()) {
    // An image that came without our own DIB type, as from another program, is converted on
    // demand.
    block = ImageToPackedDib(qvariant_cast<QImage>(current->imageData()));
    if (!block) return nullptr;
  } else {
    return nullptr;
  }
  // Taken before the move; the block stays where it is when its handle passes to the cache.
  const GlobalBlock* result = block.get();
  read_[format] = std::move(block);
  return result;
}

bool QtClipboard::HasFormat(uint32_t format) {
  if (!open_) return false;
  if (read_.count(format)) return true;
  const std::string mime = MimeTypeOf(format);
  const QMimeData* current = Current();
  if (mime.empty() || !current) return false;
  const QString type = QString::fromStdString(mime);
  if (current->hasFormat(type)) {
    // Our own content tells an announced format (empty bytes) from a
    // rendered one; its bytes are shared, not copied. Another program's
    // data would have to be fetched to tell, so its offer is taken as it is.
    const bool ours = current == staged_.get() || (ours_ && current == ours_.data());
    return !ours || !current->data(type).isEmpty();
  }
  // Mirrors the fallback in Data, which can make a DIB from any image on offer.
  return format == cfDib && current->hasImage();
}

bool QtClipboard::SetData(uint32_t format, GlobalHandle& data) {
  if (!open_ || format == 0) return false;
  const std::string mime = MimeTypeOf(format);
  if (mime.empty()) return false;
  QMimeData& staged = Staged();
  // A block cached from the former content would otherwise still be returned by Data.
  read_.erase(format);
  const QString type = QString::fromStdString(mime);
  if (!data) {
    // A null handle announces the format without content: the type is listed with empty bytes, and
    // Data answers nullptr for it.
    staged.setData(type, QByteArray());
    // An image left from an earlier SetData would otherwise still be offered to other programs
    // beside the announced DIB.
    if (format == cfDib) staged.removeFormat(QStringLiteral("application/x-qt-image"));
    return true;
  }
  // This constructor copies the bytes, which is why the block can be released below.
  staged.setData(type, QByteArray(reinterpret_cast<const char*>(data->Data()),
                                  static_cast<qsizetype>(data->Size())));
  if (format == cfDib) {
    // Offers the picture as a general image too, for programs that do not know the private type.
    // Data that cannot be read as a bitmap still goes out as raw bytes.
    const QImage image = PackedDibToImage(data->Data(), data->Size());
    if (!image.isNull()) staged.setImageData(image);
  }
  // The caller's handle is emptied only on success; after a false result the caller still owns the
  // block.
  data.reset();  // the clipboard has it now
  return true;
}

uint32_t QtClipboard::RegisterFormat(std::string_view name) {
  if (name.empty()) return 0;
  // emplace leaves an existing entry alone, so a name registered twice keeps its number. The first
  // name gets 0xC000, the second 0xC001.
  auto [it, added] = formats_.emplace(std::string(name), 0xC000 + static_cast<uint32_t>(formats_.size()));
  return it->second;
}

std::string QtClipboard::MimeTypeOf(uint32_t format) const {
  if (format == cfDib) return kDibMime;
  for (const auto& [name, id] : formats_)
    if (id == format) return kMimePrefix + name;
  // An empty result marks an unregistered format; Data, HasFormat and SetData refuse it.
  return std::string();
}

// ---- screen ----------------------------------------------------------------------

ScreenMetrics QtScreen::Metrics() {
  ScreenMetrics m;
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return m;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return m;
  // Covers all screens of the virtual desktop, so its origin can be negative when a screen stands
  // left of or above the primary one.
  const QRect area = screen->virtualGeometry();
  m.virtualX = area.x();
  m.virtualY = area.y();
  m.virtualWidth = area.width();
  m.virtualHeight = area.height();
  m.screenWidth = screen->geometry().width();
  m.screenHeight = screen->geometry().height();
  return m;
}

bool QtScreen::WindowBounds(WindowHandle window, TRectXYWH& bounds) {
  QWidget* widget = WidgetOfHandle(window);
  if (!widget) return false;
  // Global coordinates in both cases: a window with its title bar and borders, a child by its own
  // rectangle.
  const QRect r = widget->isWindow() ? widget->frameGeometry()
                                     : QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  bounds = {r.x(), r.y(), r.width(), r.height()};
  return true;
}

bool QtScreen::MoveWindow(WindowHandle window, const TPoint& topLeft) {
  QWidget* widget = WidgetOfHandle(window);
  if (!widget) return false;
  const QPoint target(topLeft.x, topLeft.y);
  // move() places a window's frame, and a child in its parent's coordinates.
  widget->move(widget->isWindow() || !widget->parentWidget()
                   ? target
                   : widget->parentWidget()->mapFromGlobal(target));
  return true;
}

// ---- cursor -----------------------------------------------------------------------

namespace {

Qt::CursorShape ShapeOf(TStockCursor cursor) {
  switch (cursor) {
    case scArrow: return Qt::ArrowCursor;
    case scIBeam: return Qt::IBeamCursor;
    case scWait: return Qt::WaitCursor;
    case scCross: return Qt::CrossCursor;
    case scSizeAll: return Qt::SizeAllCursor;
    case scSizeNS: return Qt::SizeVerCursor;
    case scSizeWE: return Qt::SizeHorCursor;
    case scSizeNWSE: return Qt::SizeFDiagCursor;
    case scSizeNESW: return Qt::SizeBDiagCursor;
    case scNo: return Qt::ForbiddenCursor;
    case scHand: return Qt::PointingHandCursor;
    case scAppStarting: return Qt::BusyCursor;
  }
  // Reached only by a value outside the cases above.
  return Qt::ArrowCursor;
}

}  // namespace

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

CursorHandle QtCursor::ShowStockCursor(TStockCursor cursor) {
  const CursorHandle previous = current_;
  if (!HaveGuiApplication()) return previous;
  const QCursor shape(ShapeOf(cursor));
  // At most one entry of ours stands on Qt's override stack: the first call pushes it, later ones
  // replace its shape, and a single Pop removes it.
  if (pushed_) {
    QGuiApplication::changeOverrideCursor(shape);
  } else {
    QGuiApplication::setOverrideCursor(shape);
    pushed_ = true;
    // Gone when the event loop next runs, unless restored or set again.
    const uint64_t generation = ++generation_;
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == generation_) Pop();
    });
  }
  // Handles are the cursor's value plus one, which leaves 0 for no override.
  current_ = static_cast<CursorHandle>(cursor) + 1;
  return previous;
}

void QtCursor::RestoreCursor(CursorHandle previous) {
  if (previous == current_) return;
  if (previous == 0) {
    // Handle 0 means there was no override before, so the entry is taken off instead of changed.
    Pop();
  } else if (pushed_) {
    // Done only while an override stands; once the timer has removed it, a late restore does not
    // bring a cursor back.
    QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(static_cast<TStockCursor>(previous - 1))));
    current_ = previous;
  }
}

void QtCursor::Pop() {
  if (pushed_) QGuiApplication::restoreOverrideCursor();
  pushed_ = false;
  current_ = 0;
  // Invalidates a timer still waiting for the entry just removed.
  ++generation_;
}

// ---- keyboard and mouse buttons ---------------------------------------------------------

int VirtualKeyOfQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  // These key ranges are contiguous in Qt, so the offset carries over: F5 is 0x70 + 4 = 0x74.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt: return vk::Menu;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return kVkCapsLock;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    // The main keyboard's plus and minus keys (with or without Shift).
    case Qt::Key_Plus:
    case Qt::Key_Equal: return 0xBB;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 0xBD;
    // The bracket keys (the layer order with Ctrl, the visible layers with
    // Alt, the brush size alone), with or without Shift.
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 0xDB;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 0xDD;
    // 0 stands for a key without a code here; Track ignores such keys.
    default: return 0;
  }
}

int VirtualKeyOfQtKey(int key, Qt::KeyboardModifiers modifiers) {
  // Only plus and minus differ on the keypad, 0x6B and 0x6D against 0xBB and 0xBD. A keypad digit
  // falls through and gets the code of the main one.
  if (modifiers & Qt::KeypadModifier) {
    if (key == Qt::Key_Plus) return 0x6B;
    if (key == Qt::Key_Minus) return 0x6D;
  }
  return VirtualKeyOfQtKey(key);
}

int32_t ModifierBits(Qt::KeyboardModifiers keys, Qt::MouseButtons buttons) {
  int32_t state = 0;
  if (keys & Qt::ShiftModifier) state |= kModShift;
  if (keys & Qt::AltModifier) state |= kModAlt;
  if (keys & Qt::ControlModifier) state |= kModCtrl;
  if (buttons & Qt::LeftButton) state |= kModLeftButton;
  if (buttons & Qt::RightButton) state |= kModRightButton;
  if (buttons & Qt::MiddleButton) state |= kModMiddleButton;
  return state;
}

QtKeyState::QtKeyState() {
  // A filter on the application object sees the events of the objects in its thread. The
  // application must exist by now, otherwise no key is tracked.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

QtKeyState::~QtKeyState() {
  // The application may have been destroyed before this object.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

int32_t QtKeyState::ModifierState() {
  if (!HaveGuiApplication()) return 0;
  // The modifiers as of the last event handled, whereas IsKeyDown queries their present state.
  return ModifierBits(QGuiApplication::keyboardModifiers(), QGuiApplication::mouseButtons());
}

bool QtKeyState::IsKeyDown(int virtualKey) {
  if (!HaveGuiApplication()) return false;
  const int32_t now =
      ModifierBits(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
  // Modifiers and mouse buttons are answered from the state just taken, so they hold even if their
  // events went elsewhere. Other keys rely on the events tracked in down_.
  switch (virtualKey) {
    case vk::Shift: return now & kModShift;
    case vk::Control: return now & kModCtrl;
    case vk::Menu: return now & kModAlt;
    case vk::LButton: return now & kModLeftButton;
    case vk::RButton: return now & kModRightButton;
    case vk::MButton: return now & kModMiddleButton;
    // For this key the answer is the tracked toggle, not whether the key is held.
    case kVkCapsLock: return capsLock_;
    default: return down_.count(virtualKey) != 0;
  }
}

bool QtKeyState::eventFilter(QObject* watched, QEvent* event) {
  Track(event);
  // The base method returns false, so the event goes on to its receiver.
  return QObject::eventFilter(watched, event);
}

void QtKeyState::Track(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<const QKeyEvent*>(event);
      const int code = VirtualKeyOfQtKey(key->key());
      if (code == kVkCapsLock) {
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) capsLock_ = !capsLock_;
      } else if (code != 0 && !key->isAutoRepeat()) {
        // Auto-repeat can send releases and presses while a key is held; they are skipped above,
        // so the code stays in down_ until the real release.
        if (event->type() == QEvent::KeyPress) down_.insert(code);
        else down_.erase(code);
      }
      break;
    }
    case QEvent::ApplicationDeactivate:
      // Releases go to another program now: forget what was held.
      down_.clear();
      break;
    default:
      break;
  }
}

// ---- installation -------------------------------------------------------------------------

PlatformHost::PlatformHost() {
  // Starting from the current record keeps the services not replaced below.
  HostServices services = CurrentHost();
  services.clipboard = &clipboard;
  services.screen = &screen;
  services.cursor = &cursor;
  services.keys = &keys;
  // Hosts that overlap have to be destroyed in reverse order, since each puts back the record it
  // found.
  previous_ = InstallHost(services);
}

// The installed record points at members of this object; the body runs before they are destroyed,
// so the record is replaced in time.
PlatformHost::~PlatformHost() { InstallHost(previous_); }

}  // namespace kp
