/*
 * Decodes the pen pictures into one shared store and hands out pointers into it. Each lookup with
 * a usable index goes through LoadPenIcons, which fills a separate store and moves it in only when
 * complete, so a failed attempt leaves no partial set. FreePenIcons invalidates the pointers
 * handed out before.
 */
#include "paint/pen_icons.h"

#include <array>
#include <exception>

#include "paint/pen_icon_bitmaps.h"
#include "paint/stroke.h"

namespace kp {

namespace {

constexpr int32_t kExtraBitmap = 9;  // the stretch brush's picture in the table

struct TIconStore {
  // Slots 0..8 by pen kind; slot 4 points at slot 2's picture.
  std::array<const TMTC*, kPenKindCount> Slots{};
  // The entry for kPenBlur2 stays null: its slot only borrows the blur's picture, which is thus
  // freed once.
  std::array<std::unique_ptr<TMTC>, kPenKindCount> Owned;
  std::unique_ptr<TMTC> Extra;
  bool Loaded = false;
};

TIconStore& Store() {
  static TIconStore store;
  return store;
}

std::unique_ptr<TMTC> IconBitmap(int32_t bitmap) {
  return LoadEmbeddedBitmap(kPenIconBitmaps[bitmap], kPenIconBitmapSize);
}

}  // namespace

std::unique_ptr<TMTC> LoadEmbeddedBitmap(const uint8_t* bytes, int64_t size) {
  try {
    auto image = std::make_unique<TMTC>();
    // The reader puts the file's first row (the bottom one) at row 0.
    if (!image->LoadBmpFromMemory(bytes, size) || !image->FlipVertical()) return nullptr;
    return image;
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool LoadPenIcons() {
  TIconStore& store = Store();
  if (store.Loaded) return true;
  TIconStore fresh;
  for (int32_t kind = 0; kind < kPenKindCount; ++kind) {
    if (kind == kPenBlur2) continue;
    fresh.Owned[kind] = IconBitmap(kind);
    if (!fresh.Owned[kind]) return false;
    fresh.Slots[kind] = fresh.Owned[kind].get();
  }
  fresh.Slots[kPenBlur2] = fresh.Slots[kPenBlur];
  fresh.Extra = IconBitmap(kExtraBitmap);
  if (!fresh.Extra) return false;
  fresh.Loaded = true;
  // Moving the owners does not move the pictures themselves, so the raw pointers in Slots remain
  // good.
  store = std::move(fresh);
  return true;
}

void FreePenIcons() { Store() = TIconStore{}; }

const TMTC* PenKindIcon(int32_t index) {
  // The mask drops the higher bits, so 0x82 selects slot 2. It also makes −1 into 127, so only the
  // upper bound needs a test.
  const int32_t slot = index & 0x7F;
  if (slot >= kPenKindCount || !LoadPenIcons()) return nullptr;
  return Store().Slots[slot];
}

const TMTC* PaintKindIconBase(int32_t index) {
  if ((index & 0x7F) != 0 || !LoadPenIcons()) return nullptr;
  return Store().Extra.get();
}

}  // namespace kp
