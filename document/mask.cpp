/*
 * Holds an 8-bit mask channel with its place on the canvas and a thumbnail, and moves values
 * between it and layers or flat images. A channel position is the canvas position plus the offset,
 * so the mask's corner lies at minus the offset on the canvas; the bounds, lookups and blits all
 * rest on this. The channel may be absent, and methods that read it test HasMask first.
 * FromLayerLuma and FromLayerAlpha build a mask through the shared FromLayer, and ToLayerAlpha and
 * MultiplyAlpha apply it.
 */
#include "document/mask.h"

#include <algorithm>
#include <new>

#include "document/command_report.h"
#include "document/layer.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/pixelops.h"
#include "raster/texts.h"

namespace kp {

namespace {

uint32_t g_maskSerial = 0;  // wraps like a 32-bit counter; never reset

constexpr const char* kCreateMaskFailed = "CMaskData::createMask: exception!";

std::unique_ptr<TTC> NewThumbnail() { return TTC::CreateWithDC(true); }

}  // namespace

// The counter is raised before it is read, so the first id given out is 1.
int32_t NextMaskSerialId() { return static_cast<int32_t>(++g_maskSerial); }

CMaskData::CMaskData(int32_t index, int32_t thumbEdge)
    : Thumbnail(NewThumbnail()),
      ThumbEdge(thumbEdge > 0 ? thumbEdge : kDefaultMaskThumbnailEdge),
      index_(index),
      serialId_(NextMaskSerialId()) {}

CMaskData::CMaskData(int32_t index, int32_t width, int32_t height, int32_t thumbEdge)
    : CMaskData(index, thumbEdge) {
  // The result is not passed on: after a failure the object exists without a channel, and the
  // caller has to ask HasMask.
  CreateChannel(width, height);
}

CMaskData::~CMaskData() = default;

std::unique_ptr<CMaskData> CMaskData::CreateCopy(const CMaskData& other) {
  return TryAllocateOr(nullptr, [&]() -> std::unique_ptr<CMaskData> {
    // The copy passes through the normal constructor and so gets a serial id of its own, while it
    // takes over the index of the source.
    auto copy = std::make_unique<CMaskData>(other.index_, other.ThumbEdge);
    if (other.HasMask()) {
      auto channel = std::make_unique<CBlockVCH>(other.Channel->Width(), other.Channel->Height());
      if (!channel->IsValid() || !channel->CopyTilesFrom(*other.Channel)) return nullptr;
      copy->Channel = std::move(channel);
    }
    if (CDibCore::IsReady(other.Thumbnail.get())) {
      if (!copy->Thumbnail->Resize(other.Thumbnail->Width, other.Thumbnail->Height)) return nullptr;
      copy->Thumbnail->CopyBits(*other.Thumbnail);
    }
    copy->OffsetX = other.OffsetX;
    copy->OffsetY = other.OffsetY;
    copy->Name = other.Name;
    return copy;
  });
}

bool CMaskData::CreateChannel(int32_t w, int32_t h) {
  // The old channel is released before the new one is made, so a failure leaves no mask at all
  // rather than the previous one.
  Channel.reset();
  if (!TryAllocate([&] { Channel = std::make_unique<CBlockVCH>(w, h); })) Channel.reset();
  if (!HasMask()) {
    Channel.reset();
    LeaveMessage(kCreateMaskFailed);
  }
  return HasMask();
}

template <class Fill>
bool CMaskData::FromLayer(CLayerData& layer, const char* word, Fill fill) {
  if (!layer.Pixels) return false;
  if (!CreateChannel(layer.Pixels->Width(), layer.Pixels->Height())) return false;
  const bool ok = fill(*Channel, *layer.Pixels);
  // The layer's tiles were read through their pixel addresses.
  layer.Pixels->CompactTiles();
  Channel->CompactTiles();
  OffsetX = layer.WindowX;
  OffsetY = layer.WindowY;
  // The offsets must be set before this call, because the thumbnail is drawn through them.
  UpdateThumbnailForCanvas(layer.WindowWidth, layer.WindowHeight);
  Name = std::string(word) + "(" + layer.Name + ")";
  // A failed fill is reported only here; the new channel, offsets and name stay in place.
  return ok;
}

bool CMaskData::FromLayerLuma(CLayerData& layer, bool inverted) {
  return FromLayer(layer, Text(TextId::WordLuma), [inverted](CBlockVCH& channel, CBlockVMTC& pixels) {
    return channel.FromLayerLuma(pixels, inverted);
  });
}

bool CMaskData::FromLayerAlpha(CLayerData& layer) {
  return FromLayer(layer, Text(TextId::WordMask), [](CBlockVCH& channel, CBlockVMTC& pixels) {
    return channel.FromLayerAlpha(pixels);
  });
}

bool CMaskData::ToLayerAlpha(CLayerData& layer) const {
  if (!layer.Pixels) return false;
  CBlockVMTC& pixels = *layer.Pixels;
  // Alpha is cleared first, so the parts of the layer outside the mask end up transparent, and
  // without a mask the whole layer does.
  pixels.SetAlpha(0);
  if (!HasMask()) return true;
  TRectLTRB mask, block;
  MaskBounds(mask);
  layer.BlockBounds(block);
  // The difference of the two canvas corners gives the place in the layer's block: a mask edge at
  // 10 and a block edge at 4 give 6.
  TPoint point{mask.l - block.l, mask.t - block.t};
  TRectXYWH rect{0, 0, Channel->Width(), Channel->Height()};
  if (!ClipBlitRects(pixels.SizeRef(), Channel->SizeRef(), point, rect)) return false;
  {
    CBlockImage::TOperation operation(pixels);
    for (int32_t y = 0; y < rect.h; ++y) {
      for (int32_t x = 0; x < rect.w; ++x) {
        uint32_t* p = static_cast<uint32_t*>(pixels.PixelAddress(point.x + x, point.y + y, true));
        if (p == nullptr) continue;
        const uint32_t v = Channel->GetPixel(rect.x + x, rect.y + y);
        *p = (*p & 0x00FFFFFFu) | (v << 24);
      }
    }
  }
  pixels.CompactTiles();
  return true;
}

bool CMaskData::MultiplyAlpha(TMTC& image) const {
  if (!HasMask()) return true;
  TPoint point{-OffsetX, -OffsetY};
  TRectXYWH rect{0, 0, Channel->Width(), Channel->Height()};
  // Pixels outside the mask keep their alpha, unlike in ToLayerAlpha, and having nothing to
  // multiply counts as success.
  if (!image.IsValid() || !ClipBlitRects(image, Channel->SizeRef(), point, rect)) return true;
  for (int32_t y = 0; y < rect.h; ++y) {
    uint32_t* row = PixelAddress32(image, point.x, point.y + y);
    for (int32_t x = 0; x < rect.w; ++x) {
      const uint32_t v = Channel->GetPixel(rect.x + x, rect.y + y);
      // Only alpha changes: an alpha of 128 under a mask value of 128 becomes 64.
      row[x] = (row[x] & 0x00FFFFFFu) | (static_cast<uint32_t>(MulTab(ChannelA(row[x]), v)) << 24);
    }
  }
  return true;
}

bool CMaskData::HasMask() const { return Channel != nullptr && Channel->IsValid(); }

int64_t CMaskData::MemoryBytes() const { return Channel ? Channel->MemoryBytes() : 0; }

void CMaskData::MaskBounds(TRectLTRB& rect) const {
  const int32_t w = Channel ? Channel->Width() : 0, h = Channel ? Channel->Height() : 0;
  rect = {-OffsetX, -OffsetY, w - OffsetX, h - OffsetY};
}

bool CMaskData::ContentBounds(TRectLTRB& rect) const {
  if (!HasMask() || !Channel->GetContentBounds(rect)) return false;
  OffsetLTRB(rect, -OffsetX, -OffsetY);
  return true;
}

bool CMaskData::UsedBounds(TRectLTRB& rect) const {
  if (!HasMask() || !BlockImageUsedBounds(*Channel, rect)) return false;
  // The cut to the channel's size has to come before the shift, while the rectangle is still in
  // channel coordinates.
  rect.r = std::min(rect.r, Channel->Width());
  rect.b = std::min(rect.b, Channel->Height());
  OffsetLTRB(rect, -OffsetX, -OffsetY);
  return true;
}

int32_t CMaskData::ValueAtCanvas(int32_t x, int32_t y) const {
  if (!HasMask()) return -1;
  const int32_t cx = AddWrap(x, OffsetX), cy = AddWrap(y, OffsetY);
  // Outside the mask the answer is −1, which stays distinct from a stored 0; ValueAt and
  // ValueScaled, which take channel coordinates, return 0 there.
  if (!PointInSize(cx, cy, Channel->Width(), Channel->Height())) return -1;
  return Channel->GetPixel(cx, cy);
}

int32_t CMaskData::ValueAt(int32_t x, int32_t y, int32_t scale) const {
  if (!HasMask() || !PointInSize(x, y, Channel->Width(), Channel->Height())) return 0;
  // The division truncates: a value of 128 at scale 100 gives 12800 / 255 = 50.
  return static_cast<int32_t>(int64_t{Channel->GetPixel(x, y)} * scale / 255);
}

int32_t CMaskData::ValueScaled(int32_t x, int32_t y, uint8_t scale) const {
  if (!HasMask() || !PointInSize(x, y, Channel->Width(), Channel->Height())) return 0;
  // GetPixel reads an unallocated tile's uniform value without allocating.
  return MulTab(Channel->GetPixel(x, y), scale);
}

bool CMaskData::ResizeThumbnailFor(int32_t canvasW, int32_t canvasH, int32_t boxW, int32_t boxH) {
  if (!Thumbnail || canvasW <= 0 || canvasH <= 0 || boxW <= 0 || boxH <= 0) return false;
  // The longer canvas side takes the box edge and the other follows in proportion: a 400 by 200
  // canvas in a 64 by 64 box gives 64 by 32. The minimum of 1 keeps a very narrow canvas from
  // giving an empty thumbnail.
  if (canvasH < canvasW) {
    boxH = static_cast<int32_t>(std::max<int64_t>(int64_t{canvasH} * boxW / canvasW, 1));
  } else {
    boxW = static_cast<int32_t>(std::max<int64_t>(int64_t{canvasW} * boxH / canvasH, 1));
  }
  // A thumbnail already of this size keeps its old picture, so the caller must render it again to
  // show new content.
  if (Thumbnail->IsValid() && Thumbnail->Width == boxW && Thumbnail->Height == boxH) return true;
  if (!Thumbnail->Resize(boxW, boxH)) return false;
  Thumbnail->Fill(0);
  return true;
}

void CMaskData::RenderThumbnail(int32_t canvasW, int32_t canvasH) {
  if (!HasMask() || !CDibCore::IsReady(Thumbnail.get())) return;
  // The source rectangle is the whole canvas in channel coordinates, where the canvas origin lies
  // at the offset; the thumbnail therefore shows the mask in its place on the canvas.
  Channel->RenderGrayTo(*Thumbnail, {0, 0, Thumbnail->Width, Thumbnail->Height},
                        {OffsetX, OffsetY, canvasW, canvasH});
}

void CMaskData::UpdateThumbnailSized(int32_t canvasW, int32_t canvasH, int32_t boxW, int32_t boxH) {
  if (ResizeThumbnailFor(canvasW, canvasH, boxW, boxH)) RenderThumbnail(canvasW, canvasH);
}

}  // namespace kp
