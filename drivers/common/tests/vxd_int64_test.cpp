// The 9x drivers' sign-magnitude 64-bit integer and the page count of a buffer.
#include <gtest/gtest.h>

#include "drivers/common/vxd/vxd_int64.h"

namespace {

using drivers::common::PagesSpanned;
using drivers::common::VxdInt64;

TEST(VxdInt64, SumsCrossZeroWithZeroAlwaysPositive) {
  const VxdInt64 minusFive = VxdInt64::FromSigned(-5);
  EXPECT_EQ(minusFive + 7u, VxdInt64::FromUnsigned(2));
  const VxdInt64 zero = minusFive + 5u;
  EXPECT_EQ(zero.magnitude(), 0u);
  EXPECT_TRUE(zero.positive());
  EXPECT_EQ((VxdInt64::FromUnsigned(3) - 10u).ToSigned32(), -7);
  EXPECT_EQ((VxdInt64::FromSigned(-3) - VxdInt64::FromSigned(-10)).ToSigned32(), 7);
  EXPECT_EQ((VxdInt64::FromSigned(-4) * -3).ToSigned32(), 12);
  EXPECT_EQ((VxdInt64::FromUnsigned(0) * -3).positive(), true);
  EXPECT_LT(VxdInt64::FromSigned(-1), VxdInt64::FromUnsigned(0));
  EXPECT_LT(VxdInt64::FromSigned(-9), VxdInt64::FromSigned(-2));
  EXPECT_GT(VxdInt64::FromParts(0, 1, true), 0xFFFFFFFFu);
}

TEST(VxdInt64, DivisionDropsTheRemainderAndByZeroGivesAllOnes) {
  const VxdInt64 big = VxdInt64::FromParts(3, 1u << 8, true);  // 2^40 + 3
  EXPECT_EQ((big / 1000u).magnitude(), 1'099'511'627u);
  EXPECT_EQ((big / 46'342u).magnitude(), ((std::uint64_t{1} << 40) + 3) / 46'342u);
  const VxdInt64 byZero = VxdInt64::FromSigned(-8) / 0u;
  EXPECT_EQ(byZero.low(), 0xFFFFFFFFu);
  EXPECT_EQ(byZero.high(), 0xFFFFFFFFu);
  EXPECT_FALSE(byZero.positive()) << "the sign stays";
  EXPECT_EQ((VxdInt64::FromSigned(-9) / -2).ToSigned32(), 4);
  EXPECT_EQ(VxdInt64::FromParts(0xFFFFFFFFu, 0, true).ToSigned32(), 0x7FFFFFFF) << "the top bit of the low word goes";
}

TEST(VxdInt64, PagesSpannedByABuffer) {
  EXPECT_EQ(PagesSpanned(4090, 10), 2u);
  EXPECT_EQ(PagesSpanned(4090, 6), 1u);
  EXPECT_EQ(PagesSpanned(0, 4096), 1u);
  EXPECT_EQ(PagesSpanned(0, 4097), 2u);
  EXPECT_EQ(PagesSpanned(100, 3 * 4096), 4u);
}

}  // namespace
