/*
 * Wraps the host's clipboard, screen, keyboard and cursor services in small functions. Routines
 * that read or change the clipboard's contents construct an OpenClipboard with the caller's
 * window, test it, and do their work while it lives. StreamToGlobalHandle fills a GlobalBlock that
 * SetClipboardHandle can then hand over. KeepWindowOnScreen only computes a position;
 * KeepFormOnScreen applies it.
 */
#include "raster/desktop.h"

#include "raster/bytestream.h"

namespace kp {
namespace {

// Opens the clipboard for one helper and closes it when the helper leaves,
// also when a routine passes an exception.
class OpenClipboard {
 public:
  explicit OpenClipboard(WindowHandle window) : open_(Clipboard().Open(window)) {}
  ~OpenClipboard() {
    // Only a successful open is paired with a close, so a failed guard leaves the clipboard's
    // state alone.
    if (open_) Clipboard().Close();
  }
  OpenClipboard(const OpenClipboard&) = delete;
  OpenClipboard& operator=(const OpenClipboard&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

}  // namespace

GlobalHandle GlobalBlock::Allocate(int64_t size) {
  if (size < 0) return nullptr;
  GlobalHandle block(new GlobalBlock);
  // A size of 0 skips the allocation: the handle is valid but Data() is null, which
  // WithClipboardData reports as no data.
  if (size > 0) {
    block->data_.reset(static_cast<uint8_t*>(GuardedAllocZeroed(static_cast<uint64_t>(size))));
    if (!block->data_) return nullptr;
  }
  block->size_ = size;
  return block;
}

GlobalHandle StreamToGlobalHandle(TStream& stream, int64_t count) {
  GlobalHandle block = GlobalBlock::Allocate(count);
  if (!block || !stream.ReadExact(block->Data(), count)) return nullptr;
  return block;
}

bool ClipboardHasFormat(WindowHandle window, uint32_t format) {
  OpenClipboard clip(window);
  return clip && Clipboard().HasFormat(format);
}

bool ClearClipboard(WindowHandle window, bool force) {
  OpenClipboard clip(window);
  if (!clip) return false;
  // Without force, contents that this window itself put there are kept.
  if (force || Clipboard().Owner() != window) return Clipboard().Empty();
  return false;
}

bool SetClipboardDelayed(WindowHandle window, uint32_t format) {
  if (format == 0) return false;
  OpenClipboard clip(window);
  if (!clip) return false;
  GlobalHandle none;
  Clipboard().SetData(format, none);
  return true;
}

bool SetClipboardHandle(WindowHandle window, uint32_t format, GlobalHandle& handle) {
  if (format == 0 || !handle) return false;
  OpenClipboard clip(window);
  // Success also requires that SetData emptied the handle, since that shows the block has changed
  // owner.
  return clip && Clipboard().SetData(format, handle) && !handle;
}

bool WithClipboardData(WindowHandle window, uint32_t format,
                       const std::function<bool(const uint8_t* data, int64_t size)>& routine) {
  if (format == 0) return false;
  OpenClipboard clip(window);
  if (!clip) return false;
  const GlobalBlock* block = Clipboard().Data(format);
  // The block stays the clipboard's, and routine runs while clip is still open; it must copy
  // whatever it needs later.
  if (!block || !block->Data()) return false;
  return routine(block->Data(), block->Size());
}

uint32_t RegisterClipboardFormat(std::string_view name) { return Clipboard().RegisterFormat(name); }

bool KeepWindowOnScreen(WindowHandle window, TPoint& position) {
  const ScreenMetrics m = Screen().Metrics();
  const TRectXYWH area{m.virtualX, m.virtualY, m.virtualWidth ? m.virtualWidth : m.screenWidth,
                       m.virtualHeight ? m.virtualHeight : m.screenHeight};
  TRectXYWH bounds;
  if (!Screen().WindowBounds(window, bounds)) return false;
  // A larger window would put the upper clamp limit below the lower one.
  if (bounds.w > area.w || bounds.h > area.h) return false;
  // The right-most left edge is the screen's right edge minus the width, so
  // a window that touches the edge stays where it is.
  position.x = ClampInt(bounds.x, area.x, static_cast<int32_t>(int64_t(area.x) + area.w - bounds.w));
  // With area.y = 0, area.h = 1080 and a window 300 high at y = 900, the limit is 780, so
  // position.y becomes 780 and the result is true.
  position.y = ClampInt(bounds.y, area.y, static_cast<int32_t>(int64_t(area.y) + area.h - bounds.h));
  return position.x != bounds.x || position.y != bounds.y;
}

bool KeepFormOnScreen(WindowHandle window) {
  TPoint position;
  // The move is made only when the computed position differs from the present one.
  return KeepWindowOnScreen(window, position) && Screen().MoveWindow(window, position);
}

bool ArrowKeyToOffset(int key, TPoint* offset) {
  TPoint step;
  switch (key) {
    case vk::Left: step = {-1, 0}; break;
    case vk::Up: step = {0, -1}; break;
    case vk::Right: step = {1, 0}; break;
    case vk::Down: step = {0, 1}; break;
    default: return false;
  }
  if (offset) *offset = step;
  return true;
}

int32_t ModifierState() { return Keys().ModifierState(); }
bool IsKeyDown(int virtualKey) { return Keys().IsKeyDown(virtualKey); }

CursorHandle SetStockCursor(TStockCursor cursor) { return Cursor().ShowStockCursor(cursor); }
CursorHandle SetWaitCursor() { return SetStockCursor(scWait); }
void RestoreCursor(CursorHandle previous) { Cursor().RestoreCursor(previous); }

}  // namespace kp
