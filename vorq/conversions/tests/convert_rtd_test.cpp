// Callendar-Van Dusen against the IEC 60751 table, and vyxConvertRtd on
// blocks of four-gain readings.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "callendar_van_dusen.h"
#include "raw_scans.h"
#include "vorq/conversions.h"

namespace vorq::conversions {
namespace {

using testing::Count;
using testing::RawScans;

TEST(CallendarVanDusen, MatchesThePt100Table) {
  struct Point {
    double ohms;  // IEC 60751 Pt100 table, to 0.01 ohm
    double celsius;
  };
  constexpr Point kTable[] = {
      {18.52, -200}, {60.26, -100}, {80.31, -50},  {100.00, 0},   {119.40, 50},
      {138.51, 100}, {175.86, 200}, {247.09, 400}, {313.71, 600}, {390.48, 850},
  };
  for (const Point& p : kTable) {
    double celsius = 0.0;
    ASSERT_TRUE(RtdTemperature(100.0, p.ohms, celsius)) << p.ohms;
    // A hundredth of an ohm is up to 0.017 degC on the table's slope.
    EXPECT_NEAR(celsius, p.celsius, 0.02) << p.ohms;
  }
  // The same two points unrounded: 100 degC and -50 degC exactly.
  double celsius = 0.0;
  ASSERT_TRUE(RtdTemperature(100.0, 138.5055, celsius));
  EXPECT_NEAR(celsius, 100.0, 0.001);
  ASSERT_TRUE(RtdTemperature(100.0, 80.3063, celsius));
  EXPECT_NEAR(celsius, -50.0, 0.001);
}

TEST(CallendarVanDusen, InverseRecoversEveryTemperatureOfTheRange) {
  for (double t = kRtdMinCelsius; t <= kRtdMaxCelsius; t += 0.5) {
    double celsius = 0.0;
    ASSERT_TRUE(RtdTemperature(1000.0, RtdResistance(1000.0, t), celsius)) << t;
    ASSERT_NEAR(celsius, t, 1e-6);
  }
  double celsius = 0.0;
  EXPECT_FALSE(RtdTemperature(100.0, 18.50, celsius));
  EXPECT_FALSE(RtdTemperature(100.0, 390.50, celsius));
  EXPECT_FALSE(RtdTemperature(100.0, -5.0, celsius));
}

// The four readings of an RTD of `nominal` ohms at `ohms`: full scale 4, 2,
// 1 and 1/2 nominal resistances.
void SetRtd(RawScans& raw, DWORD scan, DWORD first, double nominal, double ohms) {
  constexpr std::array<double, 4> kFullScale{4.0, 2.0, 1.0, 0.5};
  for (DWORD g = 0; g < 4; ++g) raw.Set(scan, first + g, Count(ohms, kFullScale[g] * nominal));
}

TEST(ConvertRtd, EachSensorTypeAcrossTheRange) {
  struct Case {
    LONG type;
    double nominal;
    double celsius;
  };
  constexpr Case kCases[] = {
      {0, 100, -199.5}, {0, 100, -50}, {0, 100, 0}, {0, 100, 100}, {0, 100, 849.5},
      {1, 500, -120}, {1, 500, 25},  {2, 1000, -30}, {2, 1000, 420},
  };
  for (const Case& c : kCases) {
    RawScans raw(4, 1);
    SetRtd(raw, 0, 0, c.nominal, RtdResistance(c.nominal, c.celsius));
    std::vector<SHORT> out(1);
    ASSERT_EQ(vyxConvertRtd(4, 0, 1, c.type, 1, raw.data(), 1, out.data(), 1), 0) << c.celsius;
    EXPECT_NEAR(out[0], c.celsius * 10, 1) << c.type << " at " << c.celsius;
  }
}

TEST(ConvertRtd, WritesScanAfterScanAndAverages) {
  // Reading 0 belongs to another channel; two RTDs at 1 .. 8.
  RawScans raw(9, 3);
  constexpr double kOhms[3][2] = {{138.5055, 80.3063}, {138.5055 + 0.2, 80.3063 - 0.2}, {390.47, 18.53}};
  for (DWORD scan = 0; scan < 3; ++scan) {
    raw.Set(scan, 0, 32767);
    for (DWORD j = 0; j < 2; ++j) SetRtd(raw, scan, 1 + 4 * j, 100.0, kOhms[scan][j]);
  }
  std::vector<SHORT> out(6);
  ASSERT_EQ(vyxConvertRtd(9, 1, 2, 0, 1, raw.data(), 3, out.data(), 6), 0);
  EXPECT_NEAR(out[0], 1000, 1);
  EXPECT_NEAR(out[1], -500, 1);
  EXPECT_NEAR(out[4], 8500, 1);
  EXPECT_NEAR(out[5], -2000, 1);

  std::vector<SHORT> averaged(2);
  ASSERT_EQ(vyxConvertRtd(9, 1, 2, 0, 2, raw.data(), 3, averaged.data(), 2), 0);
  EXPECT_NEAR(averaged[0], 1003, 1);  // 138.6055 ohm: 100.26 degC
  EXPECT_NEAR(averaged[1], -502, 1);  // 80.2063 ohm: -50.25 degC
}

TEST(ConvertRtd, UnusableReadingsAnswer39) {
  RawScans raw(8, 1);
  for (DWORD g = 0; g < 4; ++g) raw.Set(0, g, 32767);  // open sensor: every gain clipped
  SetRtd(raw, 0, 4, 100.0, 100.0);
  std::vector<SHORT> out(2);
  EXPECT_EQ(vyxConvertRtd(8, 0, 2, 0, 1, raw.data(), 1, out.data(), 2), VORQ_ERROR_CONVERSION);
  EXPECT_EQ(out[0], VORQ_TEMPERATURE_INVALID);
  EXPECT_EQ(out[1], 0);

  SetRtd(raw, 0, 0, 100.0, -3.0);  // a short with an offset
  EXPECT_EQ(vyxConvertRtd(8, 0, 1, 0, 1, raw.data(), 1, out.data(), 1), VORQ_ERROR_CONVERSION);
  SetRtd(raw, 0, 0, 100.0, 395.0);  // above 850 degC
  EXPECT_EQ(vyxConvertRtd(8, 0, 1, 0, 1, raw.data(), 1, out.data(), 1), VORQ_ERROR_CONVERSION);
}

TEST(ConvertRtd, RefusesUnusableArguments) {
  RawScans raw(8, 1);
  std::vector<SHORT> out(2);
  EXPECT_EQ(vyxConvertRtd(8, 0, 1, 3, 1, raw.data(), 1, out.data(), 2), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxConvertRtd(8, 0, 1, -1, 1, raw.data(), 1, out.data(), 2), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxConvertRtd(8, 1, 2, 0, 1, raw.data(), 1, out.data(), 2), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxConvertRtd(8, 0, 2, 0, 1, raw.data(), 1, out.data(), 1), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxConvertRtd(8, 0, 2, 0, 1, nullptr, 1, out.data(), 2), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxConvertRtd(8, 0, 2, 0, 1, raw.data(), 1, nullptr, 2), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxConvertRtd(8, 0, 2, 0, 1, nullptr, 0, nullptr, 0), 0);
}

}  // namespace
}  // namespace vorq::conversions
