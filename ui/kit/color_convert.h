// Conversions between RGB and the HSV and HSL models in floats, as the colour
// fields and the colour manager use them.
//
// Red, green, blue, saturation, value and lightness run 0..1. Hue is an angle
// in radians: the conversions from RGB return it in -pi..pi, the conversions
// to RGB accept any angle. Outputs come first, then inputs.
#pragma once

#include <cstdint>

namespace kp {

void RGBToHSV(float& h, float& s, float& v, float r, float g, float b);
void RGBToHSL(float& h, float& s, float& l, float r, float g, float b);
void HSVToRGB(float& r, float& g, float& b, float h, float s, float v);
void HSLToRGB(float& r, float& g, float& b, float h, float s, float l);
void HSVToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, float h, float s, float v);
void HSLToRGBBytes(uint8_t& r, uint8_t& g, uint8_t& b, float h, float s, float l);

// The hue as an integer of 1536 units per turn (six sectors of 256: red,
// yellow, green, cyan, blue, magenta), in 0..1535.
int32_t HueUnits(float h);

}  // namespace kp
