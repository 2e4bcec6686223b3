// Text formatting with format patterns ("%1.0f", "%.6g", "%3.3d", "%s", ...)
// as the program's messages, captions and number controls use them, and the
// locale's decimal separator. The arguments carry their kind, so a pattern
// whose conversions do not fit the arguments answers an error text instead
// of reading past them (the texts of raster/texts.h are formatted this way).
//
// A specifier is "%" [index ":"] ["-"] [width] ["." precision] type, where
// index, width and precision may be "*" (taken from the next argument, which
// must be an integer); "%%" gives "%". Types:
//   d  integer; the precision is the minimum number of digits (zero padded,
//      the sign before the zeros)
//   u  integer as unsigned 32 bits;  x  integer in upper-case hexadecimal
//   f  fixed point, precision decimals (default 2)
//   n  as f with thousands separators
//   e  scientific "d.ddd...E+ddd", precision significant digits (default 15)
//   g  the shorter of fixed and scientific, precision significant digits
//      (default 15), trailing zeros removed; scientific when the value has
//      more integer digits than the precision or is below 0.0001, with an
//      exponent of at least three digits ("1.5E-005", "1E020")
//   s  string; the precision is the maximum number of characters
// The width pads with spaces on the left ("-": on the right).
//
// Floating-point values are rounded in two steps: first to 18 significant
// digits, then half away from zero to the digits shown, so 2.5 with "%1.0f"
// gives "3" and 0.125 with "%1.2f" gives "0.13". A result that rounds to zero
// carries no minus sign.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kp {

// The decimal separator of the user's locale, used by formatting and by the
// parsing of typed numbers. '.' until set.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

class TFormatArg {
 public:
  enum class Kind : uint8_t { Integer, Float, String };

  template <std::integral T>
  requires(!std::same_as<T, bool>) TFormatArg(T v)
      : kind_(Kind::Integer), integer_(static_cast<int64_t>(v)) {}
  template <std::floating_point T>
  TFormatArg(T v) : kind_(Kind::Float), float_(static_cast<double>(v)) {}
  TFormatArg(const char* s) : kind_(Kind::String), string_(s) {}
  TFormatArg(std::string_view s) : kind_(Kind::String), string_(s) {}
  TFormatArg(const std::string& s) : kind_(Kind::String), string_(s) {}

  Kind kind() const { return kind_; }
  int64_t integer() const { return integer_; }
  double floating() const { return float_; }
  std::string_view string() const { return string_; }

 private:
  Kind kind_;
  int64_t integer_ = 0;
  double float_ = 0;
  std::string_view string_;
};

// Formats into out. False when the pattern is malformed or an argument is
// missing or of the wrong kind; out then holds the error message
// "Format '<pattern>' invalid or incompatible with argument".
bool FormatTo(std::string& out, std::string_view format, std::span<const TFormatArg> args);
// As FormatTo, and an argument that no specifier takes is a fault too.
bool FormatChecked(std::string& out, std::string_view format, std::span<const TFormatArg> args);
// The formatted text, or the error message.
std::string Format(std::string_view format, std::initializer_list<TFormatArg> args);

}  // namespace kp
