// Patterns: 8-bit textures that modulate the opacity of painting (255 paints
// at full strength, 0 paints nothing). A bitmap pattern (CPat8) stores its
// pixels; a screen tone (CPat8Tone) reads them from a tone generator.
//
// The origin moves the pattern against the image with opposite signs for
// the two kinds: a bitmap pattern is read at pixel + origin, a tone at
// pixel − origin.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "paint/tonemaker.h"
#include "raster/dib.h"

namespace kp {

inline constexpr uint8_t kPatternBitmap = 0, kPatternTone = 1;

class CPatObj {
 public:
  virtual ~CPatObj() = default;
  CPatObj(const CPatObj&) = delete;
  CPatObj& operator=(const CPatObj&) = delete;

  uint8_t Valid = 0;     // the pattern has usable pixels
  uint32_t Id = 0;       // process-wide, renewed by RenewId
  uint8_t Kind = kPatternBitmap;
  int32_t OriginX = 0, OriginY = 0;
  int32_t Width = 0, Height = 0;  // nominal size
  int32_t Scale = 100;   // percent: the size the tone set's working copy is built at
  std::string Name;

  // The pattern's pixel channel (nullptr for a base pattern).
  TChannel* Channel() const { return channel_; }
  bool IsTone() const { return Kind == kPatternTone; }

  // Address of channel pixel (x, y); nullptr outside the channel.
  virtual uint8_t* PixelPtr(int32_t x, int32_t y) const = 0;
  // The pattern's value 0..255 for image pixel (x, y).
  virtual uint8_t ValueAt(int32_t x, int32_t y) const = 0;
  virtual void GetSize(int32_t& width, int32_t& height) const;
  // The scales (percent) the pattern may be given.
  virtual void GetScaleRange(int32_t& minimum, int32_t& maximum) const;
  virtual void SetName(std::string_view name) { Name = name; }
  virtual bool AssignChannel(const TChannel& channel) { return false; }
  // A raw preview of one tile at the rect's place (no origin, no inversion).
  virtual void DrawTile(TMTC& image, const TRectXYWH& rect) {}
  // The clipped rect covered with DrawTile in tiles of at most the pattern's
  // size, left to right, top to bottom.
  virtual void DrawTiled(TMTC& image, const TRectXYWH& rect);
  virtual void Draw(TMTC& image, const TRectXYWH& rect) { DrawTiled(image, rect); }

  // Sets the valid flag when the channel is valid.
  void SetValid(bool valid);
  // Gives a new id and returns the old one.
  uint32_t RenewId();

 protected:
  CPatObj(int32_t width, int32_t height);
  // Kind, origin, size, scale and name of the source; a new id; no channel.
  explicit CPatObj(const CPatObj& source, int /*copy*/);

  TChannel* channel_ = nullptr;
};

class CPat8 : public CPatObj {
 public:
  // A pattern of width × height with its own channel cleared to 0; not valid.
  CPat8(int32_t width, int32_t height);
  // A copy: the source's pixels in a channel of its size, its Inverted flag
  // and its validity.
  static std::unique_ptr<CPat8> CreateCopy(const CPat8& source);

  uint8_t Inverted = 0;

  uint8_t* PixelPtr(int32_t x, int32_t y) const override;
  // The channel byte at ((x + origin x) mod width, (y + origin y) mod height);
  // 255 − v when Inverted. A pattern without pixels answers 0.
  uint8_t ValueAt(int32_t x, int32_t y) const override;
  // Copies the channel into the own one at (0, 0), clipped.
  bool AssignChannel(const TChannel& channel) override;
  // R, G and B := 255 − pattern byte over the rect's size from (0, 0);
  // alpha stays.
  void DrawTile(TMTC& image, const TRectXYWH& rect) override;

  // Copies the other's channel into this one (clipped).
  void CopyPixelsFrom(const CPat8& other);
  // The own channel becomes a copy of the channel (Width and Height stay).
  bool SetChannel(const TChannel& channel);

 protected:
  CPat8(const CPat8& source, int copy);

  std::unique_ptr<TChannel> own_;
};

class CPat8Tone : public CPat8 {
 public:
  // 64 × 64, no generator, attributes from InitToneAttr.
  CPat8Tone();
  ~CPat8Tone() override;
  // A copy with the source's attributes. A source that owns its generator
  // gives the copy a new one of its own, which stays unconfigured until the
  // copy is generated; otherwise the copy shares the source's.
  static std::unique_ptr<CPat8Tone> CreateCopy(const CPat8Tone& source);

  const SToneAttr& Attr() const { return attr_; }
  CToneMaker* Maker() const { return maker_; }
  bool OwnsMaker() const { return ownedMaker_ != nullptr; }

  // The generator's ToneValueAt(x − origin x, y − origin y), inverted when
  // Inverted; 0 without a configured generator (it is never sampled).
  uint8_t ValueAt(int32_t x, int32_t y) const override;
  // 100 × 100 while valid.
  void GetSize(int32_t& width, int32_t& height) const override;
  // The scales that keep the pitch within 3.5..127.5.
  void GetScaleRange(int32_t& minimum, int32_t& maximum) const override;
  void SetName(std::string_view name) override;
  void DrawTile(TMTC& image, const TRectXYWH& rect) override { DrawToneRect(image, rect, 0, 0); }
  void DrawTiled(TMTC& image, const TRectXYWH& rect) override { DrawTile(image, rect); }
  // The own channel repeated over the clipped rect as grey, then R, G and B
  // inverted.
  void Draw(TMTC& image, const TRectXYWH& rect) override;

  // Configures the tone from the attributes with the given generator
  // (shared) or one of its own, and fills its channel: from the generator,
  // or, when a channel is given and regenerate is off, with the channel's
  // pixels as they are. False, the tone unchanged, for nil attributes, no
  // generator, or a geometry the generator refuses.
  bool Generate(const SToneAttr* attributes, CToneMaker* maker, bool regenerate, const TChannel* channel);
  // Shares the generator (an owned one is dropped).
  void UseMaker(CToneMaker* maker);
  // Drops the present generator and makes one of its own.
  bool OwnMaker();
  void ReleaseMaker();
  // R, G, B := 255 − ToneValueAt(x + dx, y + dy) over the clipped rect;
  // nothing when the tone is not valid or has no configured generator.
  void DrawToneRect(TMTC& image, const TRectXYWH& rect, int32_t dy, int32_t dx);

 private:
  CPat8Tone(const CPat8Tone& source, int copy);

  SToneAttr attr_;
  CToneMaker* maker_ = nullptr;
  std::unique_ptr<CToneMaker> ownedMaker_;
};

}  // namespace kp
