// The BMP reader of the image library: the kinds in common use.
//
// Headers: the 12-byte core header of OS/2 (16-bit sides, 3-byte palette
// entries) and the Windows headers of 40, 52, 56, 64, 108 and 124 bytes
// (the longer ones carry their bit masks, 108 and 124 an alpha mask).
// Pixels: 1, 4 and 8 bits through the palette (8 and 4 also run-length
// packed, RLE8 and RLE4), 16 bits (5-5-5, or bit fields), 24 bits and 32
// bits (as stored, or bit fields). Rows bottom-up, or top-down for a
// negative height (never for packed rows).
//
// The picture is handed over as 32 bits, B, G, R, A, bottom-up. Palette
// and 16- and 24-bit pixels are opaque; 32-bit pixels without bit fields
// keep their fourth byte as alpha (as this reader always gave them); with
// bit fields, alpha comes from the alpha mask, opaque without one. A
// channel narrower than 8 bits is widened (v × 255 / max, truncated).
// Pixels that packed rows skip (delta and end-of-line codes) stay
// transparent; a palette index past the palette is black, and a palette
// shorter than its count ends where the pixels begin.
//
// Every size, count and offset is checked against the file before it is
// used, and the pixel block is allocated only once the file is known to
// hold what the header promises (all rows for unpacked pixels).
#include <algorithm>
#include <cstring>

#include "files/image_library.h"

namespace kp {

namespace {

constexpr uint32_t kRle8 = 1, kRle4 = 2, kAlphaBitFields = 6;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One channel of a bit field: its shift and its largest value.
struct TField {
  uint32_t mask = 0;
  int32_t shift = 0;
  uint32_t max = 0;
  bool Make(uint32_t m) {
    mask = m;
    if (m == 0) return true;
    shift = __builtin_ctz(m);
    max = m >> shift;
    // Contiguous bits only.
    return (max & (max + 1)) == 0;
  }
  uint32_t Of(uint32_t pixel) const {
    if (mask == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    return max == 255 ? v : uint32_t(uint64_t{v} * 255 / max);
  }
};

struct TBmp {
  int32_t width = 0, rows = 0;
  bool topDown = false;
  uint32_t bits = 0, compression = 0;
  uint32_t palette[256] = {};
  uint32_t paletteCount = 0;
  TField r, g, b, a;
  bool fields = false;
};

// The picture's row y (0 = bottom) in the output block.
uint32_t* OutRow(uint8_t* out, const TBmp& bmp, int64_t y) {
  return reinterpret_cast<uint32_t*>(out) + uint64_t(y) * uint64_t(bmp.width);
}

uint32_t PaletteColour(const TBmp& bmp, uint32_t index) {
  return index < bmp.paletteCount ? bmp.palette[index] : 0xFF000000u;
}

void UnpackedRow(const TBmp& bmp, const uint8_t* row, uint32_t* out) {
  const int32_t w = bmp.width;
  switch (bmp.bits) {
    case 1:
    case 4:
    case 8: {
      const uint32_t per = 8 / bmp.bits, mask = (1u << bmp.bits) - 1;
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t byte = row[uint32_t(x) / per];
        const uint32_t shift = 8 - bmp.bits * (uint32_t(x) % per + 1);
        out[x] = PaletteColour(bmp, (byte >> shift) & mask);
      }
      break;
    }
    case 16:
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t p = U16(row + 2 * int64_t{x});
        out[x] = bmp.b.Of(p) | bmp.g.Of(p) << 8 | bmp.r.Of(p) << 16 |
                 (bmp.a.mask ? bmp.a.Of(p) : 255u) << 24;
      }
      break;
    case 24:
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = row + 3 * int64_t{x};
        out[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
      }
      break;
    case 32:
      if (!bmp.fields) {
        std::memcpy(out, row, size_t(w) * 4);
      } else {
        for (int32_t x = 0; x < w; ++x) {
          const uint32_t p = U32(row + 4 * int64_t{x});
          out[x] = bmp.b.Of(p) | bmp.g.Of(p) << 8 | bmp.r.Of(p) << 16 |
                   (bmp.a.mask ? bmp.a.Of(p) : 255u) << 24;
        }
      }
      break;
  }
}

// Packed rows (RLE8 or RLE4) from data[0, size) into out (zeroed).
// False when the codes run past the data or end without their end code.
bool UnpackRle(const TBmp& bmp, const uint8_t* data, uint64_t size, uint8_t* out) {
  const bool four = bmp.compression == kRle4;
  uint64_t at = 0;
  int64_t x = 0, y = 0;
  auto put = [&](uint32_t index) {
    if (x < bmp.width && y < bmp.rows) OutRow(out, bmp, y)[x] = PaletteColour(bmp, index);
    ++x;
  };
  while (y < bmp.rows) {
    if (size - at < 2) return false;
    const uint8_t count = data[at], value = data[at + 1];
    at += 2;
    if (count > 0) {
      // A run: count pixels of one index (two alternating ones in RLE4).
      for (uint32_t i = 0; i < count; ++i)
        put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of picture
        return true;
      case 2: {  // delta
        if (size - at < 2) return false;
        x += data[at];
        y += data[at + 1];
        at += 2;
        break;
      }
      default: {  // value literal indices, padded to a whole word
        const uint64_t bytes = four ? (uint64_t{value} + 1) / 2 : value;
        const uint64_t padded = (bytes + 1) & ~uint64_t{1};
        if (size - at < padded) return false;
        for (uint32_t i = 0; i < value; ++i) {
          const uint8_t byte = data[at + (four ? i / 2 : i)];
          put(four ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte);
        }
        at += padded;
        break;
      }
    }
  }
  // Rows ran out before the end code: what was read stands.
  return true;
}

}  // namespace

uint8_t DecodeBmp(const uint8_t* file, uint64_t size, TImageBits& image,
                  TUnsupportedContent* unsupported) {
  // A kind refused is named for the message.
  const auto refuse = [unsupported](TUnsupportedContent::TWhat what, int64_t value) {
    if (unsupported) *unsupported = {what, "BMP", int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX))};
    return uint8_t{isUnsupported};
  };
  using TWhat = TUnsupportedContent::TWhat;
  if (!file || size < kBitmapFileHeaderSize + 12) return isBadData;
  if (U16(file) != kBitmapFileType) return isBadData;
  const uint64_t offBits = U32(file + 10);
  const uint8_t* h = file + kBitmapFileHeaderSize;
  const uint64_t headerSize = U32(h);
  const uint64_t afterFileHeader = size - kBitmapFileHeaderSize;
  if (headerSize > afterFileHeader) return isBadData;

  TBmp bmp;
  int64_t width = 0, height = 0;
  int32_t pelsX = 0, pelsY = 0;
  uint32_t colourCount = 0;
  int32_t entryBytes = 4;
  bool masksInHeader = false;
  if (headerSize == 12) {
    width = U16(h + 4);
    height = U16(h + 6);
    bmp.bits = U16(h + 10);
    entryBytes = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 64 ||
             headerSize == 108 || headerSize == 124) {
    width = int32_t(U32(h + 4));
    height = int32_t(U32(h + 8));
    bmp.bits = U16(h + 14);
    bmp.compression = U32(h + 16);
    pelsX = int32_t(U32(h + 24));
    pelsY = int32_t(U32(h + 28));
    colourCount = U32(h + 32);
    masksInHeader = headerSize >= 52 && headerSize != 64;
  } else {
    return refuse(TWhat::Header, int64_t(headerSize));
  }
  if (U16(h + (headerSize == 12 ? 8 : 12)) != 1) return isBadData;  // planes
  bmp.topDown = height < 0;
  const int64_t rows = bmp.topDown ? -height : height;
  if (width <= 0 || rows <= 0) return isBadData;
  if (width > kMaxImageSide || rows > kMaxImageSide) return isTooLarge;
  bmp.width = int32_t(width);
  bmp.rows = int32_t(rows);

  // The kind: bit count and compression.
  const uint32_t c = bmp.compression;
  const bool paletted = bmp.bits == 1 || bmp.bits == 4 || bmp.bits == 8;
  bool bitFields = false;
  if (c == 0) {
    if (!paletted && bmp.bits != 16 && bmp.bits != 24 && bmp.bits != 32)
      return refuse(TWhat::PixelDepth, bmp.bits);
  } else if (c == kRle8 || c == kRle4) {
    if (bmp.bits != (c == kRle8 ? 8u : 4u)) return refuse(TWhat::PixelDepth, bmp.bits);
    if (bmp.topDown) return isUnsupported;  // a damaged header rather than a kind
  } else if (c == kBitmapBitFields || c == kAlphaBitFields) {
    if (bmp.bits != 16 && bmp.bits != 32) return refuse(TWhat::PixelDepth, bmp.bits);
    bitFields = true;
  } else {
    return refuse(TWhat::Compression, c);
  }

  // The masks: inside the longer headers, else after the 40-byte one.
  uint64_t tableAt = kBitmapFileHeaderSize + headerSize;
  if (bitFields) {
    uint32_t masks[4] = {};
    const int32_t count = c == kAlphaBitFields ? 4 : 3;
    if (masksInHeader) {
      for (int32_t i = 0; i < 4 && 40 + 4 * uint64_t(i) + 4 <= headerSize; ++i) masks[i] = U32(h + 40 + 4 * i);
      if (headerSize == 52 && c != kAlphaBitFields) masks[3] = 0;
    } else {
      if (size - tableAt < 4 * uint64_t(count)) return isBadData;
      for (int32_t i = 0; i < count; ++i) masks[i] = U32(file + tableAt + 4 * i);
      tableAt += 4 * uint64_t(count);
    }
    if (!bmp.r.Make(masks[0]) || !bmp.g.Make(masks[1]) || !bmp.b.Make(masks[2]) || !bmp.a.Make(masks[3]))
      return isBadData;
    bmp.fields = true;
  } else if (bmp.bits == 16) {
    bmp.r.Make(0x7C00);
    bmp.g.Make(0x03E0);
    bmp.b.Make(0x001F);
  }

  // The palette follows the header (and the masks); it must lie in the file.
  if (paletted) {
    const uint32_t full = 1u << bmp.bits;
    uint32_t count = colourCount == 0 ? full : colourCount;
    if (count > full) count = full;
    // A palette shorter than its count ends where the pixels begin.
    if (offBits > tableAt && offBits <= size) count = uint32_t(std::min<uint64_t>(count, (offBits - tableAt) / entryBytes));
    const uint64_t bytes = uint64_t(count) * uint64_t(entryBytes);
    if (size - tableAt < bytes) return isBadData;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = file + tableAt + uint64_t(i) * uint64_t(entryBytes);
      bmp.palette[i] = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | 0xFF000000u;
    }
    bmp.paletteCount = count;
    tableAt += bytes;
  }

  // The pixels start at the file header's offset, past the tables.
  if (offBits < tableAt || offBits >= size) return isBadData;
  const uint8_t* pixels = file + offBits;
  const uint64_t available = size - offBits;
  const uint64_t rowBytes = ((uint64_t(bmp.width) * bmp.bits + 31) / 32) * 4;
  const bool packed = c == kRle8 || c == kRle4;
  if (!packed && rowBytes * uint64_t(bmp.rows) > available) return isBadData;

  uint64_t outBytes = 0;
  if (!MulSize(uint64_t(bmp.width) * 4, uint64_t(bmp.rows), outBytes) || outBytes > UINT32_MAX)
    return isTooLarge;
  TImageBits result;
  result.Bits = GuardedAllocArray<uint8_t>(outBytes, packed);
  if (!result.Bits) return isOutOfMemory;
  result.Size = outBytes;
  if (packed) {
    if (!UnpackRle(bmp, pixels, available, result.Bits.get())) return isBadData;
  } else {
    for (int64_t i = 0; i < bmp.rows; ++i) {
      // Row i of the file is the picture's bottom row i, or its top row i.
      const int64_t y = bmp.topDown ? bmp.rows - 1 - i : i;
      UnpackedRow(bmp, pixels + uint64_t(i) * rowBytes, OutRow(result.Bits.get(), bmp, y));
    }
  }
  FillBitmapHeader32(result.Header, 0, bmp.width, bmp.rows);
  if (headerSize == 40 || headerSize == 108 || headerSize == 124) {
    result.Header.XPelsPerMeter = pelsX;
    result.Header.YPelsPerMeter = pelsY;
  }
  image = std::move(result);
  return isOk;
}

}  // namespace kp
