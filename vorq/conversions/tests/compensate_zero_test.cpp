// vyxCompensateZero: the shorted input's reading comes off the others.
#include <gtest/gtest.h>

#include "raw_scans.h"
#include "vorq/conversions.h"

namespace vorq::conversions {
namespace {

using testing::RawScans;

TEST(CompensateZero, SubtractsWithinTheSixteenBitRange) {
  struct Case {
    int reading, zero, expected;
  };
  constexpr Case kCases[] = {
      {1000, 12, 988}, {-5, 3, -8}, {7, -4, 11}, {32760, -10, 32767}, {-32760, 10, -32768},
  };
  for (const Case& c : kCases) {
    RawScans raw(2, 1);
    raw.Set(0, 0, c.zero);
    raw.Set(0, 1, c.reading);
    ASSERT_EQ(vyxCompensateZero(2, 0, 1, 1, raw.data(), 1), 0);
    EXPECT_EQ(raw.Signed(0, 1), c.expected) << c.reading << " - " << c.zero;
    EXPECT_EQ(raw.Signed(0, 0), c.zero);
  }
}

TEST(CompensateZero, TouchesOnlyTheNamedReadingsOfEveryScan) {
  RawScans raw(6, 2);
  for (DWORD scan = 0; scan < 2; ++scan) {
    raw.Set(scan, 0, 5 + static_cast<int>(scan));  // shorted input
    for (DWORD p = 1; p < 6; ++p) raw.Set(scan, p, 100 * static_cast<int>(p));
  }
  ASSERT_EQ(vyxCompensateZero(6, 0, 2, 3, raw.data(), 2), 0);
  for (DWORD scan = 0; scan < 2; ++scan) {
    const int zero = 5 + static_cast<int>(scan);
    EXPECT_EQ(raw.Signed(scan, 0), zero);
    EXPECT_EQ(raw.Signed(scan, 1), 100);
    for (DWORD p = 2; p < 5; ++p) EXPECT_EQ(raw.Signed(scan, p), 100 * static_cast<int>(p) - zero);
    EXPECT_EQ(raw.Signed(scan, 5), 500);
  }
}

TEST(CompensateZero, ShortedInputAmongTheCorrectedIsReadFirst) {
  RawScans raw(3, 1);
  raw.Set(0, 0, 10);
  raw.Set(0, 1, 30);
  raw.Set(0, 2, 70);
  ASSERT_EQ(vyxCompensateZero(3, 0, 0, 3, raw.data(), 1), 0);
  EXPECT_EQ(raw.Signed(0, 0), 0);
  EXPECT_EQ(raw.Signed(0, 1), 20);
  EXPECT_EQ(raw.Signed(0, 2), 60);
}

TEST(CompensateZero, RefusesPositionsOutsideTheScan) {
  RawScans raw(4, 1);
  EXPECT_EQ(vyxCompensateZero(4, 4, 0, 1, raw.data(), 1), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxCompensateZero(4, 0, 2, 3, raw.data(), 1), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxCompensateZero(4, 0, 0xFFFFFFFF, 2, raw.data(), 1), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxCompensateZero(4, 0, 1, 1, nullptr, 1), VORQ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(vyxCompensateZero(4, 0, 1, 0, nullptr, 1), 0);
}

}  // namespace
}  // namespace vorq::conversions
