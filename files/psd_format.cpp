/*
 * Translates between the values stored in a PSD and the ones the program works with: colour modes,
 * layer names, blend keys, packed rows, save results and text. Nothing is remembered between
 * calls; a result is returned or goes into a buffer, record or writer that the caller supplies.
 * Lookups fall back to a fixed value for input they do not know, and UnpackBitsRow answers false
 * for data that does not fit. PackBitsRow checks no room, so its caller must provide enough.
 */
#include "files/psd_format.h"

#include <algorithm>
#include <cstring>

#include "raster/codepage.h"

namespace kp {

// The two numberings overlap, so a mode must be converted once only: file value 3 gives 1, and
// passing that 1 in again would give 0, which is gray.
int32_t PsdRecordModeOfFileMode(uint16_t fileMode) {
  switch (fileMode) {
    case kPsdFileBitmap: return kPsdModeBitmap;
    case kPsdFileGray: return kPsdModeGray;
    case kPsdFileRgb: return kPsdModeRgb;
    default: return fileMode;  // 2, 4 and up: none of the three
  }
}

// Not a full inverse of the function above: a bitmap file reads as record mode 3, and that mode
// gives 0xFFFF here.
uint16_t PsdFileModeOfRecordMode(int32_t recordMode) {
  switch (recordMode) {
    case kPsdModeGray: return kPsdFileGray;
    case kPsdModeRgb: return kPsdFileRgb;
    default: return 0xFFFF;
  }
}

std::string_view PsdRecordName(const TPsdLayerRecord& record) {
  return FieldBytes(record.Name, sizeof record.Name - 1);
}

std::string_view CutCodePageBytes(std::string_view bytes, size_t limit) {
  if (bytes.size() <= limit) return bytes;
  size_t at = 0;
  // Character boundaries are found by walking from the start, because a trail byte may have the
  // value of a lead byte. With limit 3 and two double-byte characters the walk stops at 2, since 2
  // + 2 passes the limit.
  while (at < bytes.size()) {
    const size_t n = IsLeadByte(static_cast<uint8_t>(bytes[at])) ? 2 : 1;
    if (at + n > limit) break;
    at += n;
  }
  return bytes.substr(0, at);
}

void SetPsdRecordName(TPsdLayerRecord& record, std::string_view codePageBytes) {
  // The field is cleared before the new bytes are read, so codePageBytes must not be a view of
  // this same field.
  std::memset(record.Name, 0, sizeof record.Name);
  std::string_view name = FieldBytes(codePageBytes.data(), codePageBytes.size());
  name = CutCodePageBytes(name, sizeof record.Name - 1);
  std::memcpy(record.Name, name.data(), name.size());
}

// ---- blend keys ----------------------------------------------------------------------

namespace {

// One key per blend row, from the row's arithmetic: row 2 keeps the amounts
// to subtract (subtract), row 18 subtracts their complements (linear burn).
constexpr const char* kRowKeys[22] = {
    "mul ",  // 0 multiply
    "lddg",  // 1 add (linear dodge)
    "fsub",  // 2 subtract
    "norm",  // 3 standard
    "scrn",  // 4 screen
    "over",  // 5 overlay
    "hLit",  // 6 hard light
    "sLit",  // 7 soft light
    "diff",  // 8 difference
    "smud",  // 9 exclusion
    "dark",  // 10 darken
    "lite",  // 11 lighten
    "idiv",  // 12 burn
    "div ",  // 13 dodge
    "hue ",  // 14 hue
    "sat ",  // 15 saturation
    "colr",  // 16 colour
    "lum ",  // 17 luminosity
    "lbrn",  // 18 linear burn
    "lLit",  // 19 linear light
    "vLit",  // 20 vivid light
    "pLit",  // 21 pin light
};

}  // namespace

const char* PsdBlendKeyOfRow(uint32_t row) { return row < 22 ? kRowKeys[row] : kRowKeys[3]; }

bool IsPsdKey(const char key[4], const char* expected) { return std::memcmp(key, expected, 4) == 0; }

// Several keys can end up at row 3, so the row alone cannot restore the file's key; a record
// therefore carries BlendKey beside BlendRow.
uint16_t PsdBlendRowOfKey(const char key[4]) {
  for (uint16_t row = 0; row < 22; ++row)
    if (IsPsdKey(key, kRowKeys[row])) return row;
  return 3;
}

// ---- PackBits -------------------------------------------------------------------------

size_t PackBitsRow(const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t* o = out;
  size_t i = 0;
  while (i < n) {
    // A run of two or more equal bytes where a literal would begin.
    size_t run = 1;
    // One header byte can count no more than 128 bytes, so a longer run is split over several
    // turns of the loop.
    const size_t most = std::min<size_t>(128, n - i);
    while (run < most && in[i + run] == in[i]) ++run;
    // The header is 1 - run as a signed byte: a run of 3 gives 254, which reads back as -2. A pair
    // is worth packing here because a literal would need a header of its own.
    if (run >= 2) {
      *o++ = static_cast<uint8_t>(257 - run);
      *o++ = in[i];
      i += run;
      continue;
    }
    // A literal up to the next run of three, at most 128 bytes.
    const size_t start = i;
    const size_t end = std::min(n, i + 128);
    // The first byte belongs to the literal in any case, so its length is at least 1 and the
    // header stays in 0..127. A pair inside the literal does not end it: A A A B C C D packs to a
    // run of three and one literal of four.
    ++i;
    while (i < end && !(i + 2 < n && in[i] == in[i + 1] && in[i] == in[i + 2])) ++i;
    const size_t length = i - start;
    *o++ = static_cast<uint8_t>(length - 1);
    std::memcpy(o, in + start, length);
    o += length;
  }
  return static_cast<size_t>(o - out);
}

bool UnpackBitsRow(const uint8_t* in, size_t length, uint8_t* row, size_t width) {
  size_t i = 0, o = 0;
  while (i < length) {
    // The sign of the header chooses the case: 0..127 announces a literal, -1..-127 a repeated
    // byte, and -128 is passed over.
    const int header = static_cast<int8_t>(in[i++]);
    if (header >= 0) {
      const size_t k = static_cast<size_t>(header) + 1;
      // Both limits are compared by subtraction, which cannot wrap because i never passes length
      // and o never passes width.
      if (k > length - i || k > width - o) return false;
      std::memcpy(row + o, in + i, k);
      i += k;
      o += k;
    } else if (header != -128) {
      const size_t k = static_cast<size_t>(1 - header);
      if (i >= length || k > width - o) return false;
      std::memset(row + o, in[i++], k);
      o += k;
    }
  }
  // A row that ends early fails here; one that would run too long has already failed above.
  return o == width;
}

// ---- statuses -------------------------------------------------------------------------

uint8_t PsdResultOfStatus(uint8_t status) {
  // The top bit is dropped first, so 0x92 is treated as 18 and gives 8. Statuses without a case
  // share result 2.
  switch (status & 0x7F) {
    case 0: return 0;
    case 1: return 64;
    case 2: return 38;
    case 3: return 1;
    case 4: return 61;
    case 5: return 52;
    case 6:
    case 12:
    case 13: return 62;
    case 7: return 63;
    case 8:
    case 9: return 3;
    case 16: return 6;
    case 17: return 9;
    case 18: return 8;
    case 20: return 65;
    case 21: return 66;
    default: return 2;
  }
}

bool WritePsd16(ByteWriter& out, uint16_t v) {
  uint8_t b[2];
  PutPsd16(b, v);
  return out.WriteExact(b, 2);
}

bool WritePsd32(ByteWriter& out, uint32_t v) {
  uint8_t b[4];
  PutPsd32(b, v);
  return out.WriteExact(b, 4);
}

// ---- UTF-16 ---------------------------------------------------------------------------

namespace {

// Expects a valid code point, as nothing is checked here; the caller replaces surrogates first.
// For example 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUnit(std::string& out, uint32_t unit) {
  out.push_back(static_cast<char>(unit >> 8));
  out.push_back(static_cast<char>(unit & 0xFF));
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

std::string Utf16BeToUtf8(const uint8_t* units, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t u = PsdU16(units + 2 * i);
    // A pair needs a second unit inside the count: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. If the next unit is no low surrogate, it is not consumed and gets its own turn.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
      const uint32_t low = PsdU16(units + 2 * (i + 1));
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? kReplacement : u);
  }
  return out;
}

std::string Utf8ToUtf16Be(std::string_view utf8) {
  std::string out;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = s[i];
    size_t length = b < 0x80 ? 1 : b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    uint32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    // The whole sequence must lie inside the text before the loop below reads its later bytes.
    bool ok = length != 0 && i + length <= n;
    for (size_t k = 1; ok && k < length; ++k) {
      ok = (s[i + k] & 0xC0) == 0x80;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (ok && ((length == 3 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) ||
               (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
      ok = false;
    if (!ok) {
      AppendUnit(out, kReplacement);
      // Only one byte is given up, so a good character after a broken one survives: E2 41 gives
      // U+FFFD and then A.
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // The 20 bits left are split into two halves of 10: 0x1F600 becomes 0xF600, then D83D and
      // DE00.
      c -= 0x10000;
      AppendUnit(out, 0xD800 + (c >> 10));
      AppendUnit(out, 0xDC00 + (c & 0x3FF));
    } else {
      AppendUnit(out, c);
    }
    i += length;
  }
  return out;
}

}  // namespace kp
