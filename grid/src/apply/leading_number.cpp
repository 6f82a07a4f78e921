/*
 * Turns cell text into a number in two stages: the text is reduced to ASCII without blanks, then
 * scanned by hand into a strict form that std::from_chars can convert. LeadingFloat adds only the
 * narrower range check to LeadingNumber. Nothing is kept between calls.
 */
#include "apply/leading_number.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace lumetra {
namespace {

std::string WithoutBlanks(const QString& text) {
  std::string kept;
  for (const QChar c : text) {
    // Only these four are dropped, so "1 234" reads 1234 with a plain blank but 1 with a no-break
    // space, which becomes the stop character.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    kept.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '\x7f');  // a stop for any other character
  }
  return kept;
}

bool IsDigit(char c, int base) {
  if (base == 8) return c >= '0' && c <= '7';
  if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  return c >= '0' && c <= '9';
}

// "&H1F", "&O17": an integer of that base; a sign is not part of the form.
double RadixNumber(const std::string& text, int base) {
  std::size_t end = 2;
  while (end < text.size() && IsDigit(text[end], base)) ++end;
  long long value = 0;
  if (end == 2) return 0;
  std::from_chars(text.data() + 2, text.data() + end, value, base);
  return static_cast<double>(value);
}

}  // namespace

double LeadingNumber(const QString& cellText) {
  const std::string text = WithoutBlanks(cellText);
  if (text.size() >= 2 && text[0] == '&') {
    const char radix = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    if (radix == 'H') return RadixNumber(text, 16);
    if (radix == 'O') return RadixNumber(text, 8);
    return 0;
  }
  std::string number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.push_back(text[i++]);
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i], 10)) {
      number.push_back(text[i]);
      digits = true;
    } else if (text[i] == '.' && !point) {
      number.push_back('.');
      point = true;
    } else {
      break;
    }
  }
  // Covers texts such as "-", "." and "abc", and guarantees that number is not empty where front()
  // is called below.
  if (!digits) return 0;
  // An exponent counts only with at least one digit after its letter and sign.
  if (i < text.size() && (std::toupper(static_cast<unsigned char>(text[i])) == 'E' ||
                          std::toupper(static_cast<unsigned char>(text[i])) == 'D')) {
    // from_chars knows only "e", so a D is rewritten: "2D3" becomes "2e3" and reads 2000. "12E+"
    // has no exponent digit, so the collected part is dropped and it reads 12.
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent.push_back(text[j++]);
    const std::size_t firstDigit = j;
    while (j < text.size() && IsDigit(text[j], 10)) exponent.push_back(text[j++]);
    if (j > firstDigit) number += exponent;
  }
  // from_chars refuses a leading plus, though it takes one in the exponent.
  if (number.front() == '+') number.erase(0, 1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) throw std::overflow_error("Overflow");
  return value;
}

float LeadingFloat(const QString& text) {
  const double value = LeadingNumber(text);
  // Checked before the cast, because converting a double beyond the float range is undefined; 1e39
  // throws here although it fits a double.
  if (std::fabs(value) > std::numeric_limits<float>::max()) throw std::overflow_error("Overflow");
  return static_cast<float>(value);
}

}  // namespace lumetra
