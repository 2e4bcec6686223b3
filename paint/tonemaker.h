// The screen-tone generator: a dot kind, pitch, angle, density and softness
// become a small periodic tile, from which the tone value of any image pixel
// is read in constant time.
//
// The tile is the smallest axis-aligned block from which the rotated lattice
// of cells is reproduced by a staggered repetition: n cells along the screen
// direction span the integer vector (u, v), and the tile is (u + v) ×
// max(u, v). Every tile pixel gets a spot-function value; the values are
// ranked, and a density of d % inks the d % lowest-ranked pixels, with a
// linear ramp over `Softness` density levels on each side for anti-aliasing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "raster/dib.h"
#include "raster/dynbuf.h"

namespace kp {

// A stored tone description. The first six fields form the 24-byte block
// of tone set files.
struct SToneAttr {
  uint32_t Kind = 0;       // dot kind 0..9 (the low byte is used)
  float Resolution = 0;    // pitch numerator
  float LineCount = 0;     // pitch denominator: pitch = Resolution / LineCount pixels
  float Density = 0;       // inked area in percent, 0..100
  float Angle = 0;         // screen angle in degrees, 0..90
  int32_t Softness = 0;    // minimum half-width of the threshold ramp, in density levels
  uint8_t AutoName = 1;    // the editor names the tone from its attributes
  std::string Name;
};

// Kind 0, everything 0, AutoName 1, no name.
void InitToneAttr(SToneAttr& attributes);
// Resolution / LineCount; 0 (which the generator refuses) for a line count
// of 0.
inline float TonePitch(const SToneAttr& attributes) {
  return attributes.LineCount != 0 ? attributes.Resolution / attributes.LineCount : 0;
}
// The dot kind's display name; "???" for a kind outside 0..9.
std::string GetToneKindName(uint32_t kind);

inline constexpr int32_t kToneKindCount = 10;
// Accepted range of the corrected pitch, in pixels.
inline constexpr float kMinTonePitch = 3, kMaxTonePitch = 128;

class CToneMaker {
 public:
  CToneMaker();
  ~CToneMaker();
  CToneMaker(const CToneMaker&) = delete;
  CToneMaker& operator=(const CToneMaker&) = delete;

  // Configures the generator and renders its tile. False, the generator left
  // as it was, for a pitch that is not a positive finite number, an angle
  // outside 0..90, a corrected pitch outside 3..128, or when the tile or its
  // value grid cannot be had. A change of density or softness alone only
  // re-thresholds the values of the last build.
  bool Make(uint8_t kind, int32_t softness, float pitch, float angle, float density);
  // A Make has succeeded: the generator may be sampled.
  bool IsReady() const { return ready_; }

  // The tone value of image pixel (x, y), 255 for full ink; 0 before the
  // first successful Make.
  uint8_t ToneValueAt(int32_t x, int32_t y) const;
  // Every pixel (i, j) of the channel := ToneValueAt(x0 + i, y0 + j).
  bool FillChannel(TChannel& channel, int32_t x0, int32_t y0) const;

  // ---- what the last successful Make left ----
  float Pitch() const { return pitch_; }  // the corrected pitch
  float Angle() const { return angle_; }
  uint8_t Kind() const { return kind_; }
  float Density() const { return density_; }
  int32_t Softness() const { return softness_; }
  int32_t RepeatCount() const { return repeat_; }
  int32_t TileU() const { return u_; }
  int32_t TileV() const { return v_; }
  // Tile row r holds image row r + RowShift().
  int32_t RowShift() const { return static_cast<int32_t>(shift_); }
  // Byte 0 marks full ink.
  const TChannel* Tile() const { return tile_.get(); }
  // How many times the spot values were computed and ranked.
  int32_t GridBuilds() const { return gridBuilds_; }

 private:
  struct TLevel {
    int32_t Index = 0;
    float Threshold = 0;
    int32_t EqualLeft = 0, EqualRight = 0;
  };
  struct TGeometry {
    float pitch = 0, requested = 0, angle = 0, sin = 0, cos = 1, length = 0, shift = 0;
    int32_t repeat = 0, u = 0, v = 0;
  };

  static bool ComputeGeometry(float pitch, float angle, TGeometry& g);
  // Spot values of every pixel of a width × height tile of the geometry,
  // normalised to 0..1, and the 101 density levels over them.
  static bool BuildGrid(const TGeometry& g, uint8_t kind, int32_t width, int32_t height, TDynGrid& grid,
                        TLevel levels[101]);
  void SelectLevel(int32_t level);
  uint8_t ThresholdToByte(float g) const;
  void RenderTile();
  uint8_t SampleTile(int64_t x, int64_t y) const;

  // Geometry, as the data it works on.
  float pitch_ = 0, requestedPitch_ = 0, angle_ = 0, sin_ = 0, cos_ = 1;
  int32_t repeat_ = 0, u_ = 0, v_ = 0;
  float length_ = 0, shift_ = 0;
  uint8_t kind_ = 0;
  float density_ = 0;
  int32_t softness_ = 0;
  std::unique_ptr<TChannel> tile_;
  TDynGrid grid_{};
  TLevel levels_[101];
  float low_ = 0, high_ = 0, difference_ = 0;
  bool ready_ = false;
  int32_t gridBuilds_ = 0;
};

}  // namespace kp
