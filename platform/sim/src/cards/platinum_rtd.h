// Platinum resistance thermometers after IEC 60751 (alpha 0.00385,
// Callendar-Van Dusen): R(t) = R0 (1 + A t + B t^2 + C (t - 100) t^3), the
// C term below 0 degC only.
#pragma once

namespace sim::cards {

double platinumResistance(double nominalOhms, double celsius);

}  // namespace sim::cards
