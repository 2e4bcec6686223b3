// The two records a brush (pen method) carries into the brush renderer and
// the stroke manager, in the layout the brush files and the event record
// store: the drawing-mode record (16 bytes) and the stroke parameters (24
// bytes).
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

namespace kp {

// The drawing mode of a brush, as the brush renderer reads it.
struct TPenMethodKind {
  uint8_t Mode = 0;      // 0 pencil/airbrush, 1 watercolour, 2 blur, 3 eraser, 4 stretch,
                         // 5 finger, 6 burn/dodge
  uint8_t SubMode = 0;   // mode 6: 0 burn (darken), 1 dodge (lighten)
  uint8_t SubPixel = 0;  // 1: the parametric nib is built at the dab's exact position
  uint8_t Channel = 0;   // 1: plain coverage into the work channel (the pencil)
  uint16_t Effect1 = 0, Effect2 = 0, Effect3 = 0;  // percent-like strengths
  uint8_t Reserved[6] = {0, 0, 0, 0, 0, 0};         // copied with the record, not read
  friend bool operator==(const TPenMethodKind& a, const TPenMethodKind& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};
static_assert(sizeof(TPenMethodKind) == 16);
static_assert(offsetof(TPenMethodKind, Effect1) == 4 && offsetof(TPenMethodKind, Effect3) == 8);

// The stroke-level parameters of a brush, held by the stroke manager.
struct TStrokeParams {
  uint8_t PressureSize = 0;     // pressure changes the dab size
  uint8_t PressureOpacity = 0;  // pressure changes the dab opacity
  uint8_t Reserved[2] = {0, 0};
  int32_t Opacity = 1000;       // thousandths
  int32_t Gamma = 100;          // hundredths
  int32_t Spacing = 100;        // thousandths of the dab size
  int32_t DenseThreshold = 0;   // px: below it at either end, every step gets a dab
  int32_t SubStepThreshold = 0; // px: below it at either end, steps are halved or cut to thirds
  friend bool operator==(const TStrokeParams& a, const TStrokeParams& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
};
static_assert(sizeof(TStrokeParams) == 24);

}  // namespace kp
