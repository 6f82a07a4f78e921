// vyxConvertThermocouple on blocks of raw readings: type codes of the three
// card families, cold-junction compensation, layout, averaging, failures.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "its90.h"
#include "raw_scans.h"
#include "vorq/conversions.h"

namespace vorq::conversions {
namespace {

using testing::ColdJunctionReading;
using testing::Count;
using testing::RawScans;
using enum Thermocouple;

// Input spans in mV at full scale, per family (first code) in the order
// J, K, T, E, N28, N14, S, R, B.
struct Family {
  LONG firstCode;
  std::array<double, 9> span;
};
constexpr Family kFamilies[] = {
    {9, {50, 50, 25, 100, 20, 50, 20, 25, 20}},
    {18, {50, 50, 25, 100, 50, 50, 25, 25, 25}},
    {27, {50, 50, 25, 50, 25, 50, 25, 25, 25}},
};
constexpr std::array<Thermocouple, 9> kTypes{J, K, T, E, N, N, S, R, B};
constexpr std::array<double, 9> kCelsius{300, 500, 200, 400, 300, 1000, 1200, 1400, 1200};

// The reading of a thermocouple at `celsius` whose cold junction is at
// `junction`, on a card input of `span` mV.
int ThermocoupleCount(Thermocouple type, double celsius, double junction, double span) {
  const ReferenceFunction& f = ReferenceFunctionOf(type);
  return Count(f.Emf(celsius) - f.Emf(junction), span);
}

LONG Convert(RawScans& raw, DWORD scans, DWORD junction, DWORD count, LONG code, std::vector<SHORT>& out,
             BOOL bipolar = TRUE, DWORD average = 1) {
  return vyxConvertThermocouple(raw.stride(), junction, count, code, bipolar, average, raw.data(), scans, out.data(),
                                static_cast<DWORD>(out.size()));
}

TEST(ConvertThermocouple, EveryTypeOfEveryCardFamily) {
  for (const Family& family : kFamilies) {
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
      const LONG code = family.firstCode + static_cast<LONG>(i);
      RawScans raw(2, 1);
      raw.Set(0, 0, ColdJunctionReading(25.0));
      raw.Set(0, 1, ThermocoupleCount(kTypes[i], kCelsius[i], 25.0, family.span[i]));
      std::vector<SHORT> out(1);
      ASSERT_EQ(Convert(raw, 1, 0, 1, code, out), 0) << "code " << code;
      EXPECT_NEAR(out[0], kCelsius[i] * 10, 1) << "code " << code;
    }
  }
}

TEST(ConvertThermocouple, AddsTheColdJunctionEmf) {
  // Type K, junction at 25 degC, measured E(100) - E(25) = 4.096 - 1.000 mV.
  RawScans raw(2, 1);
  raw.Set(0, 0, ColdJunctionReading(25.0));
  raw.Set(0, 1, Count(4.096 - 1.000, 50.0));
  std::vector<SHORT> out(1);
  ASSERT_EQ(Convert(raw, 1, 0, 1, 28, out), 0);
  EXPECT_NEAR(out[0], 1000, 1);
}

TEST(ConvertThermocouple, WritesScanAfterScan) {
  // Readings 0 and 5 belong to other channels; the group sits at 1 .. 4.
  constexpr double kJunction[] = {20.0, -10.0};
  constexpr double kCelsiusOf[2][3] = {{-100.0, 0.0, 900.0}, {250.0, 1200.0, -150.0}};
  RawScans raw(6, 2);
  for (DWORD scan = 0; scan < 2; ++scan) {
    raw.Set(scan, 0, 12345);
    raw.Set(scan, 1, ColdJunctionReading(kJunction[scan]));
    for (DWORD j = 0; j < 3; ++j)
      raw.Set(scan, 2 + j, ThermocoupleCount(K, kCelsiusOf[scan][j], kJunction[scan], 50.0));
    raw.Set(scan, 5, -32768);
  }
  std::vector<SHORT> out(6);
  ASSERT_EQ(Convert(raw, 2, 1, 3, 19, out), 0);
  for (DWORD scan = 0; scan < 2; ++scan)
    for (DWORD j = 0; j < 3; ++j) EXPECT_NEAR(out[scan * 3 + j], kCelsiusOf[scan][j] * 10, 1) << scan << "," << j;
}

TEST(ConvertThermocouple, AveragesScansIntoRows) {
  RawScans raw(2, 5);
  for (DWORD scan = 0; scan < 5; ++scan) raw.Set(scan, 0, ColdJunctionReading(0.0));
  raw.Set(0, 1, Count(4.0, 50.0));  // row 0: mean 5 mV
  raw.Set(1, 1, Count(6.0, 50.0));
  raw.Set(2, 1, Count(10.0, 50.0));  // row 1: mean 11 mV
  raw.Set(3, 1, Count(12.0, 50.0));
  raw.Set(4, 1, Count(40.0, 50.0));  // a scan short of a row: not converted
  std::vector<SHORT> out(3, 7);
  ASSERT_EQ(Convert(raw, 5, 0, 1, 28, out, TRUE, 2), 0);
  double celsius = 0.0;
  ASSERT_TRUE(ReferenceFunctionOf(K).Temperature(5.0, celsius));
  EXPECT_NEAR(out[0], celsius * 10, 1);
  ASSERT_TRUE(ReferenceFunctionOf(K).Temperature(11.0, celsius));
  EXPECT_NEAR(out[1], celsius * 10, 1);
  EXPECT_EQ(out[2], 7);
}

TEST(ConvertThermocouple, UnipolarReadingsStartAtMinusFullScale) {
  RawScans raw(2, 1);
  raw.Set(0, 0, ColdJunctionReading(0.0));
  raw.Set(0, 1, Count(4.096, 50.0) - 32767);  // 4.096 mV above the bottom of 0 .. 100 mV
  std::vector<SHORT> out(1);
  ASSERT_EQ(Convert(raw, 1, 0, 1, 28, out, FALSE), 0);
  EXPECT_NEAR(out[0], 1000, 1);
}

TEST(ConvertThermocouple, ColdJunctionChannelsGiveTheirOwnTemperature) {
  RawScans raw(3, 1);
  raw.Set(0, 0, 1);  // the group's own cold-junction reading is not used
  raw.Set(0, 1, 0);
  raw.Set(0, 2, ColdJunctionReading(23.4));
  std::vector<SHORT> out(2);
  ASSERT_EQ(Convert(raw, 1, 0, 2, 36, out), 0);
  EXPECT_EQ(out[0], -500);
  EXPECT_EQ(out[1], 234);
}

TEST(ConvertThermocouple, ReadingsOutsideTheRangeAnswer39AndTheRestIsConverted) {
  struct Case {
    LONG code;
    int count;
  };
  constexpr Case kCases[] = {
      {12, 32000},   // type E at 97.7 mV, above 1000 degC
      {9, -32000},   // type J at -48.8 mV, below -210 degC
      {17, -1000},   // type B below 250 degC
      {28, 32767},   // at the converter's limit
      {28, -32768},  // at the converter's limit
  };
  for (const Case& c : kCases) {
    RawScans raw(3, 1);
    raw.Set(0, 0, ColdJunctionReading(25.0));
    raw.Set(0, 1, c.count);
    raw.Set(0, 2, 0);  // the junction's own temperature
    std::vector<SHORT> out(2);
    EXPECT_EQ(Convert(raw, 1, 0, 2, c.code, out), VORQ_ERROR_CONVERSION) << "code " << c.code;
    EXPECT_EQ(out[0], VORQ_TEMPERATURE_INVALID) << "code " << c.code;
    if (c.code != 17) {  // type B has no answer at 25 degC
      EXPECT_EQ(out[1], 250) << "code " << c.code;
    }
  }
}

TEST(ConvertThermocouple, RefusesUnusableArguments) {
  RawScans raw(4, 2);
  std::vector<SHORT> out(6);
  struct Case {
    const char* what;
    DWORD junction, count;
    LONG code;
    bool noReadings, noOut;
    DWORD outSize;
  };
  const Case kCases[] = {
      {"code of no card", 0, 1, 8, false, false, 6},
      {"code after the last", 0, 1, 37, false, false, 6},
      {"the model's own range value", 0, 1, 195, false, false, 6},
      {"cold junction without thermocouple", 0, 1, -1, false, false, 6},
      {"group beyond the scan", 1, 3, 28, false, false, 6},
      {"junction beyond the scan", 4, 1, 28, false, false, 6},
      {"output too small", 0, 3, 28, false, false, 5},
      {"no readings", 0, 1, 28, true, false, 6},
      {"no output", 0, 1, 28, false, true, 6},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(vyxConvertThermocouple(4, c.junction, c.count, c.code, TRUE, 1, c.noReadings ? nullptr : raw.data(), 2,
                                     c.noOut ? nullptr : out.data(), c.outSize),
              VORQ_ERROR_BAD_PARAMETER)
        << c.what;
  }
  // Nothing to convert is not a failure, whatever the buffers.
  EXPECT_EQ(vyxConvertThermocouple(4, 0, 0, 28, TRUE, 1, nullptr, 2, nullptr, 0), 0);
  EXPECT_EQ(vyxConvertThermocouple(4, 0, 1, 28, TRUE, 3, nullptr, 2, nullptr, 0), 0);
}

}  // namespace
}  // namespace vorq::conversions
