// The number controls' formatting: the patterns of raster/text_format.h
// applied to a control's value.
#pragma once

#include <string>
#include <string_view>

#include "raster/text_format.h"

namespace kp {

// The value as a number control shows it: the pattern applied to the value
// as its one floating-point argument.
std::string FormatNumValue(std::string_view format, float value);

}  // namespace kp
