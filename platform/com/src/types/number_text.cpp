#include "number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace com::detail {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::size_t CountDigits(std::string_view text, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < text.size() && IsDigit(text[pos + n])) ++n;
  return n;
}

template <class Real>
std::string FormatReal(Real value, int plain_digits) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (value == 0) return "0";

  // The shortest round-trip digits, read off the scientific form "d.ddde+XX".
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  const std::size_t e = text.find('e');
  std::string digits(1, text.front());
  if (e > 2) digits.append(text.substr(2, e - 2));
  const bool negative_exponent = text[e + 1] == '-';
  int exponent = 0;
  std::from_chars(text.data() + e + 2, text.data() + text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  std::string out;
  if (negative) out += '-';
  if (exponent < -4 || exponent >= plain_digits) {
    out += digits.front();
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    char exp_text[8];
    const auto exp_end = std::to_chars(exp_text, exp_text + sizeof exp_text, magnitude);
    out.append(exp_text, exp_end.ptr);
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    const auto integer_digits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integer_digits) {
      out += digits;
      out.append(integer_digits - digits.size(), '0');
    } else {
      out.append(digits, 0, integer_digits);
      out += '.';
      out.append(digits, integer_digits);
    }
  }
  return out;
}

// The decimal exponent of the leading non-zero digit, roughly, to tell an
// overflow from an underflow when from_chars reports a range error.
bool IsTiny(std::string_view body) {
  const std::size_t e = body.find_first_of("eE");
  const std::string_view mantissa = body.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::size_t pos = e + 1;
    const bool negative = body[pos] == '-';
    if (body[pos] == '-' || body[pos] == '+') ++pos;
    for (; pos < body.size(); ++pos) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[pos] - '0');
    }
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return true;  // zero
  const long long lead = first < point ? static_cast<long long>(point - first) - 1
                                       : -static_cast<long long>(first - point);
  return lead + exponent < 0;
}

template <class Real>
HRESULT ParseRealAs(const NumberText& number, Real* value) {
  Real parsed{};
  const char* end = number.body.data() + number.body.size();
  const auto result = std::from_chars(number.body.data(), end, parsed, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    if (!IsTiny(number.body)) return DISP_E_OVERFLOW;
    parsed = 0;
  } else if (result.ec != std::errc() || result.ptr != end) {
    return DISP_E_TYPEMISMATCH;  // ScanNumber let through what from_chars refuses
  }
  *value = number.negative ? -parsed : parsed;
  return S_OK;
}

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string FormatDouble(double value) { return FormatReal(value, 15); }
std::string FormatFloat(float value) { return FormatReal(value, 7); }

std::optional<NumberText> ScanNumber(std::string_view text) {
  text = TrimSpaces(text);
  NumberText number;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t pos = CountDigits(text, 0);
  std::size_t mantissa_digits = pos;
  bool integral = true;
  if (pos < text.size() && text[pos] == '.') {
    integral = false;
    const std::size_t fraction = CountDigits(text, pos + 1);
    mantissa_digits += fraction;
    pos += 1 + fraction;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    integral = false;
    std::size_t exp = pos + 1;
    if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
    const std::size_t exp_digits = CountDigits(text, exp);
    if (exp_digits == 0) return std::nullopt;
    pos = exp + exp_digits;
  }
  if (pos != text.size()) return std::nullopt;
  number.body = text;
  number.integral = integral;
  return number;
}

HRESULT ParseReal(const NumberText& number, double* value) { return ParseRealAs(number, value); }
HRESULT ParseReal(const NumberText& number, float* value) { return ParseRealAs(number, value); }

bool ParseMagnitude(const NumberText& number, std::uint64_t* magnitude) {
  const char* end = number.body.data() + number.body.size();
  const auto result = std::from_chars(number.body.data(), end, *magnitude);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace com::detail
