// What a thermocouple type code tells the conversion: which reference
// function applies and what input span a full-scale count stands for.
#pragma once

#include <optional>

#include "its90.h"
#include "wintypes/wintypes.h"

namespace vorq::conversions {

struct ThermocoupleInput {
  bool coldJunctionSensor;  // the readings are cold-junction sensors themselves
  Thermocouple type;        // unused for a cold-junction sensor
  double spanMillivolts;    // input at a count of 32767 (bipolar)
};

// Nothing for a code no card family uses.
std::optional<ThermocoupleInput> ThermocoupleInputOf(LONG typeCode) noexcept;

}  // namespace vorq::conversions
