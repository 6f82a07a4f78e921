// The reference functions against published ITS-90 reference-table points,
// and the inverse against the forward function.
#include <gtest/gtest.h>

#include <cmath>

#include "its90.h"

namespace vorq::conversions {
namespace {

struct TablePoint {
  Thermocouple type;
  double celsius;
  double millivolts;  // as printed in the NIST ITS-90 reference tables (1 uV)
};

using enum Thermocouple;

constexpr TablePoint kTablePoints[] = {
    {J, -200, -7.890}, {J, -100, -4.633}, {J, 100, 5.269},    {J, 200, 10.779},   {J, 300, 16.327},
    {J, 400, 21.848},  {J, 500, 27.393},  {J, 760, 42.919},   {J, 1000, 57.953},  {J, 1200, 69.553},
    {K, -200, -5.891}, {K, -100, -3.554}, {K, 100, 4.096},    {K, 200, 8.138},    {K, 300, 12.209},
    {K, 500, 20.644},  {K, 700, 29.129},  {K, 1000, 41.276},  {K, 1200, 48.838},  {K, 1372, 54.886},
    {T, -200, -5.603}, {T, -100, -3.379}, {T, -50, -1.819},   {T, 50, 2.036},     {T, 100, 4.279},
    {T, 150, 6.704},   {T, 200, 9.288},   {T, 250, 12.013},   {T, 300, 14.862},   {T, 400, 20.872},
    {E, -200, -8.825}, {E, -100, -5.237}, {E, 100, 6.319},    {E, 200, 13.421},   {E, 300, 21.036},
    {E, 400, 28.946},  {E, 500, 37.005},  {E, 600, 45.093},   {E, 800, 61.017},   {E, 1000, 76.373},
    {N, -200, -3.990}, {N, -100, -2.407}, {N, 100, 2.774},    {N, 200, 5.913},    {N, 300, 9.341},
    {N, 400, 12.974},  {N, 600, 20.613},  {N, 800, 28.455},   {N, 1000, 36.256},  {N, 1300, 47.513},
    {S, 100, 0.646},   {S, 200, 1.441},   {S, 300, 2.323},    {S, 500, 4.233},    {S, 700, 6.275},
    {S, 1000, 9.587},  {S, 1200, 11.951}, {S, 1400, 14.373},  {S, 1600, 16.777},  {S, 1750, 18.503},
    {R, 100, 0.647},   {R, 300, 2.401},   {R, 500, 4.471},    {R, 700, 6.743},    {R, 1000, 10.506},
    {R, 1200, 13.228}, {R, 1400, 16.040}, {R, 1600, 18.849},  {R, 1700, 20.222},  {R, 1768.1, 21.103},
    {B, 600, 1.792},   {B, 700, 2.431},   {B, 800, 3.154},    {B, 900, 3.957},    {B, 1000, 4.834},
    {B, 1200, 6.786},  {B, 1400, 8.956},  {B, 1600, 11.263},  {B, 1700, 12.433},  {B, 1820, 13.820},
};

TEST(Its90, MatchesPublishedReferenceTables) {
  for (const TablePoint& p : kTablePoints) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(p.type) << " at " << p.celsius << " degC");
    const ReferenceFunction& f = ReferenceFunctionOf(p.type);
    EXPECT_NEAR(f.Emf(p.celsius), p.millivolts, 0.0005);
    double celsius = 0.0;
    ASSERT_TRUE(f.Temperature(p.millivolts, celsius));
    EXPECT_NEAR(celsius, p.celsius, 0.1);
  }
}

TEST(Its90, InverseRecoversEveryTemperatureOfTheRange) {
  for (const Thermocouple type : {J, K, T, E, N, S, R, B}) {
    const ReferenceFunction& f = ReferenceFunctionOf(type);
    for (double t = f.minCelsius; t <= f.maxCelsius; t += 0.25) {
      double celsius = 0.0;
      ASSERT_TRUE(f.Temperature(f.Emf(t), celsius)) << static_cast<int>(type) << " at " << t;
      ASSERT_NEAR(celsius, t, 0.01) << static_cast<int>(type);
    }
  }
}

TEST(Its90, RefusesEmfOutsideTheRange) {
  struct Limits {
    Thermocouple type;
    double below, above;  // mV just outside the inverse functions' span
  };
  constexpr Limits kLimits[] = {
      {J, -8.097, 69.555}, {K, -5.893, 54.888}, {T, -5.605, 20.874}, {E, -8.827, 76.375},
      {N, -3.992, 47.515}, {S, -0.237, 18.695}, {R, -0.228, 21.105}, {B, 0.290, 13.822},
  };
  for (const Limits& l : kLimits) {
    double celsius = 0.0;
    EXPECT_FALSE(ReferenceFunctionOf(l.type).Temperature(l.below, celsius)) << static_cast<int>(l.type);
    EXPECT_FALSE(ReferenceFunctionOf(l.type).Temperature(l.above, celsius)) << static_cast<int>(l.type);
  }
  double celsius = 0.0;
  EXPECT_FALSE(ReferenceFunctionOf(K).Temperature(std::nan(""), celsius));
}

}  // namespace
}  // namespace vorq::conversions
