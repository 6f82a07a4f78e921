// Thermocouple emf after the ITS-90 reference functions (NIST): the emf in
// mV of a thermocouple at t degC whose reference junction is at 0 degC.
#pragma once

#include <optional>
#include <string_view>

namespace sim::cards {

enum class Thermocouple { J, K, T, E, N, S, R, B };

// By its letter ("J", "K", ...); nothing for any other text.
std::optional<Thermocouple> thermocoupleNamed(std::string_view letter);

// Outside a type's range the nearest polynomial piece is extrapolated.
double thermocoupleEmf(Thermocouple type, double celsius);

}  // namespace sim::cards
