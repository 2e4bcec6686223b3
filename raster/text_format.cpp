/*
 * Turns a format string and typed arguments into text. FormatTo, FormatChecked and Format all run
 * through FormatCore, which walks the string once, takes arguments in order or by index, and hands
 * integers to IntegerText and floats to FloatText. Floats are rounded once, in ToDecimal, so the
 * fixed, scientific and general layouts merely place digits. The result is built aside and handed
 * over on success; a failure puts an error message in its place. The decimal separator is the one
 * state kept between calls.
 */
#include "raster/text_format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kp {
namespace {

// A plain char without a lock, so it must not be set while another thread formats floats.
char g_decimalSeparator = '.';

// A decimal value 0.d1d2d3... × 10^exponent; no digits means zero.
struct Decimal {
  bool negative = false;
  // Above zero this is the number of integer digits: 1234.5 is "12345" with 4, and 0.05 is "5"
  // with -1.
  int32_t exponent = 0;
  std::string digits;
};

// The value with at most maxDigits significant digits and at most
// maxDecimals digits after the decimal point: the value is first taken to 18
// significant digits (correctly rounded), then the digit string is cut and
// rounded half up. Trailing zeros are removed.
Decimal ToDecimal(double value, int32_t maxDigits, int32_t maxDecimals) {
  Decimal d;
  if (value == 0 || !std::isfinite(value)) return d;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));
  // buffer: "d.ddddddddddddddddde[+-]xx"
  d.digits.push_back(buffer[0]);
  // Skips the decimal point unread, since the C locale in force decides which one snprintf writes.
  const char* p = buffer + 2;
  while (*p >= '0' && *p <= '9') d.digits.push_back(*p++);
  // One more than printed, because Decimal has no digit before its point: 1.2345e+03 gets 4.
  d.exponent = static_cast<int32_t>(std::strtol(p + 1, nullptr, 10)) + 1;
  d.negative = value < 0;
  // Callers pass INT_MAX decimals to mean no limit; adding a positive exponent to that would
  // overflow 32 bits.
  const int64_t keep = std::min<int64_t>(maxDigits, static_cast<int64_t>(d.exponent) + maxDecimals);
  // The first digit lies at least two places past the last one kept, so the value rounds to zero,
  // as 0.04 does with no decimals.
  if (keep < 0) {
    d.digits.clear();
  } else if (keep < static_cast<int64_t>(d.digits.size())) {
    // The 18-digit string decides halves: 2.675 prints as 2.67499999999999982 and gives 2.67 at
    // two decimals. With keep 0 the first digit decides, so 0.5 becomes 1.
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
      // Carries through trailing nines: 9.99 at one decimal keeps "99", which turns into "00" and
      // then "10", with the exponent going from 1 to 2.
      size_t i = d.digits.size();
      while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
      if (i == 0) {
        // Every digit was a 9, now a 0: the carry makes it 1 followed by
        // them, one place higher, at the same length.
        if (d.digits.empty())
          d.digits = "1";
        else
          d.digits.front() = '1';
        ++d.exponent;
      } else {
        ++d.digits[i - 1];
      }
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // The reset drops the sign too, so -0.001 at two decimals shows 0.00 without a minus.
  if (d.digits.empty()) d = Decimal{};
  return d;
}

// The digit at position i of the decimal (0 is the first significant), '0'
// past the end.
char DigitAt(const Decimal& d, int64_t i) {
  return i >= 0 && i < static_cast<int64_t>(d.digits.size()) ? d.digits[static_cast<size_t>(i)]
                                                             : '0';
}

std::string Exponent(int32_t e, bool plus, int32_t minDigits) {
  std::string s = e < 0 ? "-" : (plus ? "+" : "");
  std::string n = std::to_string(e < 0 ? -static_cast<int64_t>(e) : e);
  if (static_cast<int32_t>(n.size()) < minDigits)
    n.insert(0, static_cast<size_t>(minDigits) - n.size(), '0');
  return s + n;
}

std::string FixedText(const Decimal& d, int32_t decimals, bool thousands) {
  std::string s;
  if (d.exponent <= 0) {
    s = "0";
  } else {
    for (int32_t i = 0; i < d.exponent; ++i) {
      // A comma goes where a multiple of three integer digits is still to come: with exponent 7
      // before i = 1 and i = 4, as in 1,234,567.
      if (thousands && i > 0 && (d.exponent - i) % 3 == 0) s.push_back(',');
      s.push_back(DigitAt(d, i));
    }
  }
  if (decimals > 0) {
    s.push_back(g_decimalSeparator);
    // The exponent is the index of the first decimal. For 0.05 it is -1, where DigitAt gives '0',
    // and index 0 then gives '5'.
    for (int32_t i = 0; i < decimals; ++i)
      s.push_back(DigitAt(d, static_cast<int64_t>(d.exponent) + i));
  }
  return s;
}

std::string ScientificText(const Decimal& d, int32_t digits) {
  if (d.digits.empty())
    return "0" +
           (digits > 1 ? std::string(1, g_decimalSeparator) +
                             std::string(static_cast<size_t>(digits - 1), '0')
                       : std::string()) +
           "E+000";
  std::string s(1, d.digits[0]);
  if (digits > 1) {
    s.push_back(g_decimalSeparator);
    for (int32_t i = 1; i < digits; ++i) s.push_back(DigitAt(d, i));
  }
  return s + "E" + Exponent(d.exponent - 1, true, 3);
}

// Plain notation covers exponents from -3 up to precision: 0.0001234 stays so, 0.00001234 becomes
// 1.234E-005. Positive exponents get no plus sign, as in 1E020.
std::string GeneralText(const Decimal& d, int32_t precision) {
  if (d.digits.empty()) return "0";
  const int32_t n = static_cast<int32_t>(d.digits.size());
  std::string s;
  if (d.exponent > precision || d.exponent < -3) {
    s.push_back(d.digits[0]);
    if (n > 1) {
      s.push_back(g_decimalSeparator);
      s.append(d.digits, 1, std::string::npos);
    }
    return s + "E" + Exponent(d.exponent - 1, false, 3);
  }
  if (d.exponent <= 0) {
    s = "0";
    s.push_back(g_decimalSeparator);
    s.append(static_cast<size_t>(-d.exponent), '0');
    return s + d.digits;
  }
  for (int32_t i = 0; i < d.exponent; ++i) s.push_back(DigitAt(d, i));
  if (n > d.exponent) {
    s.push_back(g_decimalSeparator);
    s.append(d.digits, static_cast<size_t>(d.exponent), std::string::npos);
  }
  return s;
}

std::string FloatText(char type, double value, int32_t precision) {
  std::string body;
  Decimal d;
  switch (type) {
    case 'F':
    case 'N': {
      const int32_t decimals = precision < 0 ? 2 : std::min(precision, 18);
      d = ToDecimal(value, 18, decimals);
      // Past 18 integer digits fixed notation has nothing exact to show.
      if (d.exponent > 18) {
        d = ToDecimal(value, 18, INT_MAX);
        body = GeneralText(d, 18);
      } else {
        body = FixedText(d, decimals, type == 'N');
      }
      break;
    }
    case 'E': {
      const int32_t digits = precision < 1 || precision > 18 ? 15 : precision;
      d = ToDecimal(value, digits, INT_MAX);
      body = ScientificText(d, digits);
      break;
    }
    default: {  // 'G'
      const int32_t digits = precision < 1 || precision > 18 ? 15 : precision;
      d = ToDecimal(value, digits, INT_MAX);
      body = GeneralText(d, digits);
      break;
    }
  }
  // ToDecimal returns zero for these values, so the body built above is discarded.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return d.negative && !d.digits.empty() ? "-" + body : body;
}

std::string IntegerText(char type, int64_t value, int32_t precision) {
  std::string digits;
  bool negative = false;
  if (type == 'D') {
    negative = value < 0;
    // Negating in unsigned arithmetic also works for INT64_MIN, which has no positive int64_t
    // counterpart.
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    digits = std::to_string(magnitude);
  } else {
    // Unsigned and hexadecimal show the 32-bit pattern of a 32-bit value.
    uint64_t u = static_cast<uint64_t>(value);
    // In hexadecimal -1 becomes FFFFFFFF, while a value below INT32_MIN keeps all 64 bits.
    if (value >= INT32_MIN && value < 0) u = static_cast<uint32_t>(value);
    if (type == 'U') {
      digits = std::to_string(u);
    } else {
      char buffer[24];
      std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(u));
      digits = buffer;
    }
  }
  if (precision > static_cast<int32_t>(digits.size()))
    digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

bool Fail(std::string& out, std::string_view format) {
  out = "Format '";
  out.append(format);
  out += "' invalid or incompatible with argument";
  return false;
}

}  // namespace

char DecimalSeparator() { return g_decimalSeparator; }
void SetDecimalSeparator(char separator) { g_decimalSeparator = separator; }

namespace {

// FormatTo; `used`, when given, marks the arguments the specifiers took.
bool FormatCore(std::string& out, std::string_view format, std::span<const TFormatArg> args,
                std::vector<bool>* used) {
  if (used) used->assign(args.size(), false);
  std::string result;
  size_t next = 0;  // the next argument
  size_t i = 0;
  const size_t n = format.size();
  // Reads digits or '*' at i; -1 when there are none.
  auto readNumber = [&](int32_t& value) -> bool {
    value = -1;
    if (i < n && format[i] == '*') {
      ++i;
      if (next >= args.size() || args[next].kind() != TFormatArg::Kind::Integer) return false;
      // A star's argument counts as taken too; otherwise FormatChecked would report it as left
      // over.
      if (used) (*used)[next] = true;
      const int64_t v = args[next++].integer();
      value = static_cast<int32_t>(std::clamp<int64_t>(v, -1, 1 << 20));
      return true;
    }
    int64_t v = -1;
    while (i < n && format[i] >= '0' && format[i] <= '9') {
      v = (v < 0 ? 0 : v) * 10 + (format[i] - '0');
      // Capping inside the loop keeps a long run of digits from overflowing.
      if (v > (1 << 20)) v = 1 << 20;
      ++i;
    }
    value = static_cast<int32_t>(v);
    return true;
  };
  while (i < n) {
    const char c = format[i++];
    if (c != '%') {
      result.push_back(c);
      continue;
    }
    if (i < n && format[i] == '%') {
      result.push_back('%');
      ++i;
      continue;
    }
    int32_t number;
    if (!readNumber(number)) return Fail(out, format);
    // A colon reveals the number just read as an argument index, so the width is read anew. Later
    // specifiers carry on from there: after %1:s the next takes argument 2, counted from 0.
    if (i < n && format[i] == ':') {
      if (number < 0) return Fail(out, format);
      next = static_cast<size_t>(number);
      ++i;
      if (!readNumber(number)) return Fail(out, format);
    }
    bool left = false;
    // With no digits before it, a minus opens a left-aligned width, as in %-8s; %8-s fails at the
    // type switch.
    if (number < 0 && i < n && format[i] == '-') {
      left = true;
      ++i;
      if (!readNumber(number)) return Fail(out, format);
    }
    const int32_t width = number;
    int32_t precision = -1;
    if (i < n && format[i] == '.') {
      ++i;
      if (!readNumber(precision)) return Fail(out, format);
      // A point without digits means 0 and not the default: %.f shows no decimals, %f two.
      if (precision < 0) precision = 0;
    }
    // Besides a format that ends too early, this catches an index past the arguments, which was
    // stored in next unchecked.
    if (i >= n || next >= args.size()) return Fail(out, format);
    const char type =
        static_cast<char>(format[i] >= 'a' && format[i] <= 'z' ? format[i] - 32 : format[i]);
    ++i;
    if (used) (*used)[next] = true;
    const TFormatArg& arg = args[next++];
    std::string text;
    switch (type) {
      case 'D':
      case 'U':
      case 'X':
        if (arg.kind() != TFormatArg::Kind::Integer) return Fail(out, format);
        text = IntegerText(type, arg.integer(), precision);
        break;
      case 'E':
      case 'F':
      case 'G':
      case 'N':
        if (arg.kind() != TFormatArg::Kind::Float) return Fail(out, format);
        text = FloatText(type, arg.floating(), precision);
        break;
      case 'S':
        if (arg.kind() != TFormatArg::Kind::String) return Fail(out, format);
        text = arg.string();
        // Precision and width count bytes of the string, not characters shown.
        if (precision >= 0 && static_cast<size_t>(precision) < text.size())
          text.resize(static_cast<size_t>(precision));
        break;
      default:
        return Fail(out, format);
    }
    if (width > static_cast<int32_t>(text.size())) {
      const size_t pad = static_cast<size_t>(width) - text.size();
      if (left)
        text.append(pad, ' ');
      else
        text.insert(0, pad, ' ');
    }
    result += text;
  }
  out = std::move(result);
  return true;
}

}  // namespace

// Accepts arguments left over, unlike FormatChecked.
bool FormatTo(std::string& out, std::string_view format, std::span<const TFormatArg> args) {
  return FormatCore(out, format, args, nullptr);
}

// By the time the leftovers are checked, out already holds the formatted text; Fail then replaces
// it, as for "%d" with two integers.
bool FormatChecked(std::string& out, std::string_view format, std::span<const TFormatArg> args) {
  std::vector<bool> used;
  if (!FormatCore(out, format, args, &used)) return false;
  for (bool u : used)
    if (!u) return Fail(out, format);
  return true;
}

// Drops the success flag, so a failure shows just as the error message in the returned text.
std::string Format(std::string_view format, std::initializer_list<TFormatArg> args) {
  std::string out;
  FormatTo(out, format, std::span<const TFormatArg>(args.begin(), args.size()));
  return out;
}

}  // namespace kp
