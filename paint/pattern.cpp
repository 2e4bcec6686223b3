/*
 * Samples and previews 8-bit patterns, either stored as pixels or computed by a tone generator.
 * The subclass constructors allocate the channel and publish it through the base's pointer, which
 * lets SetValid test it. For a tone, Generate configures a generator, adopts it, copies the
 * attributes and then fills the channel. From then on ValueAt and DrawToneRect ask the generator,
 * while Draw repeats the stored channel. Previews come out inverted, so a strong pattern value
 * looks dark.
 */
#include "paint/pattern.h"

#include <algorithm>
#include <cmath>

namespace kp {
namespace {

// Ids start at 1, so 0, the field's initial value, is not handed out until the counter wraps.
uint32_t NextPatternId() {
  static uint32_t next = 1;
  return next++;
}

// The multiplication puts v into the three low bytes: 0x80 becomes 0x808080. The pixel's top byte
// is kept.
uint32_t Gray(uint32_t pixel, uint8_t v) { return (pixel & 0xFF000000u) | uint32_t{v} * 0x010101u; }

}  // namespace

// ---- CPatObj --------------------------------------------------------------------------

CPatObj::CPatObj(int32_t width, int32_t height) : Id(NextPatternId()), Width(width), Height(height) {}

// Valid keeps its initial 0 here; the derived constructor sets it once its channel has been
// filled.
CPatObj::CPatObj(const CPatObj& source, int)
    : Id(NextPatternId()),
      Kind(source.Kind),
      OriginX(source.OriginX),
      OriginY(source.OriginY),
      Width(source.Width),
      Height(source.Height),
      Scale(source.Scale),
      Name(source.Name) {}

void CPatObj::GetSize(int32_t& width, int32_t& height) const {
  width = Width;
  height = Height;
}

void CPatObj::GetScaleRange(int32_t& minimum, int32_t& maximum) const {
  const int32_t shorter = std::min(Width, Height);
  // A pattern without a size has nothing to scale.
  if (shorter <= 0) {
    minimum = maximum = 100;
    return;
  }
  // As a bitmap nib's range: at least 1 %, and when the limits cross (a
  // pattern under 5 pixels) the minimum wins.
  minimum = std::max(1000 / shorter, 1);
  // A shorter side of 50 gives 20..200. One of 2000 divides to 0 and is raised to 1, and one of 3
  // gives 333..333.
  maximum = std::max(200, minimum);
}

void CPatObj::DrawTiled(TMTC& image, const TRectXYWH& rect) {
  TRectXYWH area = rect;
  if (Width <= 0 || Height <= 0 || !image.IsValid() || !image.ClipXYWH(area)) return;
  // Tiles are counted from the corner of the clipped area, and the last in each direction is cut
  // to fit: a width of 64 over 100 pixels gives tiles of 64 and 36.
  for (int32_t y = area.y; y < area.y + area.h; y += Height) {
    const int32_t h = std::min(Height, area.y + area.h - y);
    for (int32_t x = area.x; x < area.x + area.w; x += Width)
      DrawTile(image, {x, y, std::min(Width, area.x + area.w - x), h});
  }
}

// Asking for true while the channel is not ready stores 0, so the channel has to be allocated
// first.
void CPatObj::SetValid(bool valid) { Valid = valid && CDibCore::IsReady(channel_) ? 1 : 0; }

uint32_t CPatObj::RenewId() {
  const uint32_t old = Id;
  Id = NextPatternId();
  return old;
}

// ---- CPat8 ----------------------------------------------------------------------------

CPat8::CPat8(int32_t width, int32_t height) : CPatObj(width, height), own_(std::make_unique<TChannel>()) {
  // The base's pointer aliases own_. Later code resizes or refills that object instead of
  // replacing it, which keeps the pointer good.
  channel_ = own_.get();
  if (width > 0 && height > 0 && own_->Resize(width, height)) own_->Fill(0);
}

CPat8::CPat8(const CPat8& source, int copy)
    : CPatObj(source, copy), Inverted(source.Inverted), own_(std::make_unique<TChannel>()) {
  channel_ = own_.get();
  // The size comes from the source's channel, not from Width and Height, as the two can differ
  // after SetChannel. The resize must come first because AssignChannel clips to the size it finds.
  if (source.own_->IsValid() && own_->Resize(source.own_->Width, source.own_->Height)) AssignChannel(*source.own_);
  // Going through SetValid leaves a copy without a ready channel invalid even when the source was
  // valid.
  SetValid(source.Valid != 0);
}

std::unique_ptr<CPat8> CPat8::CreateCopy(const CPat8& source) {
  return std::unique_ptr<CPat8>(new CPat8(source, 0));
}

uint8_t* CPat8::PixelPtr(int32_t x, int32_t y) const {
  if (!own_->IsValid() || !PointInSize(x, y, own_->Width, own_->Height)) return nullptr;
  return PixelAddress8(*own_, x, y);
}

uint8_t CPat8::ValueAt(int32_t x, int32_t y) const {
  if (Width <= 0 || Height <= 0 || !own_->IsValid()) return 0;
  // The sum is made in 64 bits so that a large origin cannot overflow it. The remainder keeps the
  // sign of the sum: −3 with a width of 8 stays −3, and the correction below makes it 5.
  int64_t px = (int64_t{x} + OriginX) % Width, py = (int64_t{y} + OriginY) % Height;
  if (px < 0) px += Width;
  if (py < 0) py += Height;
  // The nominal size may exceed the channel (SetChannel keeps it).
  if (px >= own_->Width || py >= own_->Height) return 0;
  const uint8_t v = *PixelAddress8(*own_, static_cast<int32_t>(px), static_cast<int32_t>(py));
  return Inverted ? static_cast<uint8_t>(255 - v) : v;
}

bool CPat8::AssignChannel(const TChannel& channel) {
  if (channel.IsValid()) channel.CopyTo(*own_, 0, 0);
  return true;
}

void CPat8::DrawTile(TMTC& image, const TRectXYWH& rect) {
  if (!image.IsValid() || !own_->IsValid()) return;
  TPoint point{rect.x, rect.y};
  TRectXYWH source{0, 0, rect.w, rect.h};
  // Clipping adjusts the target point and the source rectangle together; the raw row addressing
  // below relies on both being inside their rasters.
  if (!ClipBlitRects(image, *own_, point, source)) return;
  image.Touch({point.x, point.y, source.w, source.h});
  for (int32_t j = 0; j < source.h; ++j) {
    uint32_t* out = PixelAddress32(image, point.x, point.y + j);
    const uint8_t* in = PixelAddress8(*own_, source.x, source.y + j);
    for (int32_t i = 0; i < source.w; ++i) out[i] = Gray(out[i], static_cast<uint8_t>(255 - in[i]));
  }
}

void CPat8::CopyPixelsFrom(const CPat8& other) {
  if (other.own_->IsValid()) other.own_->CopyTo(*own_, 0, 0);
}

bool CPat8::SetChannel(const TChannel& channel) {
  // Failure clears Valid, but success leaves it as it was, so a pattern that was not valid still
  // needs SetValid afterwards.
  if (!channel.IsValid() || !own_->Resize(channel.Width, channel.Height)) {
    Valid = 0;
    return false;
  }
  channel.CopyTo(*own_, 0, 0);
  return true;
}

// ---- CPat8Tone ------------------------------------------------------------------------

CPat8Tone::CPat8Tone() : CPat8(64, 64) {
  Kind = kPatternTone;
  InitToneAttr(attr_);
}

CPat8Tone::~CPat8Tone() = default;

CPat8Tone::CPat8Tone(const CPat8Tone& source, int copy) : CPat8(source, copy), attr_(source.attr_) {
  if (source.OwnsMaker())
    OwnMaker();
  else
    maker_ = source.maker_;
}

std::unique_ptr<CPat8Tone> CPat8Tone::CreateCopy(const CPat8Tone& source) {
  return std::unique_ptr<CPat8Tone>(new CPat8Tone(source, 0));
}

// Neither attr_ nor the stored channel is consulted. The value follows the generator's present
// configuration, so reconfiguring a shared generator changes what its other tones return.
uint8_t CPat8Tone::ValueAt(int32_t x, int32_t y) const {
  if (maker_ == nullptr || !maker_->IsReady()) return 0;
  const uint8_t v = maker_->ToneValueAt(SubWrap(x, OriginX), SubWrap(y, OriginY));
  return Inverted ? static_cast<uint8_t>(255 - v) : v;
}

void CPat8Tone::GetSize(int32_t& width, int32_t& height) const {
  if (Valid) {
    width = height = 100;
    return;
  }
  CPat8::GetSize(width, height);
}

void CPat8Tone::GetScaleRange(int32_t& minimum, int32_t& maximum) const {
  const float pitch = TonePitch(attr_);
  // A line count of 0 (or a damaged record) gives no pitch to keep in range.
  if (!(pitch > 0) || !std::isfinite(pitch)) {
    // The negated comparison also catches NaN, and the finite test an infinite pitch, which would
    // otherwise yield the range 0..0.
    minimum = maximum = 100;
    return;
  }
  // A pitch of 10 gives 35..1275 percent, which scales it to 3.5 and 127.5.
  minimum = SaturateToInt32(350.0f / pitch);
  maximum = SaturateToInt32(12750.0f / pitch);
}

// The name is held twice and both are set here. Generate replaces attr_ whole, its name included,
// and leaves Name alone.
void CPat8Tone::SetName(std::string_view name) {
  Name = name;
  attr_.Name = name;
}

void CPat8Tone::Draw(TMTC& image, const TRectXYWH& rect) {
  TRectXYWH area = rect;
  if (!own_->IsValid() || !image.IsValid() || !image.ClipXYWH(area)) return;
  const int32_t tileW = own_->Width, tileH = own_->Height;
  for (int32_t y = area.y; y < area.y + area.h; y += tileH) {
    const int32_t h = std::min(tileH, area.y + area.h - y);
    for (int32_t x = area.x; x < area.x + area.w; x += tileW)
      ChannelToTMTC(image, *own_, {x, y}, {0, 0, std::min(tileW, area.x + area.w - x), h});
  }
  // The tiles were written as plain grey, so one pass over the whole area turns 200 into 55. The
  // mask leaves the top byte alone, and a second pass would undo the first.
  image.XorRect(area, 0xFFFFFF);
}

bool CPat8Tone::Generate(const SToneAttr* attributes, CToneMaker* maker, bool regenerate,
                         const TChannel* channel) {
  if (attributes == nullptr) return false;
  // The generator is configured before the tone takes it, so that a refused
  // tone keeps the generator it had.
  std::unique_ptr<CToneMaker> fresh;
  CToneMaker* use = maker;
  // A given generator comes first, then the one already owned, and only then a new one, which
  // stays local until it has been accepted.
  if (use == nullptr) {
    if (ownedMaker_) {
      use = ownedMaker_.get();
    } else {
      fresh = std::make_unique<CToneMaker>();
      use = fresh.get();
    }
  }
  // Without a channel the generator is the only source of pixels, so it has to be configured
  // whatever the caller asked.
  if (channel == nullptr) regenerate = true;
  if (regenerate) {
    if (!use->Make(static_cast<uint8_t>(attributes->Kind), attributes->Softness, TonePitch(*attributes),
                   attributes->Angle,
                   attributes->Density))
      return false;
  }
  if (maker != nullptr) {
    UseMaker(maker);
  } else if (fresh) {
    ownedMaker_ = std::move(fresh);
    maker_ = ownedMaker_.get();
  }
  attr_ = *attributes;
  // This precedes SetChannel, which clears Valid on failure and does not touch it on success;
  // placed after it, the call could undo that clearing.
  SetValid(true);
  if (channel == nullptr) return maker_->FillChannel(*own_, 0, 0);
  return SetChannel(*channel);
}

// The pointer is borrowed: the caller must keep the generator alive as long as this tone, or a
// copy sharing it, may use it.
void CPat8Tone::UseMaker(CToneMaker* maker) {
  ownedMaker_.reset();
  maker_ = maker;
}

bool CPat8Tone::OwnMaker() {
  ownedMaker_ = std::make_unique<CToneMaker>();
  maker_ = ownedMaker_.get();
  return true;
}

// A shared generator stays attached. After an owned one is dropped, ValueAt returns 0 and
// DrawToneRect draws nothing until another is set.
void CPat8Tone::ReleaseMaker() {
  if (!ownedMaker_) return;
  ownedMaker_.reset();
  maker_ = nullptr;
}

// The offsets come as dy, then dx. Sampling goes by image coordinate, so neighbouring rectangles
// join without a seam and DrawTiled can pass its rectangle on whole. The tone's origin and
// Inverted play no part.
void CPat8Tone::DrawToneRect(TMTC& image, const TRectXYWH& rect, int32_t dy, int32_t dx) {
  TRectXYWH area = rect;
  if (!Valid || maker_ == nullptr || !maker_->IsReady() || !image.IsValid() || !image.ClipXYWH(area)) return;
  image.Touch(area);
  for (int32_t y = area.y; y < area.y + area.h; ++y) {
    uint32_t* row = PixelAddress32(image, area.x, y);
    for (int32_t i = 0; i < area.w; ++i)
      row[i] = Gray(row[i], static_cast<uint8_t>(255 - maker_->ToneValueAt(AddWrap(area.x + i, dx), AddWrap(y, dy))));
  }
}

}  // namespace kp
