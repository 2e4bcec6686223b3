// Helpers over the desktop services of raster/host.h: clipboard steps,
// blocks handed to the clipboard, keeping a window on the screen, the
// keyboard and the mouse cursor. None of them raises; each clipboard helper
// closes the clipboard it opened on every path.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "raster/geometry.h"
#include "raster/host.h"
#include "raster/memory.h"

namespace kp {

class TStream;

// A block of bytes owned by whoever holds its GlobalHandle: the caller while
// it fills the block, the clipboard once it has taken it.
class GlobalBlock {
 public:
  // A zero-filled block of size bytes; nullptr when it cannot be had. A
  // size of 0 gives an empty block.
  static GlobalHandle Allocate(int64_t size);

  uint8_t* Data() { return data_.get(); }
  const uint8_t* Data() const { return data_.get(); }
  int64_t Size() const { return size_; }

 private:
  GlobalBlock() = default;
  GuardedPtr<uint8_t> data_;
  int64_t size_ = 0;
};

// count bytes of the stream (from its position) in a new block; nullptr when
// the block cannot be had or the stream holds fewer bytes.
GlobalHandle StreamToGlobalHandle(TStream& stream, int64_t count);

// ---- clipboard --------------------------------------------------------------

// Whether the clipboard holds data of the format (false when it cannot be
// opened).
bool ClipboardHasFormat(WindowHandle window, uint32_t format);
// Empties the clipboard when force is set or the window does not own it;
// false when it cannot be opened or nothing was done.
bool ClearClipboard(WindowHandle window, bool force);
// Announces the format without data (the owner renders it on request);
// false for format 0 or when the clipboard cannot be opened.
bool SetClipboardDelayed(WindowHandle window, uint32_t format);
// Puts the block on the clipboard under the format. True when the clipboard
// took it (handle is then empty); otherwise the block stays with the caller.
// False at once for format 0 or an empty handle.
bool SetClipboardHandle(WindowHandle window, uint32_t format, GlobalHandle& handle);
// Calls routine with the data of the format and its size, and returns its
// result; false for format 0, when the clipboard cannot be opened, or when
// it holds no data (or an empty block) for the format. The routine must
// check every size and offset it reads against the size it is given.
bool WithClipboardData(WindowHandle window, uint32_t format,
                       const std::function<bool(const uint8_t* data, int64_t size)>& routine);
// The number of a named clipboard format ("kpLayerAttr"); 0 on failure.
uint32_t RegisterClipboardFormat(std::string_view name);

// ---- windows and input ------------------------------------------------------

// The position at which the window lies inside the virtual screen. True when
// it must move there; false when it is inside already (a window touching an
// edge counts as inside), is larger than the screen, or is unknown.
bool KeepWindowOnScreen(WindowHandle window, TPoint& position);
// KeepWindowOnScreen, and the move; returns whether the window moved.
bool KeepFormOnScreen(WindowHandle window);
// The step of an arrow key: left (−1, 0), up (0, −1), right (1, 0), down
// (0, 1); false for any other key. offset may be null; it is written only
// for an arrow key.
bool ArrowKeyToOffset(int key, TPoint* offset);
// What is held now: kModShift, kModAlt, kModCtrl, kModLeftButton,
// kModRightButton, kModMiddleButton (raster/host.h).
int32_t ModifierState();
// Whether the key is down at this moment.
bool IsKeyDown(int virtualKey);

// ---- cursor -----------------------------------------------------------------

// Shows a system cursor; returns the cursor shown before.
CursorHandle SetStockCursor(TStockCursor cursor);
CursorHandle SetWaitCursor();
void RestoreCursor(CursorHandle previous);

// The wait cursor for the life of the object; the previous cursor returns
// on every path.
class ScopedWaitCursor {
 public:
  ScopedWaitCursor() : previous_(SetWaitCursor()) {}
  ~ScopedWaitCursor() { RestoreCursor(previous_); }
  ScopedWaitCursor(const ScopedWaitCursor&) = delete;
  ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;

 private:
  CursorHandle previous_;
};

}  // namespace kp
