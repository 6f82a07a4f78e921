// Coefficients c0, c1, ... of sum c_i t^i per temperature range, from the
// NIST ITS-90 thermocouple database (type K adds a0 exp(a1 (t - a2)^2)
// above 0 degC).
#include "thermocouple_emf.h"

#include <cmath>
#include <span>

namespace sim::cards {
namespace {

// One temperature range of a type's curve. The span only refers to a coefficient array, which must
// therefore outlive it, as the constants below do.
struct Piece {
  // The start of a type's first piece is never compared, so a temperature below it is still
  // computed with that piece.
  double from;  // degC; the piece holds up to the next one's start
  std::span<const double> c;
};

// Coefficients give millivolts for degrees Celsius, lowest power first. At 100 degC this row gives
// about 5.269 mV, and its zero constant makes the emf 0 at 0 degC.
constexpr double kJ0[] = {0.0, 0.503811878150e-01, 0.304758369300e-04, -0.856810657200e-07, 0.132281952950e-09,
                          -0.170529583370e-12, 0.209480906970e-15, -0.125383953360e-18, 0.156317256970e-22};
// Polynomials take the temperature itself, not its distance from the range's start, which is why
// an upper range can carry a constant as large as 296 mV.
constexpr double kJ1[] = {0.296456256810e+03, -0.149761277860e+01, 0.317871039240e-02, -0.318476867010e-05,
                          0.157208190040e-08, -0.306913690560e-12};
constexpr double kK0[] = {0.0, 0.394501280250e-01, 0.236223735980e-04, -0.328589067840e-06, -0.499048287770e-08,
                          -0.675090591730e-10, -0.574103274280e-12, -0.310888728940e-14, -0.104516093650e-16,
                          -0.198892668780e-19, -0.163226974860e-22};
// The constant is not zero here because the exponential term added in thermocoupleEmf cancels it
// at 0 degC.
constexpr double kK1[] = {-0.176004136860e-01, 0.389212049750e-01, 0.185587700320e-04, -0.994575928740e-07,
                          0.318409457190e-09, -0.560728448890e-12, 0.560750590590e-15, -0.320207200030e-18,
                          0.971511471520e-22, -0.121047212750e-25};
constexpr double kT0[] = {0.0, 0.387481063640e-01, 0.441944343470e-04, 0.118443231050e-06, 0.200329735540e-07,
                          0.901380195590e-09, 0.226511565930e-10, 0.360711542050e-12, 0.384939398830e-14,
                          0.282135219250e-16, 0.142515947790e-18, 0.487686622860e-21, 0.107955392700e-23,
                          0.139450270620e-26, 0.797951539270e-30};
constexpr double kT1[] = {0.0, 0.387481063640e-01, 0.332922278800e-04, 0.206182434040e-06, -0.218822568460e-08,
                          0.109968809280e-10, -0.308157587720e-13, 0.454791352900e-16, -0.275129016730e-19};
constexpr double kE0[] = {0.0, 0.586655087080e-01, 0.454109771240e-04, -0.779980486860e-06, -0.258001608430e-07,
                          -0.594525830570e-09, -0.932140586670e-11, -0.102876055340e-12, -0.803701236210e-15,
                          -0.439794973910e-17, -0.164147763550e-19, -0.396736195160e-22, -0.558273287210e-25,
                          -0.346578420130e-28};
constexpr double kE1[] = {0.0, 0.586655087100e-01, 0.450322755820e-04, 0.289084072120e-07, -0.330568966520e-09,
                          0.650244032700e-12, -0.191974955040e-15, -0.125366004970e-17, 0.214892175690e-20,
                          -0.143880417820e-23, 0.359608994810e-27};
constexpr double kN0[] = {0.0, 0.261591059620e-01, 0.109574842280e-04, -0.938411115540e-07, -0.464120397590e-10,
                          -0.263033577160e-11, -0.226534380030e-13, -0.760893007910e-16, -0.934196678350e-19};
constexpr double kN1[] = {0.0, 0.259293946010e-01, 0.157101418800e-04, 0.438256272370e-07, -0.252611697940e-09,
                          0.643118193390e-12, -0.100634715190e-14, 0.997453389920e-18, -0.608632456070e-21,
                          0.208492293390e-24, -0.306821961510e-28};
constexpr double kS0[] = {0.0, 0.540313308631e-02, 0.125934289740e-04, -0.232477968689e-07, 0.322028823036e-10,
                          -0.331465196389e-13, 0.255744251786e-16, -0.125068871393e-19, 0.271443176145e-23};
constexpr double kS1[] = {0.132900444085e+01, 0.334509311344e-02, 0.654805192818e-05, -0.164856259209e-08,
                          0.129989605174e-13};
constexpr double kS2[] = {0.146628232636e+03, -0.258430516752e+00, 0.163693574641e-03, -0.330439046987e-07,
                          -0.943223690612e-14};
constexpr double kR0[] = {0.0, 0.528961729765e-02, 0.139166589782e-04, -0.238855693017e-07, 0.356916001063e-10,
                          -0.462347666298e-13, 0.500777441034e-16, -0.373105886191e-19, 0.157716482367e-22,
                          -0.281038625251e-26};
constexpr double kR1[] = {0.295157925316e+01, -0.252061251332e-02, 0.159564501865e-04, -0.764085947576e-08,
                          0.205305291024e-11, -0.293359668173e-15};
constexpr double kR2[] = {0.152232118209e+03, -0.268819888545e+00, 0.171280280471e-03, -0.345895706453e-07,
                          -0.934633971046e-14};
// The negative linear term makes this curve dip below zero at room temperature: 25 degC gives
// about -0.0025 mV.
constexpr double kB0[] = {0.0, -0.246508183460e-03, 0.590404211710e-05, -0.132579316360e-08, 0.156682919010e-11,
                          -0.169445292400e-14, 0.629903470940e-18};
constexpr double kB1[] = {-0.389381686210e+01, 0.285717474700e-01, -0.848851047850e-04, 0.157852801640e-06,
                          -0.168353448640e-09, 0.111097940130e-12, -0.445154310330e-16, 0.989756408210e-20,
                          -0.937913302890e-24};

// Pieces must stand in ascending order of start, since the search in thermocoupleEmf stops at the
// first later piece the temperature has not reached.
constexpr Piece kJ[] = {{-210.0, kJ0}, {760.0, kJ1}};
constexpr Piece kK[] = {{-270.0, kK0}, {0.0, kK1}};
constexpr Piece kT[] = {{-270.0, kT0}, {0.0, kT1}};
constexpr Piece kE[] = {{-270.0, kE0}, {0.0, kE1}};
constexpr Piece kN[] = {{-270.0, kN0}, {0.0, kN1}};
// A temperature equal to a start belongs to the piece that starts there, so 1064.18 degC already
// uses kS1.
constexpr Piece kS[] = {{-50.0, kS0}, {1064.18, kS1}, {1664.5, kS2}};
constexpr Piece kR[] = {{-50.0, kR0}, {1064.18, kR1}, {1664.5, kR2}};
constexpr Piece kB[] = {{0.0, kB0}, {630.615, kB1}};

struct TypeRow {
  std::string_view letter;
  Thermocouple type;
  std::span<const Piece> pieces;
};

// Rows must stay in the order of the enumerators' values, because thermocoupleEmf uses the enum
// value as an index. A lookup by letter would still work after a reordering, but the emf would
// come from another type's curve.
constexpr TypeRow kTypes[] = {
    {"J", Thermocouple::J, kJ}, {"K", Thermocouple::K, kK}, {"T", Thermocouple::T, kT}, {"E", Thermocouple::E, kE},
    {"N", Thermocouple::N, kN}, {"S", Thermocouple::S, kS}, {"R", Thermocouple::R, kR}, {"B", Thermocouple::B, kB},
};

// Type K's extra term above 0 degC.
constexpr double kKa0 = 0.118597600000e+00, kKa1 = -0.118343200000e-03, kKa2 = 0.126968600000e+03;

double polynomial(std::span<const double> c, double t) {
  double value = 0.0;
  // Horner's scheme, from the highest power down, needs no separate powers of t: for c = {1, 2, 3}
  // and t = 2 the value goes 3, 8, 17. The decrement inside the condition lets the unsigned index
  // reach 0 without wrapping into the loop body, and an empty span gives 0.
  for (std::size_t i = c.size(); i-- > 0;) value = value * t + c[i];
  return value;
}

}  // namespace

// The match is exact, so a lower-case letter finds nothing; the card's input reader turns the
// empty result into a refusal that lists the letters.
std::optional<Thermocouple> thermocoupleNamed(std::string_view letter) {
  for (const TypeRow& row : kTypes) {
    if (row.letter == letter) return row.type;
  }
  return std::nullopt;
}

double thermocoupleEmf(Thermocouple type, double celsius) {
  // The enum value is used as an index without a range check, so it must be one of the enumerators
  // in the table.
  const std::span<const Piece> pieces = kTypes[static_cast<std::size_t>(type)].pieces;
  // Moves on while the next piece's start has been reached, so the last piece also serves
  // temperatures above its range. For type R at 1200 degC it passes 1064.18, stops before 1664.5
  // and leaves i at 1.
  std::size_t i = 0;
  while (i + 1 < pieces.size() && celsius >= pieces[i + 1].from) ++i;
  double emf = polynomial(pieces[i].c, celsius);
  // The limit must agree with the start of kK1, whose constant this term balances: at 0 degC it
  // adds about 0.0176 mV to the polynomial's -0.0176, so the curve meets the lower piece at zero.
  if (type == Thermocouple::K && celsius >= 0.0) emf += kKa0 * std::exp(kKa1 * (celsius - kKa2) * (celsius - kKa2));
  return emf;
}

}  // namespace sim::cards
