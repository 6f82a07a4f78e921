// RTD conversion: each RTD is read at four gains, coarsest first; the finest
// reading with headroom gives the resistance, Callendar-Van Dusen the
// temperature.
#include <array>
#include <cmath>

#include "callendar_van_dusen.h"
#include "reading_block.h"
#include "vorq/conversions.h"

using namespace vorq::conversions;

namespace {

constexpr std::array<double, 3> kNominalOhms{100.0, 500.0, 1000.0};  // by RTD type

// Full scale of each of the four readings, in nominal resistances.
constexpr std::array<double, 4> kFullScaleNominals{4.0, 2.0, 1.0, 0.5};
constexpr std::size_t kReadingsPerRtd = kFullScaleNominals.size();

// Beyond this a reading is too near the converter's limit to be trusted.
constexpr double kHeadroomCount = 32000.0;

bool RtdOhms(const ReadingBlock& block, std::size_t row, std::size_t first, double nominalOhms, double& ohms) {
  for (std::size_t gain = kReadingsPerRtd; gain-- > 0;) {
    const Mean mean = block.Signed(row, first + gain);
    if (!mean.clipped && std::fabs(mean.count) <= kHeadroomCount) {
      ohms = mean.count * kFullScaleNominals[gain] * nominalOhms / kFullScaleCount;
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" LONG vyxConvertRtd(DWORD readingsPerScan, DWORD firstPosition, DWORD rtdCount, LONG rtdType,
                              DWORD average, const WORD* readings, DWORD scans, SHORT* temperatures,
                              DWORD temperatureCount) {
  if (rtdType < 0 || rtdType >= static_cast<LONG>(kNominalOhms.size())) return VORQ_ERROR_BAD_PARAMETER;
  const ReadingBlock block(readings, readingsPerScan, scans, average);
  if (rtdCount == 0 || block.Rows() == 0) return 0;
  if (readings == nullptr || temperatures == nullptr ||
      !block.Holds(firstPosition, kReadingsPerRtd * std::uint64_t{rtdCount}) ||
      temperatureCount < std::uint64_t{rtdCount} * block.Rows())
    return VORQ_ERROR_BAD_PARAMETER;

  const double nominalOhms = kNominalOhms[static_cast<std::size_t>(rtdType)];
  LONG result = 0;
  SHORT* out = temperatures;
  for (std::size_t row = 0; row < block.Rows(); ++row) {
    for (std::size_t j = 0; j < rtdCount; ++j) {
      double ohms = 0.0;
      double celsius = 0.0;
      if (RtdOhms(block, row, firstPosition + j * kReadingsPerRtd, nominalOhms, ohms) &&
          RtdTemperature(nominalOhms, ohms, celsius)) {
        *out++ = Tenths(celsius);
      } else {
        *out++ = VORQ_TEMPERATURE_INVALID;
        result = VORQ_ERROR_CONVERSION;
      }
    }
  }
  return result;
}
