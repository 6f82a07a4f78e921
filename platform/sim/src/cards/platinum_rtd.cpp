/*
 * Scales a sensor's nominal resistance by a polynomial in temperature, so at 0 degC it returns
 * exactly nominalOhms.
 */
#include "platinum_rtd.h"

namespace sim::cards {

double platinumResistance(double nominalOhms, double celsius) {
  constexpr double kA = 3.9083e-3, kB = -5.775e-7, kC = -4.183e-12;
  const double t = celsius;
  double ratio = 1.0 + kA * t + kB * t * t;
  if (t < 0.0) ratio += kC * (t - 100.0) * t * t * t;
  return nominalOhms * ratio;
}

}  // namespace sim::cards
