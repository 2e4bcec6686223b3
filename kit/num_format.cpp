/*
 * Formats a control's value by passing it to Format as the single argument.
 */
#include "kit/num_format.h"

namespace kp {

std::string FormatNumValue(std::string_view format, float value) { return Format(format, {value}); }

}  // namespace kp
