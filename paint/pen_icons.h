// The small pictures (32 × 32) that the tool lists show for the pen kinds:
// one per pen kind, the second blur sharing the blur's, and one extra for
// the stretch brush, which has no pen kind of its own. They are built from
// BMP files compiled into the program on first use and live until exit;
// callers share them and never free them.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/dib.h"

namespace kp {

// The picture of pen kind (index and 0x7F) 0..8; null for any other index
// or when the pictures cannot be built (they are tried again on the next
// call).
const TMTC* PenKindIcon(int32_t index);
// The extra picture for index 0 (index and 0x7F); null otherwise.
const TMTC* PaintKindIconBase(int32_t index);

// A new raster from a BMP file held in memory, turned so that its rows run
// top-down; null when the bytes are not a BMP the reader takes.
std::unique_ptr<TMTC> LoadEmbeddedBitmap(const uint8_t* bytes, int64_t size);

// Builds every picture now; true when all exist. Called at start; the
// lookups also build them on demand.
bool LoadPenIcons();
// Frees them (the second blur's slot is only cleared).
void FreePenIcons();

}  // namespace kp
