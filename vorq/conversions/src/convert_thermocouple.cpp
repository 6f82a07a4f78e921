// Thermocouple linearisation with cold-junction compensation: per row, the
// cold junction's temperature gives its emf on the group's reference
// function, which is added to each thermocouple's emf before the inverse.
#include <optional>

#include "its90.h"
#include "reading_block.h"
#include "thermocouple_codes.h"
#include "vorq/conversions.h"

using namespace vorq::conversions;

namespace {

LONG ConvertColdJunctionSensors(const ReadingBlock& block, std::size_t first, std::size_t count, SHORT* out) {
  for (std::size_t row = 0; row < block.Rows(); ++row)
    for (std::size_t j = 0; j < count; ++j)
      *out++ = Tenths(ColdJunctionCelsius(block.Unsigned(row, first + j)));
  return 0;
}

LONG ConvertThermocouples(const ReadingBlock& block, std::size_t coldJunction, std::size_t count,
                          const ThermocoupleInput& input, bool bipolar, SHORT* out) {
  const ReferenceFunction& reference = ReferenceFunctionOf(input.type);
  const double millivoltsPerCount = input.spanMillivolts / kFullScaleCount;
  const double unipolarOffset = bipolar ? 0.0 : input.spanMillivolts;
  LONG result = 0;
  for (std::size_t row = 0; row < block.Rows(); ++row) {
    const double junctionEmf = reference.Emf(ColdJunctionCelsius(block.Unsigned(row, coldJunction)));
    for (std::size_t j = 0; j < count; ++j) {
      const Mean mean = block.Signed(row, coldJunction + 1 + j);
      const double emf = mean.count * millivoltsPerCount + unipolarOffset + junctionEmf;
      double celsius = 0.0;
      if (!mean.clipped && reference.Temperature(emf, celsius)) {
        *out++ = Tenths(celsius);
      } else {
        *out++ = VORQ_TEMPERATURE_INVALID;
        result = VORQ_ERROR_CONVERSION;
      }
    }
  }
  return result;
}

}  // namespace

extern "C" LONG vyxConvertThermocouple(DWORD readingsPerScan, DWORD coldJunctionPosition, DWORD thermocoupleCount,
                                       LONG typeCode, BOOL bipolar, DWORD average, const WORD* readings,
                                       DWORD scans, SHORT* temperatures, DWORD temperatureCount) {
  const std::optional<ThermocoupleInput> input = ThermocoupleInputOf(typeCode);
  if (!input) return VORQ_ERROR_BAD_PARAMETER;
  const ReadingBlock block(readings, readingsPerScan, scans, average);
  if (thermocoupleCount == 0 || block.Rows() == 0) return 0;
  if (readings == nullptr || temperatures == nullptr ||
      !block.Holds(coldJunctionPosition, 1 + std::uint64_t{thermocoupleCount}) ||
      temperatureCount < std::uint64_t{thermocoupleCount} * block.Rows())
    return VORQ_ERROR_BAD_PARAMETER;

  if (input->coldJunctionSensor)
    return ConvertColdJunctionSensors(block, coldJunctionPosition + 1, thermocoupleCount, temperatures);
  return ConvertThermocouples(block, coldJunctionPosition, thermocoupleCount, *input, bipolar != 0, temperatures);
}
