#include "number_parse.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "com/com_error.h"
#include "com/report_error.h"

namespace lumetra::properties {

namespace {

// The characters of the text that can still continue a number, blanks left out.
class Reader {
 public:
  explicit Reader(QStringView text) : text_(text) {}
  QChar Peek() {
    while (at_ < text_.size() && (text_[at_] == u' ' || text_[at_] == u'\t')) ++at_;
    return at_ < text_.size() ? text_[at_] : QChar();
  }
  void Take() { ++at_; }
  qsizetype Mark() const { return at_; }
  void Back(qsizetype mark) { at_ = mark; }

 private:
  QStringView text_;
  qsizetype at_ = 0;
};

int DigitValue(QChar c, int radix) {
  const char16_t u = c.toLower().unicode();
  int value = -1;
  if (u >= u'0' && u <= u'9') value = u - u'0';
  if (u >= u'a' && u <= u'f') value = 10 + (u - u'a');
  return value >= 0 && value < radix ? value : -1;
}

double RadixNumber(Reader& in, int radix) {
  double value = 0;
  for (int digit = DigitValue(in.Peek(), radix); digit >= 0; digit = DigitValue(in.Peek(), radix)) {
    value = value * radix + digit;
    in.Take();
  }
  return value;
}

// Digits, an optional fraction and an optional exponent, as plain text.
std::string DecimalText(Reader& in) {
  std::string text;
  auto digits = [&] {
    while (in.Peek().isDigit() && in.Peek().unicode() < 128) {
      text += static_cast<char>(in.Peek().unicode());
      in.Take();
    }
  };
  digits();
  if (in.Peek() == u'.') {
    text += '.';
    in.Take();
    digits();
  }
  const QChar e = in.Peek().toLower();
  if (e == u'e' || e == u'd') {
    const qsizetype mark = in.Mark();
    in.Take();
    std::string exponent = "e";
    if (in.Peek() == u'+' || in.Peek() == u'-') {
      exponent += static_cast<char>(in.Peek().unicode());
      in.Take();
    }
    if (in.Peek().isDigit()) {
      text += exponent;
      digits();
    } else {
      in.Back(mark);
    }
  }
  return text;
}

[[noreturn]] void Overflow() { com::ThrowComError(com::ReportError(DISP_E_OVERFLOW, GUID{}, GUID{}, "Overflow")); }

}  // namespace

double LeadingNumber(QStringView text) {
  Reader in(text);
  double sign = 1;
  if (in.Peek() == u'+' || in.Peek() == u'-') {
    if (in.Peek() == u'-') sign = -1;
    in.Take();
  }
  if (in.Peek() == u'&') {
    const qsizetype mark = in.Mark();
    in.Take();
    const QChar prefix = in.Peek().toLower();
    if (prefix == u'h' || prefix == u'o') {
      in.Take();
      return sign * RadixNumber(in, prefix == u'h' ? 16 : 8);
    }
    in.Back(mark);
    return 0;
  }
  const std::string decimal = DecimalText(in);
  if (decimal.empty() || decimal == ".") return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  // Beyond a double's range: too large reads as infinite (and is refused by
  // the narrowing), too small as 0.
  if (error == std::errc::result_out_of_range)
    value = decimal.find("e-") == std::string::npos ? std::numeric_limits<double>::infinity() : 0.0;
  return sign * value;
}

LONG WholeNumber(double value) {
  const int mode = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  std::fesetround(mode);
  if (!(rounded >= std::numeric_limits<LONG>::min() && rounded <= std::numeric_limits<LONG>::max())) Overflow();
  return static_cast<LONG>(rounded);
}

float SingleNumber(double value) {
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) Overflow();
  return static_cast<float>(value);
}

}  // namespace lumetra::properties
