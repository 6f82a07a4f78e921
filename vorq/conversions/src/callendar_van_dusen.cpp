// R(t) = R0 (1 + A t + B t^2)                    for t >= 0
// R(t) = R0 (1 + A t + B t^2 + C (t - 100) t^3)  for t < 0
#include "callendar_van_dusen.h"

#include <cmath>

namespace vorq::conversions {

namespace {

constexpr double kA = 3.9083e-3;
constexpr double kB = -5.775e-7;
constexpr double kC = -4.183e-12;

// The published tables give resistance to 0.01 ohm per 100 ohm: a value
// that rounds to the end of the range is still inside.
constexpr double kTableResolution = 0.00005;

double Ratio(double t) noexcept {
  double ratio = 1.0 + t * (kA + t * kB);
  if (t < 0.0) ratio += kC * (t - 100.0) * t * t * t;
  return ratio;
}

double RatioSlope(double t) noexcept {
  double slope = kA + 2.0 * kB * t;
  if (t < 0.0) slope += kC * (4.0 * t - 300.0) * t * t;
  return slope;
}

}  // namespace

double RtdResistance(double nominalOhms, double celsius) noexcept { return nominalOhms * Ratio(celsius); }

bool RtdTemperature(double nominalOhms, double ohms, double& celsius) noexcept {
  const double ratio = ohms / nominalOhms;
  if (!(ratio >= Ratio(kRtdMinCelsius) - kTableResolution && ratio <= Ratio(kRtdMaxCelsius) + kTableResolution))
    return false;  // NaN too
  // The quadratic is exact at and above 0 degC; below, the C term is small
  // enough that a few Newton steps from the quadratic's root settle it.
  double t = (-kA + std::sqrt(kA * kA - 4.0 * kB * (1.0 - ratio))) / (2.0 * kB);
  if (t < 0.0)
    for (int i = 0; i < 4; ++i) t -= (Ratio(t) - ratio) / RatioSlope(t);
  celsius = t;
  return true;
}

}  // namespace vorq::conversions
