/*
 * Exercises the clipboard, window, key and cursor helpers against a fake host whose state the
 * tests set and inspect directly. ScopedFakeHost has to exist before the first helper call, since
 * the helpers reach the desktop through the host; one test leaves it out on purpose to see the
 * default host. Memory blocks pass by handle, and much of the checking concerns who owns a block
 * after a call and whether each opening of the clipboard is matched by a closing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "raster/bytestream.h"
#include "raster/desktop.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

constexpr WindowHandle kDoc = 0x100, kOther = 0x200;

// Built from the size, because a block carries no terminating zero.
std::string Text(const GlobalBlock& b) {
  return std::string(reinterpret_cast<const char*>(b.Data()), static_cast<size_t>(b.Size()));
}

}  // namespace

TEST(GlobalBlocks, FromStream) {
  TMemoryStream s;
  ASSERT_TRUE(s.WriteText("KLYRpayload"));
  // Skips the four bytes "KLYR"; the remaining seven are exactly the payload.
  s.SetPosition(4);
  GlobalHandle block = StreamToGlobalHandle(s, 7);
  ASSERT_TRUE(block);
  EXPECT_EQ(Text(*block), "payload");
  s.SetPosition(4);
  EXPECT_FALSE(StreamToGlobalHandle(s, 8)) << "the stream holds 7 more bytes";
  {
    // Five bytes are available in the stream, so the refusal comes from the limit of 4 and not
    // from a short read.
    ScopedMemoryLimits limits(4);
    s.SetPosition(0);
    EXPECT_FALSE(StreamToGlobalHandle(s, 5));
  }
  // Size 0 gives a real, empty block, whereas a negative size gives a null handle. Callers can
  // tell the two apart by testing the handle.
  GlobalHandle empty = GlobalBlock::Allocate(0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Size(), 0);
  EXPECT_FALSE(GlobalBlock::Allocate(-1));
}

TEST(ClipboardHelpers, PutAndRead) {
  fakes::ScopedFakeHost host;
  const uint32_t layerAttr = RegisterClipboardFormat("kpLayerAttr");
  EXPECT_NE(layerAttr, 0u);
  EXPECT_EQ(RegisterClipboardFormat("kpLayerAttr"), layerAttr);
  EXPECT_NE(RegisterClipboardFormat("kpMaskAttr"), layerAttr);

  ASSERT_TRUE(ClearClipboard(kDoc, true));
  EXPECT_EQ(host.clipboard.owner, kDoc);
  GlobalHandle block = GlobalBlock::Allocate(3);
  std::memcpy(block->Data(), "abc", 3);
  // Kept as a raw pointer because a successful call empties block. Comparing it afterwards shows
  // that the same block was handed over, not a copy.
  const GlobalBlock* given = block.get();
  ASSERT_TRUE(SetClipboardHandle(kDoc, layerAttr, block));
  EXPECT_FALSE(block) << "the clipboard owns the block now";
  EXPECT_EQ(host.clipboard.data[layerAttr].get(), given);
  // Delayed setting only announces the format. No data exists yet, so ClipboardHasFormat below
  // answers false for it.
  EXPECT_TRUE(SetClipboardDelayed(kDoc, cfDib));
  EXPECT_TRUE(host.clipboard.announced.count(cfDib));

  EXPECT_TRUE(ClipboardHasFormat(kOther, layerAttr));
  EXPECT_FALSE(ClipboardHasFormat(kOther, cfDib)) << "announced, never rendered";
  std::string seen;
  // The bytes are copied out inside the routine, as the clipboard is closed again by the time the
  // call returns.
  EXPECT_TRUE(WithClipboardData(kOther, layerAttr, [&](const uint8_t* data, int64_t size) {
    seen.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    return true;
  }));
  EXPECT_EQ(seen, "abc");
  EXPECT_FALSE(WithClipboardData(kOther, layerAttr, [](const uint8_t*, int64_t) { return false; }))
      << "the routine's result";
  EXPECT_FALSE(host.clipboard.isOpen);
  EXPECT_EQ(host.clipboard.opens, host.clipboard.closes);
}

TEST(ClipboardHelpers, RefusalsAndOwnership) {
  fakes::ScopedFakeHost host;
  GlobalHandle none;
  EXPECT_FALSE(SetClipboardHandle(kDoc, cfDib, none));
  EXPECT_FALSE(SetClipboardDelayed(kDoc, 0));
  GlobalHandle block = GlobalBlock::Allocate(4);
  EXPECT_FALSE(SetClipboardHandle(kDoc, 0, block));
  // Bad arguments must be caught first, so that a hopeless call never takes the clipboard from
  // other programs.
  EXPECT_EQ(host.clipboard.opens, 0) << "refused before opening";

  host.clipboard.refuseSetData = true;
  EXPECT_FALSE(SetClipboardHandle(kDoc, cfDib, block));
  EXPECT_TRUE(block) << "a refused block stays with the caller";
  host.clipboard.refuseSetData = false;

  // With true the window clears whatever is there and becomes the owner. With false the call
  // refuses if that window already owns the content, which is why kDoc fails next and kOther
  // succeeds.
  ASSERT_TRUE(ClearClipboard(kDoc, true));
  EXPECT_FALSE(ClearClipboard(kDoc, false)) << "the owner keeps its content";
  EXPECT_TRUE(ClearClipboard(kOther, false));

  host.clipboard.Put(cfDib, "");
  EXPECT_FALSE(WithClipboardData(kDoc, cfDib, [](const uint8_t*, int64_t) { return true; }))
      << "an empty block cannot be read";
  EXPECT_FALSE(WithClipboardData(kDoc, 0, [](const uint8_t*, int64_t) { return true; }));

  // Opening fails from here on, so false from ClipboardHasFormat can mean an unreachable clipboard
  // as well as a missing format. The block must again stay with the caller.
  host.clipboard.failOpen = true;
  EXPECT_FALSE(ClipboardHasFormat(kDoc, cfDib));
  EXPECT_FALSE(ClearClipboard(kDoc, true));
  EXPECT_FALSE(SetClipboardDelayed(kDoc, cfDib));
  EXPECT_FALSE(SetClipboardHandle(kDoc, cfDib, block));
  EXPECT_TRUE(block);
  host.clipboard.failOpen = false;

  host.clipboard.Put(cfDib, "BM");
  // The explicit bool is needed: a body that only throws would otherwise be deduced to return
  // void.
  EXPECT_THROW(WithClipboardData(kDoc, cfDib,
                                 [](const uint8_t*, int64_t) -> bool { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(host.clipboard.isOpen) << "closed when the routine raises";
  EXPECT_EQ(host.clipboard.opens, host.clipboard.closes);
}

// No fake host here. Format names can still be registered, with the same number for the same name,
// although there is no clipboard to query.
TEST(ClipboardHelpers, DefaultHostHasNoClipboard) {
  EXPECT_FALSE(ClipboardHasFormat(kDoc, cfDib));
  EXPECT_NE(RegisterClipboardFormat("kpClipBox"), 0u);
  EXPECT_EQ(RegisterClipboardFormat("kpClipBox"), RegisterClipboardFormat("kpClipBox"));
}

TEST(WindowPlacement, KeepWindowOnScreen) {
  fakes::ScopedFakeHost host;
  // The virtual screen starts at x = -1280 and is 3200 wide, so it ends at 1920; the last two
  // values are the primary screen's size. A window 400 by 300 can thus start no further than 1920
  // - 400 = 1520 and 1080 - 300 = 780.
  host.screen.metrics = {-1280, 0, 3200, 1080, 1920, 1080};
  struct Case {
    TRectXYWH window;
    bool moves;
    TPoint to;
  } cases[] = {
      {{100, 100, 400, 300}, false, {100, 100}},
      {{1700, 900, 400, 300}, true, {1520, 780}},
      {{-2000, -50, 400, 300}, true, {-1280, 0}},
      {{1520, 780, 400, 300}, false, {1520, 780}},  // touching the edges is inside
      {{5000, 0, 3300, 200}, false, {0, 0}},        // wider than the screen
  };
  for (const auto& c : cases) {
    host.screen.windows[kDoc] = c.window;
    TPoint to{};
    EXPECT_EQ(KeepWindowOnScreen(kDoc, to), c.moves) << c.window.x;
    // The target point is compared only for windows that move; the to of the other cases is not
    // used.
    if (c.moves) {
      EXPECT_EQ(to, c.to) << c.window.x;
    }
  }
  host.screen.windows[kDoc] = {1700, 900, 400, 300};
  // Unlike KeepWindowOnScreen, which only reports the target, this call moves the window. The
  // second call finds it already inside and returns false.
  EXPECT_TRUE(KeepFormOnScreen(kDoc));
  EXPECT_EQ(host.screen.windows[kDoc], (TRectXYWH{1520, 780, 400, 300}));
  EXPECT_FALSE(KeepFormOnScreen(kDoc));
  TPoint to;
  EXPECT_FALSE(KeepWindowOnScreen(kOther, to)) << "unknown window";

  // Without a virtual-screen size the primary screen's serves.
  host.screen.metrics = {0, 0, 0, 0, 800, 600};
  // With 800 by 600 as the limits, the corner goes to 800 - 200 = 600 and 600 - 200 = 400.
  host.screen.windows[kDoc] = {700, 500, 200, 200};
  EXPECT_TRUE(KeepWindowOnScreen(kDoc, to));
  EXPECT_EQ(to, (TPoint{600, 400}));
}

TEST(KeysAndCursor, ThroughTheHost) {
  fakes::ScopedFakeHost host;
  host.keys.modifiers = kModCtrl | kModRightButton;
  EXPECT_EQ(ModifierState(), 20);
  host.keys.down = {vk::Space};
  EXPECT_TRUE(IsKeyDown(vk::Space));
  EXPECT_FALSE(IsKeyDown(vk::Shift));

  // Starts at a value no arrow key yields, so a write for a key that is not an arrow would be
  // noticed.
  TPoint offset{9, 9};
  EXPECT_FALSE(ArrowKeyToOffset(vk::Home, &offset));
  EXPECT_EQ(offset, (TPoint{9, 9}));
  struct Case {
    int key;
    TPoint step;
  } cases[] = {{vk::Left, {-1, 0}}, {vk::Up, {0, -1}}, {vk::Right, {1, 0}}, {vk::Down, {0, 1}}};
  for (const auto& c : cases) {
    EXPECT_TRUE(ArrowKeyToOffset(c.key, &offset));
    EXPECT_EQ(offset, c.step);
  }
  // A null offset is accepted by callers that only need to know whether the key is an arrow.
  EXPECT_TRUE(ArrowKeyToOffset(vk::Up, nullptr));

  host.cursor.current = 7;  // one of the program's own cursors
  {
    // The destructor must bring back cursor 7, the one found on entry, and not a standard arrow.
    ScopedWaitCursor wait;
    EXPECT_EQ(host.cursor.current, 100u + scWait);
  }
  EXPECT_EQ(host.cursor.current, 7u);
  const CursorHandle previous = SetStockCursor(scCross);
  EXPECT_EQ(previous, 7u);
  RestoreCursor(previous);
  EXPECT_EQ(host.cursor.current, 7u);
}
