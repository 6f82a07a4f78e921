#include "drivers/common/engine/acq_status.h"

#include <gtest/gtest.h>

namespace drivers::common {
namespace {

using namespace acqbit;

TEST(AcqStatusBlock, ActiveFollowsArmedOrDataPresent) {
  struct Case {
    std::uint32_t before;
    bool set;
    std::uint32_t bits;
    std::uint32_t after;
  };
  const Case cases[] = {
      {0, true, kAcqArmed, kAcqArmed | kAcqActive},
      {kAcqArmed | kAcqDataPresent | kAcqActive, false, kAcqArmed, kAcqDataPresent | kAcqActive},
      {kAcqDataPresent | kAcqActive, false, kAcqDataPresent, 0},
      {0, true, kTransferActive, kTransferActive},
      {kAcqActive, true, kAcqTriggered, kAcqTriggered},  // Active alone does not stand
  };
  for (const Case& c : cases) {
    std::uint32_t word = c.before;
    adcStatusSetBits(word, c.set, c.bits);
    EXPECT_EQ(word, c.after) << std::hex << c.before << " " << c.bits;
  }
}

TEST(AcqStatusBlock, AnErrorIsFetchedOnce) {
  AcqStatusBlock block{};
  ASSERT_TRUE(adcStatusInit(block, OsForm::Kernel));
  adcStatusPublish(block, {kAcqArmed | kAcqActive, 21, 3, 4, 5, 6});
  EXPECT_EQ(adcStatusFetch(block, false)[kStatusError], 21u);
  const StatusWords first = adcStatusFetch(block, true);
  EXPECT_EQ(first, (StatusWords{kAcqArmed | kAcqActive, 21, 3, 4, 5, 6}));
  const StatusWords second = adcStatusFetch(block, true);
  EXPECT_EQ(second[kStatusError], 0u);
  EXPECT_EQ(second[2], 3u);
  EXPECT_TRUE(adcStatusTestShared(block, kAcqArmed | kTransferActive));
  EXPECT_FALSE(adcStatusTestShared(block, kTransferActive));
}

TEST(AcqStatusBlock, InitClearsTheWordsButKeepsTheReadPosition) {
  AcqStatusBlock block{};
  adcStatusInit(block, OsForm::Kernel);
  adcStatusSetUserPos(block, {100, 2});
  adcStatusPublish(block, {1, 2, 3, 4, 5, 6});
  adcStatusInit(block, OsForm::Kernel);
  EXPECT_EQ(adcStatusFetch(block, false), StatusWords{});
  EXPECT_EQ(adcStatusGetUserPos(block), (UserPosition{100, 2}));
}

}  // namespace
}  // namespace drivers::common
