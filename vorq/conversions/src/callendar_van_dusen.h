// Platinum resistance thermometers after IEC 60751 (alpha 0.00385): the
// Callendar-Van Dusen equation and its inverse.
#pragma once

namespace vorq::conversions {

inline constexpr double kRtdMinCelsius = -200.0;
inline constexpr double kRtdMaxCelsius = 850.0;

// Resistance at t degC of a sensor of `nominalOhms` at 0 degC.
double RtdResistance(double nominalOhms, double celsius) noexcept;

// The temperature of that resistance; false outside -200 .. 850 degC.
bool RtdTemperature(double nominalOhms, double ohms, double& celsius) noexcept;

}  // namespace vorq::conversions
