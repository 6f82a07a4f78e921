// Thermocouple codes for the hardware API, one row per card family and one
// column per thermocouple range (CJC, J, K, T, E, N28, N14, S, R, B).
#include "errors/thermocouple.h"

#include <array>

#include "errors/device_types.h"
#include "quendo/enums.h"

namespace quendo {

namespace {

constexpr int kColumns = rtTypeB - rtTypeCJC + 1;
using Row = std::array<LONG, kColumns>;

// Column of a thermocouple range; -1 for any other range (rtPxm9RTD included).
constexpr int Column(LONG rangeType) {
  return rangeType >= rtTypeCJC && rangeType <= rtTypeB ? static_cast<int>(rangeType - rtTypeCJC) : -1;
}

enum class Family { Pxm19, Pxm8x, Kelthorn, Other };

constexpr Family FamilyOf(LONG analogIOType) {
  if (analogIOType == aiotPxm19 || analogIOType == aiotPxm52) return Family::Pxm19;
  if (analogIOType >= aiotPxm81 && analogIOType <= aiotPxm90) return Family::Pxm8x;
  if (analogIOType == aiotKthAnalogSE || analogIOType == aiotKthAnalogDE) return Family::Kelthorn;
  return Family::Other;
}

//                                 CJC  J   K   T   E  N28 N14  S   R   B
constexpr Row kTypeCodesPxm19{{-1, 9, 10, 11, 12, 13, 14, 15, 16, 17}};
constexpr Row kTypeCodesPxm8x{{36, 27, 28, 29, 30, 31, 32, 33, 34, 35}};
constexpr Row kTypeCodesKelthorn{{-1, 18, 19, 20, 21, 22, 23, 24, 25, 26}};

constexpr Row kGainPxm19Series2000{{4, 5, 5, 6, 4, 7, 5, 7, 6, 7}};
constexpr Row kGainPxm19Other{{0, 1, 1, 2, 0, 3, 1, 3, 2, 3}};
constexpr Row kGainPxm8xSeries2000{{4, 4, 4, 8, 4, 8, 4, 8, 8, 8}};
constexpr Row kGainPxm8xOther{{0, 0, 0, 4, 0, 4, 0, 4, 4, 4}};
constexpr Row kGainKelthornDE{{6, 7, 7, 11, 6, 7, 7, 11, 11, 11}};

constexpr LONG kNoGainEntry = 4;

//                                CJC   J    K    T    E   N28  N14   S     R     B
constexpr Row kScanFlags{{1280, 128, 256, 384, 512, 640, 768, 896, 1024, 1152}};

}  // namespace

LONG ThermocoupleTypeCode(LONG rangeType, LONG analogIOType) noexcept {
  const Row* row = nullptr;
  switch (FamilyOf(analogIOType)) {
    case Family::Pxm19: row = &kTypeCodesPxm19; break;
    case Family::Pxm8x: row = &kTypeCodesPxm8x; break;
    case Family::Kelthorn: row = &kTypeCodesKelthorn; break;
    case Family::Other: return rangeType;
  }
  const int column = Column(rangeType);
  // A range outside the table reads as type J on these cards.
  return (*row)[column < 0 ? rtTypeJ - rtTypeCJC : column];
}

LONG ThermocoupleGainCode(LONG rangeType, LONG deviceType, LONG analogIOType) noexcept {
  const int column = Column(rangeType);
  if (column < 0) return kNoGainEntry;
  const bool series2000 = IsSeries2000Device(deviceType);
  switch (FamilyOf(analogIOType)) {
    case Family::Pxm19: return (series2000 ? kGainPxm19Series2000 : kGainPxm19Other)[column];
    case Family::Pxm8x: return (series2000 ? kGainPxm8xSeries2000 : kGainPxm8xOther)[column];
    case Family::Kelthorn: return analogIOType == aiotKthAnalogDE ? kGainKelthornDE[column] : kNoGainEntry;
    case Family::Other: return kNoGainEntry;
  }
  return kNoGainEntry;
}

LONG ThermocoupleScanFlags(LONG rangeType) noexcept {
  const int column = Column(rangeType);
  return column < 0 ? 0 : kScanFlags[column];
}

}  // namespace quendo
