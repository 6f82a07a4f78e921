// The default machine's Tremolux unit through the library: opened by its
// AliasName on LPT2, its link test and self-test numbers, its memories, and
// the requests its family does not serve.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "sim/machine.h"
#include "sim/tremolux.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

class TremoluxRouteTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    handle_ = open("Tremolux1");
    ASSERT_NE(handle_, VYX_INVALID_HANDLE) << "error " << lastError();
  }
  sim::Tremolux& unit() { return dynamic_cast<sim::Tremolux&>(*sim::runningMachine()->unitOn(1)); }
  long handle_ = VYX_INVALID_HANDLE;
};

TEST_F(TremoluxRouteTest, OpensOnTheSecondPortInEcpAndRunsTheLinkTest) {
  EXPECT_EQ(unit().link(), sim::UnitLinkMode::Ecp);
  const std::uint64_t before = unit().mailboxBytesReceived();
  DWORD available = 0;
  DWORD result = 99;
  ASSERT_EQ(vyxTest(handle_, 0, 3, &available, &result), VYX_ERROR_NONE);
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(result, 0u) << "no run of the link test failed";
  EXPECT_GT(unit().mailboxBytesReceived(), before) << "the test wrote the FIFO port through the mailbox";
  EXPECT_EQ(vyxTest(handle_, 13, 1, &available, &result), 114);
}

TEST_F(TremoluxRouteTest, RequestsTheFamilyDoesNotServeAnswerItsNumber) {
  DWORD value = 0;
  EXPECT_EQ(vyxReadIO(handle_, 12, 0, 1, 1, &value), 67);
  EXPECT_EQ(vyxWriteOutput(handle_, 0, 1, 0x1234), 67);
  EXPECT_EQ(vyxGetInfo(handle_, 1, 68, &value), 67);
}

}  // namespace
}  // namespace vorq::api::testing
