// Numbers as text in the C locale's form, whatever LC_NUMERIC says: saved
// files and VARIANT conversions read the same on every computer. Nothing here
// calls a locale-dependent function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "com/hresult.h"

namespace com::detail {

// Shortest text that reads back to the same value, laid out as the platform
// lays out reals: plain digits while the decimal exponent is from -4 to 14
// (6 for a float), else d.dddE+XX; "0" for either zero.
std::string FormatDouble(double value);
std::string FormatFloat(float value);

// text without the white space around it.
std::string_view TrimSpaces(std::string_view text);

// A number found in text: [spaces][+|-]digits[.digits][(e|E)[+|-]digits][spaces].
// No thousands separators, no currency, and '.' is the only decimal point.
struct NumberText {
  bool negative = false;
  std::string_view body;  // without sign and spaces
  bool integral = false;  // digits only
};
std::optional<NumberText> ScanNumber(std::string_view text);

// S_OK or DISP_E_OVERFLOW; a value too small for the type reads as zero.
HRESULT ParseReal(const NumberText& number, double* value);
HRESULT ParseReal(const NumberText& number, float* value);

// The magnitude of integral text, or false when it needs more than 64 bits.
bool ParseMagnitude(const NumberText& number, std::uint64_t* magnitude);

}  // namespace com::detail
