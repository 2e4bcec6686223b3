/*
 * Turns picked colours into a selection channel and moves the colour list to and from its byte
 * records. BuildColorMask checks the values, lines the mask up with the source, fits the target
 * and drives CColorMask: Setup binds source, mask and target, then Apply changes the target in
 * place and counts the pixels. Setup has to succeed before Apply, and what it was given must
 * outlive that call, since plain pointers are kept. TColorRangeList keeps the dialog's entries
 * with flags that tell Recompute whether the newest entry can go on top of the preview channel or
 * the whole list must be run again.
 */
#include "document/color_mask.h"

#include <algorithm>
#include <cstring>

#include "document/command_report.h"
#include "document/layer.h"
#include "document/mask.h"
#include "raster/blockvmtc.h"
#include "raster/bytestream.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"

namespace kp {

// ---- the records -------------------------------------------------------------------------------

void TColorRangeEntry::Write(uint8_t* out) const {
  // Zeroing first gives bytes 6 and 7 a fixed value, so equal entries give equal records.
  std::memset(out, 0, kSize);
  // Shifting fixes the byte order whatever the machine's own is: 0xFF102030 is written as 30 20 10
  // FF.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(Color >> (8 * i));
  out[4] = Add;
  out[5] = Range;
}

bool TColorRangeEntry::Read(ByteReader& in) {
  // Read into a local buffer so that a short read returns before a field has changed.
  uint8_t bytes[kSize];
  if (!in.ReadExact(bytes, kSize)) return false;
  // The bytes are widened to unsigned before the shift; a top byte of 0x80 or more would not fit a
  // signed int after << 24.
  Color = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
          uint32_t{bytes[3]} << 24;
  Add = bytes[4];
  Range = bytes[5];
  return true;
}

void TColorRangeParams::Write(uint8_t* out) const {
  std::memset(out, 0, kSize);
  const uint32_t count = static_cast<uint32_t>(Count), target = static_cast<uint32_t>(Target);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(count >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(target >> (8 * i));
  }
}

bool TColorRangeParams::Read(ByteReader& in) {
  uint8_t bytes[kSize];
  if (!in.ReadExact(bytes, kSize)) return false;
  auto le32 = [&](int at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
  };
  // The bit pattern is taken over as signed, so FF FF FF FF becomes -1, which the range tests in
  // ReadColorRange and ColorRangeValid refuse.
  Count = static_cast<int32_t>(le32(0));
  Target = static_cast<int32_t>(le32(4));
  return true;
}

bool ColorRangeValid(const TColorRangeParams& params, std::span<const TColorRangeEntry> list) {
  // The sign is settled here, before the cast to size_t below. A count of 0 passes, also with an
  // empty list.
  if (params.Count < 0 || params.Count > kColorRangeMaxColors) return false;
  if (static_cast<size_t>(params.Count) > list.size()) return false;
  if (params.Target != kColorRangeTargetLayer && params.Target != kColorRangeTargetImage)
    return false;
  // Entries past Count are not looked at, so a longer list with a zero range behind the counted
  // part is still valid.
  for (int32_t i = 0; i < params.Count; ++i)
    if (list[size_t(i)].Range == 0) return false;
  return true;
}

bool ReadColorRange(std::span<const uint8_t> record, std::span<const uint8_t> listBytes,
                    TColorRangeParams& params, std::vector<TColorRangeEntry>& list) {
  SpanReader recordReader(record);
  TColorRangeParams p;
  if (!p.Read(recordReader)) return false;
  // Tested before the count sizes the vector: a negative count cast to size_t would ask for an
  // enormous allocation, and ColorRangeValid comes too late for that.
  if (p.Count < 0 || p.Count > kColorRangeMaxColors) return false;
  SpanReader listReader(listBytes);
  std::vector<TColorRangeEntry> entries(static_cast<size_t>(p.Count));
  for (TColorRangeEntry& e : entries)
    if (!e.Read(listReader)) return false;
  if (!ColorRangeValid(p, entries)) return false;
  // The outputs are written after the last test that can fail. Bytes in listBytes beyond the
  // counted entries are ignored.
  params = p;
  list = std::move(entries);
  return true;
}

std::vector<uint8_t> ColorListBytes(std::span<const TColorRangeEntry> list) {
  std::vector<uint8_t> bytes(list.size() * TColorRangeEntry::kSize);
  for (size_t i = 0; i < list.size(); ++i) list[i].Write(bytes.data() + i * TColorRangeEntry::kSize);
  return bytes;
}

// ---- the weight --------------------------------------------------------------------------------

namespace {

// The sum over B, G and R is at most 3 × 255² = 195075, well inside 32 bits; the alpha byte is not
// reached because the shift stops at 16.
int32_t DistanceSquared(uint32_t a, uint32_t b) {
  int32_t d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t c = int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF);
    d += c * c;
  }
  return d;
}

// The weight for a squared distance and T = 2 range² (T >= 1). x = 1.5 −
// D / T reaches 0.5 exactly at D = T and 0 at D = 1.5 T; between them it
// stays at least 1 / T (above 2^-17) away from both, far more than single
// precision's step there, so the two ends are decided on the integers.
inline int32_t WeightOfDistance(int32_t d, int32_t t) {
  // For range 50, T = 5000: D = 5000 gives 255, D = 6250 gives x = 0.25 and so 128, D = 7500 gives
  // 0. Past this test x is below 0.5, which keeps 512 x under 256.
  if (d <= t) return 255;
  if (int64_t{d} * 2 >= int64_t{t} * 3) return 0;
  const float x = static_cast<float>(1.5 - static_cast<double>(d) / static_cast<double>(t));
  return static_cast<int32_t>(512.0f * x);
}

}  // namespace

int32_t ColorRangeWeight(uint32_t pixel, uint32_t colour, int32_t range) {
  const int32_t d = DistanceSquared(pixel, colour);
  // Computed in 64 bits because range is a full int32_t here, not the byte of a list entry.
  const int64_t t = 2 * int64_t{range} * range;
  // Range 0 gives T = 0 and would divide by zero below; it matches the exact colour alone.
  if (t <= 0) return t >= d ? 255 : 0;
  const float x = static_cast<float>(1.5 - static_cast<double>(d) / static_cast<double>(t));
  if (x <= 0.0f) return 0;
  if (x >= 0.5f) return 255;
  return static_cast<int32_t>(512.0f * x);
}

// ---- the builder -------------------------------------------------------------------------------

bool CColorMask::Setup(const TColorRangeParams& params, const CBlockVMTC& source, TPoint origin,
                       const CMaskData* mask, TChannel& target) {
  // Both sources are dropped before the checks, so after a failed Setup the next Apply returns
  // false instead of working on the earlier source.
  tiled_ = nullptr;
  flat_ = nullptr;
  if (!source.IsValid() || !target.IsValid() || target.Width != source.Width() ||
      target.Height != source.Height())
    return false;
  tiled_ = &source;
  // Reset here because an earlier Setup on a flat raster may have left it true.
  opaque_ = false;
  origin_ = origin;
  mask_ = mask;
  target_ = &target;
  params_ = params;
  return true;
}

bool CColorMask::Setup(const TColorRangeParams& params, const CDibCore& source, bool opaque,
                       TPoint origin, const CMaskData* mask, TChannel& target) {
  tiled_ = nullptr;
  flat_ = nullptr;
  // Apply reads flat rows as 32-bit pixels, hence the demand for four bytes per pixel.
  if (!source.IsValid() || source.BytesPerPixel() != 4 || !target.IsValid() ||
      target.Width != source.Width || target.Height != source.Height)
    return false;
  flat_ = &source;
  opaque_ = opaque;
  origin_ = origin;
  mask_ = mask;
  target_ = &target;
  params_ = params;
  return true;
}

namespace {

// One colour entry prepared for the pixel loop: its B, G, R, T = 2 range²
// and 3 T (a weight is 0 from 2 D >= 3 T on), whether it adds.
struct TPreparedColor {
  int32_t b, g, r, t, t3;
  bool add;
};

}  // namespace

bool CColorMask::Apply(const TColorRangeEntry* list, int32_t count) {
  // Cleared ahead of the checks, so the counts read 0 after a call that fails.
  SelectedCount = UnselectedCount = FullCount = 0;
  if ((!tiled_ && !flat_) || !target_ || count < 0 || (count > 0 && !list)) return false;
  const int32_t width = target_->Width, height = target_->Height;

  std::vector<TPreparedColor> colours;
  // settledAt255[i]: the entries from i on all add, so a value of 255 can
  // change no more; settledAt0[i] likewise for 0 and subtracting entries.
  std::vector<uint8_t> settledAt255, settledAt0;
  if (!TryAllocate([&] {
        colours.resize(size_t(count));
        // One element more than there are entries: index count stands for "no entries left", where
        // both 0 and 255 are settled.
        settledAt255.assign(size_t(count) + 1, 1);
        settledAt0.assign(size_t(count) + 1, 1);
      }))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    const TColorRangeEntry& e = list[i];
    const int32_t t = 2 * int32_t{e.Range} * e.Range;
    colours[size_t(i)] = {int32_t(e.Color & 0xFF), int32_t((e.Color >> 8) & 0xFF),
                          int32_t((e.Color >> 16) & 0xFF), t, 3 * t, e.Add != 0};
  }
  // Filled from the back, as an element depends on the one after it. For add, subtract, add the
  // result is settledAt255 = 0, 0, 1, 1 and settledAt0 = 0, 0, 0, 1.
  for (int32_t i = count - 1; i >= 0; --i) {
    settledAt255[size_t(i)] = settledAt255[size_t(i) + 1] && colours[size_t(i)].add;
    settledAt0[size_t(i)] = settledAt0[size_t(i) + 1] && !colours[size_t(i)].add;
  }
  const TPreparedColor* const prepared = colours.data();
  const uint8_t* const at255 = settledAt255.data();
  const uint8_t* const at0 = settledAt0.data();
  auto evaluate = [&](uint32_t pixel, int32_t alpha, int32_t v) {
    const int32_t b = int32_t(pixel & 0xFF), g = int32_t((pixel >> 8) & 0xFF),
                  r = int32_t((pixel >> 16) & 0xFF);
    if ((v == 255 && at255[0]) || (v == 0 && at0[0])) return v;
    for (int32_t i = 0; i < count; ++i) {
      const TPreparedColor& c = prepared[i];
      const int32_t d = (b - c.b) * (b - c.b) + (g - c.g) * (g - c.g) + (r - c.r) * (r - c.r);
      // A weight of 0 changes nothing (most colours are far from most
      // pixels).
      if (2 * d >= c.t3 && c.t > 0) continue;
      // Range 0 gets here with T = 0, because the skip above would drop even an exact match (0 >=
      // 0). WeightOfDistance then gives 255 for D = 0 and 0 otherwise.
      int32_t w = WeightOfDistance(d, c.t);
      // A partial weight grows as the pixel gets more transparent: w = 100 at alpha 55 becomes 100
      // + 100 × 200 / 255 = 178. Weights of 0 and 255 stay as they are.
      if (w < 255 && alpha < 255) w = std::min(255, w + w * (255 - alpha) / 255);
      // Clamping at each entry makes the list order matter: from 200, adding 100 and then
      // subtracting 100 gives 155, the other way round 200.
      v = c.add ? std::min(v + w, 255) : std::max(v - w, 0);
      if ((v == 255 && at255[i + 1]) || (v == 0 && at0[i + 1])) break;
    }
    return v;
  };

  // The source and the mask are read a band of rows at a time into flat
  // rows, so that neither the layer nor the mask gives a tile memory.
  constexpr int32_t kBand = 32;
  const bool useMask = CMaskData::HasMask(mask_);
  TMTC sourceBand;
  TChannel maskBand;
  // Both buffers are had before the first pixel is written, so running out of memory here leaves
  // the target as it was.
  if (tiled_ && !sourceBand.Resize(width, std::min(kBand, height))) return false;
  if (useMask && !maskBand.Resize(width, std::min(kBand, height))) return false;

  // The last pixel worked out (runs of one colour are common).
  uint32_t lastPixel = 0;
  // -1 cannot equal a channel byte, so the first pixel is worked out. The incoming value belongs
  // to the key because the result depends on it as well as on the colour.
  int32_t lastIn = -1, lastOut = 0;
  for (int32_t y0 = 0; y0 < height; y0 += kBand) {
    const int32_t rows = std::min(kBand, height - y0);
    if (tiled_) {
      // Clears the previous band's pixels; whatever the draw leaves unwritten then reads as
      // transparent instead of as rows from higher up.
      sourceBand.Fill(0);
      tiled_->DrawRectTo(sourceBand, {0, 0}, {0, y0, width, rows}, 255, false);
    }
    if (useMask) {
      // Stays 0, meaning left out, wherever the mask channel does not reach.
      maskBand.Fill(0);
      const CBlockVCH& ch = *mask_->Channel;
      // The overlap of band and channel, in channel coordinates and 64 bits so that offset plus
      // size cannot overflow. With origin x = -10, width 100 and a channel 50 wide, l = 0 and r =
      // 50, and the copy lands at column l - mx = 10.
      const int64_t mx = origin_.x, my = int64_t{origin_.y} + y0;
      const int64_t l = std::max<int64_t>(mx, 0), t = std::max<int64_t>(my, 0);
      const int64_t r = std::min<int64_t>(mx + width, ch.Width()),
                    b = std::min<int64_t>(my + rows, ch.Height());
      if (r > l && b > t)
        ch.CopyToChannel(maskBand, {int32_t(l - mx), int32_t(t - my)}, false,
                         {int32_t(l), int32_t(t), int32_t(r - l), int32_t(b - t)});
    }
    for (int32_t j = 0; j < rows; ++j) {
      const int32_t y = y0 + j;
      const uint32_t* src = tiled_ ? PixelAddress32(sourceBand, 0, j)
                                   : static_cast<const uint32_t*>(flat_->PixelAddress(0, y));
      const uint8_t* m = useMask ? PixelAddress8(maskBand, 0, j) : nullptr;
      uint8_t* out = PixelAddress8(*target_, 0, y);
      for (int32_t x = 0; x < width; ++x) {
        // The mask is a yes or no here: a value of 1 lets the pixel through as fully as 255.
        if (m && m[x] == 0) continue;
        uint32_t pixel = src[x];
        if (opaque_) pixel |= 0xFF000000u;
        const int32_t alpha = int32_t(pixel >> 24);
        // Such a pixel keeps its channel value, even one above 1 from an earlier run, and still
        // counts as unselected.
        if (alpha <= 1) {
          ++UnselectedCount;
          continue;
        }
        const int32_t in = out[x];
        int32_t v;
        if (pixel == lastPixel && in == lastIn) {
          v = lastOut;
        } else {
          v = evaluate(pixel, alpha, in);
          lastPixel = pixel;
          lastIn = in;
          lastOut = v;
        }
        out[x] = static_cast<uint8_t>(v);
        if (v > 1)
          ++SelectedCount;
        else
          ++UnselectedCount;
        if (v == 255) ++FullCount;
      }
    }
  }
  return true;
}

bool BuildColorMask(const CLayerData& layer, const CDibCore& composite, TChannel& target,
                    int64_t& selected, std::span<const TColorRangeEntry> list,
                    const TColorRangeParams& params, const CMaskData* mask) {
  selected = 0;
  if (!ColorRangeValid(params, list)) return false;
  const bool hasMask = CMaskData::HasMask(mask);
  const TPoint maskOffset = hasMask ? TPoint{mask->OffsetX, mask->OffsetY} : TPoint{0, 0};
  // A target that already has the right size keeps its content, and the colours are applied on top
  // of it; a caller wanting a fresh mask clears it first.
  auto fitTarget = [&](int32_t w, int32_t h) {
    if (target.IsValid() && target.Width == w && target.Height == h) return true;
    if (!target.Resize(w, h)) return false;
    target.Fill(0);
    return true;
  };
  CColorMask builder;
  if (params.Target == kColorRangeTargetImage) {
    if (!composite.IsValid() || !fitTarget(composite.Width, composite.Height) ||
        !builder.Setup(params, composite, true, maskOffset, mask, target))
      return false;
  } else {
    if (!layer.Pixels || !layer.Pixels->IsValid()) return false;
    const CBlockVMTC& block = *layer.Pixels;
    TPoint origin = maskOffset;
    if (hasMask) {
      // Maps block coordinates to mask coordinates. With mask offset 20 and WindowX 5 the origin
      // is 15, so mask content starting at 40 starts at 25 in the block.
      origin = {mask->OffsetX - layer.WindowX, mask->OffsetY - layer.WindowY};
      // The part of the block the mask leaves open must not be empty.
      TRectLTRB content;
      if (!mask->Channel->GetContentBounds(content)) return false;
      OffsetLTRB(content, -origin.x, -origin.y);
      if (!IntersectLTRB(content, {0, 0, block.Width(), block.Height()})) return false;
    }
    if (!fitTarget(block.Width(), block.Height()) ||
        !builder.Setup(params, block, origin, mask, target))
      return false;
  }
  if (!builder.Apply(list.data(), params.Count)) return false;
  selected = builder.SelectedCount;
  return true;
}

// ---- the dialog's colour list ------------------------------------------------------------------

void TColorRangeList::Reset(uint32_t colour, uint8_t range) {
  entries_.clear();
  entries_.push_back({colour, 1, range});
  lastMode_ = kModeNew;
  dirty_ = full_ = true;
}

TColorRangeList::TPick TColorRangeList::Pick(uint32_t pixel, uint8_t mode, uint8_t range) {
  // Returns before lastMode_ changes, so an ignored pick has no effect on the next Recompute.
  if ((pixel >> 24) == 0 || mode > kModeSubtract) return TPick::Ignored;
  lastMode_ = mode;
  const TColorRangeEntry entry{pixel, uint8_t(mode == kModeSubtract ? 0 : 1), range};
  // full_ is not needed: lastMode_ makes Recompute clear the channel, and the single entry is then
  // the whole list.
  if (mode == kModeNew) {
    entries_.assign(1, entry);
    dirty_ = true;
    return TPick::Picked;
  }
  const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const TColorRangeEntry& e) {
    return e.SameColor(entry) && e.Add == entry.Add;
  });
  if (same != entries_.end()) {
    entries_.erase(same);
    // Clamped sums cannot be taken back out of the channel, so a removal forces the whole list to
    // be applied again.
    dirty_ = full_ = true;
  }
  // Reached with 256 entries only when none was taken out above, so a refused pick has not altered
  // the list.
  if (Count() >= kColorRangeMaxColors) {
    LeaveMessage(FormatText(TextId::ColorRangeListFull, {Text(TextId::WordColor)}));
    return TPick::Full;
  }
  entries_.push_back(entry);
  dirty_ = true;
  return TPick::Picked;
}

void TColorRangeList::SetNewestRange(uint8_t range) {
  if (entries_.empty()) return;
  entries_.back().Range = range;
  // The channel already holds the newest entry at its old range, so adding it again on top would
  // count it twice.
  dirty_ = full_ = true;
}

bool TColorRangeList::Recompute(CColorMask& preview, TChannel& channel) {
  if (!dirty_) return false;
  if (full_ || entries_.empty()) {
    channel.Fill(0);
    preview.Apply(entries_.data(), Count());
    full_ = false;
  } else {
    if (lastMode_ == kModeNew) channel.Fill(0);
    // Gives the same as a full run, because Apply works in list order from the value already in
    // the channel.
    preview.Apply(&entries_.back(), 1);
  }
  dirty_ = false;
  return true;
}

}  // namespace kp
