#include "channels/unit_conversion.h"

#include <algorithm>
#include <array>

namespace quendo {

namespace {

// Delivered value = base × scale + offset.
struct UnitRow {
  UnitType unit;
  double scale;
  double offset;
};

// Kelvin and Rankine keep the whole-degree offsets the hardware tools use.
constexpr std::array kUnits = std::to_array<UnitRow>({
    {utVolts, 1.0, 0.0},
    {utMillivolts, 1000.0, 0.0},
    {utHz, 1.0, 0.0},
    {utKHz, 0.001, 0.0},
    {utAmps, 1.0, 0.0},
    {utMilliamps, 1000.0, 0.0},
    {utOhms, 1.0, 0.0},
    {utDegreesC, 1.0, 0.0},
    {utDegreesF, 1.8, 32.0},
    {utDegreesK, 1.0, 273.0},
    {utDegreesR, 1.8, 492.0},
});

const UnitRow* FindUnit(UnitType unit) noexcept {
  const auto found = std::ranges::find(kUnits, unit, &UnitRow::unit);
  return found == kUnits.end() ? nullptr : &*found;
}

}  // namespace

bool ConvertToUnit(UnitType unit, FLOAT value, FLOAT* result) noexcept {
  const UnitRow* row = FindUnit(unit);
  *result = row ? static_cast<FLOAT>(value * row->scale + row->offset) : value;
  return row != nullptr;
}

bool ConvertFromUnit(UnitType unit, FLOAT value, FLOAT* result) noexcept {
  const UnitRow* row = FindUnit(unit);
  *result = row ? static_cast<FLOAT>((value - row->offset) / row->scale) : value;
  return row != nullptr;
}

}  // namespace quendo
