// The ITS-90 thermocouple reference functions (emf in mV of a thermocouple
// whose reference junction is at 0 degC) and their inverses.
// Evaluation is inline: the conversion loops call it once per sample.
#pragma once

#include <cmath>
#include <span>

namespace vorq::conversions {

enum class Thermocouple { J, K, T, E, N, S, R, B };

// One polynomial piece: coefficients c0, c1, ... of sum c_i x^i, valid from
// `lower` up to the next piece's `lower` (x is degC or mV).
struct PolynomialPiece {
  double lower;
  std::span<const double> coefficients;
};

// Horner's rule; with the derivative alongside when asked.
inline double Horner(std::span<const double> c, double x) noexcept {
  double value = 0.0;
  for (std::size_t i = c.size(); i-- > 0;) value = value * x + c[i];
  return value;
}
inline double Horner(std::span<const double> c, double x, double& slope) noexcept {
  double value = 0.0;
  slope = 0.0;
  for (std::size_t i = c.size(); i-- > 0;) {
    slope = slope * x + value;
    value = value * x + c[i];
  }
  return value;
}

// The piece whose range holds x; outside all ranges the nearest one.
inline const PolynomialPiece& PieceAt(std::span<const PolynomialPiece> pieces, double x) noexcept {
  std::size_t i = 0;
  while (i + 1 < pieces.size() && x >= pieces[i + 1].lower) ++i;
  return pieces[i];
}

// Type K's extra term above 0 degC: a0 exp(a1 (t - a2)^2).
struct ExponentialTerm {
  double a0 = 0.0, a1 = 0.0, a2 = 0.0;
};

struct ReferenceFunction {
  std::span<const PolynomialPiece> emf;      // E(t), pieces by degC
  std::span<const PolynomialPiece> inverse;  // approximate t(E), pieces by mV
  ExponentialTerm exponential;               // zero except for type K
  double minCelsius;  // range of the inverse functions: the span in which a
  double maxCelsius;  // temperature is answered
  double minMillivolts;
  double maxMillivolts;

  // E(t) in mV; outside its range the nearest piece is extrapolated (used
  // for cold junctions only, which stay within -50 .. 50 degC).
  double Emf(double celsius) const noexcept {
    double value = Horner(PieceAt(emf, celsius).coefficients, celsius);
    if (exponential.a0 != 0.0 && celsius >= 0.0) {
      const double d = celsius - exponential.a2;
      value += exponential.a0 * std::exp(exponential.a1 * d * d);
    }
    return value;
  }
  double Emf(double celsius, double& seebeck) const noexcept {
    double value = Horner(PieceAt(emf, celsius).coefficients, celsius, seebeck);
    if (exponential.a0 != 0.0 && celsius >= 0.0) {
      const double d = celsius - exponential.a2;
      const double term = exponential.a0 * std::exp(exponential.a1 * d * d);
      value += term;
      seebeck += term * 2.0 * exponential.a1 * d;
    }
    return value;
  }

  // The temperature whose emf is `millivolts`; false outside the inverse
  // range. The published inverse polynomials are good to a few hundredths
  // of a degree; one Newton step on E(t) takes the answer to the reference
  // function itself.
  bool Temperature(double millivolts, double& celsius) const noexcept {
    if (!(millivolts >= minMillivolts && millivolts <= maxMillivolts)) return false;  // NaN too
    const double guess = Horner(PieceAt(inverse, millivolts).coefficients, millivolts);
    double seebeck = 0.0;
    const double error = Emf(guess, seebeck) - millivolts;
    celsius = seebeck > 0.0 ? guess - error / seebeck : guess;
    return true;
  }
};

const ReferenceFunction& ReferenceFunctionOf(Thermocouple type) noexcept;

}  // namespace vorq::conversions
