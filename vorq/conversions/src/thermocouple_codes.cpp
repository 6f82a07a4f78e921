// Type codes by card family, each family a run of nine codes in the order
// J, K, T, E, N28, N14, S, R, B. A card reads each type at the gain its
// device is told for it, and the gain codes differ between five- and
// ten-volt devices precisely so that the span at the card input stays the
// same; the spans below are therefore per card family and type.
#include "thermocouple_codes.h"

#include <array>

namespace vorq::conversions {

namespace {

using Spans = std::array<double, 9>;

struct Family {
  LONG firstCode;
  Spans spanMillivolts;
};

constexpr std::array<Thermocouple, 9> kTypes{
    Thermocouple::J, Thermocouple::K, Thermocouple::T, Thermocouple::E, Thermocouple::N,  // N28
    Thermocouple::N,                                                                      // N14
    Thermocouple::S, Thermocouple::R, Thermocouple::B};

//                                     J     K     T     E     N28   N14   S     R     B
constexpr std::array<Family, 3> kFamilies{{
    {9, {50.0, 50.0, 25.0, 100.0, 20.0, 50.0, 20.0, 25.0, 20.0}},   // Pxm19, Pxm52
    {18, {50.0, 50.0, 25.0, 100.0, 50.0, 50.0, 25.0, 25.0, 25.0}},  // Kelthorn differential inputs
    {27, {50.0, 50.0, 25.0, 50.0, 25.0, 50.0, 25.0, 25.0, 25.0}},   // Pxm81 to Pxm90
}};

// The Pxm81 to Pxm90 cards also hand their cold-junction channels over.
constexpr LONG kColdJunctionCode = 36;

}  // namespace

std::optional<ThermocoupleInput> ThermocoupleInputOf(LONG typeCode) noexcept {
  if (typeCode == kColdJunctionCode) return ThermocoupleInput{true, Thermocouple::J, 0.0};
  for (const Family& family : kFamilies) {
    const LONG column = typeCode - family.firstCode;
    if (column >= 0 && column < static_cast<LONG>(kTypes.size()))
      return ThermocoupleInput{false, kTypes[column], family.spanMillivolts[column]};
  }
  return std::nullopt;
}

}  // namespace vorq::conversions
