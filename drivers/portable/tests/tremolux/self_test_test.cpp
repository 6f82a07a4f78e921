// VYX_TEST's firmware queries against the firmware the simulated unit was
// built with, and the link test's reset of the shadows.
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

struct FirmwareCase {
  std::uint32_t cardType;
  std::uint16_t field, major, minor, build;
  std::uint32_t test9, test10;
};

sim::TremoluxConfig configOf(const FirmwareCase& c) {
  sim::TremoluxConfig config;
  config.firmwareField = c.field;
  config.firmwareMajor = c.major;
  config.firmwareMinor = c.minor;
  config.firmwareBuild = c.build;
  return config;
}

class FirmwareQueryTest : public UnitTest, public ::testing::WithParamInterface<FirmwareCase> {
 protected:
  FirmwareQueryTest() : UnitTest(configOf(GetParam())) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    engineOf(unit_).mainCardType = GetParam().cardType;
  }
  Record test(std::uint32_t number) { return run(common::Command::VYX_TEST, Record::with({{VyxTest::test, number}})); }
};

TEST_P(FirmwareQueryTest, AnswersFromTheUnitsFirmwareWords) {
  const Record nine = test(9);
  EXPECT_EQ(nine.errorCode(), 0u);
  EXPECT_EQ(nine[VyxTest::ran], 1u);
  EXPECT_EQ(nine[VyxTest::result], GetParam().test9);
  const Record ten = test(10);
  EXPECT_EQ(ten[VyxTest::ran], 1u);
  EXPECT_EQ(ten[VyxTest::result], GetParam().test10);
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, FirmwareQueryTest,
    ::testing::Values(FirmwareCase{15, 512, 9, 9, 9, 0, 0},   // field at the limit
                      FirmwareCase{15, 513, 2, 3, 1, 1, 0},   // 2.3.1 below 2.3.2
                      FirmwareCase{15, 513, 2, 3, 2, 1, 1},   // 2.3.2
                      FirmwareCase{26, 600, 2, 6, 0, 1, 0},   // 2.6.0 below 2.6.1
                      FirmwareCase{26, 600, 2, 6, 1, 1, 1},   // 2.6.1
                      FirmwareCase{12, 100, 1, 0, 0, 1, 1}));  // a /512: always 1

class LinkTestTest : public UnitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(attach()) << logText(); }
};

TEST_F(LinkTestTest, ResetEmptiesTheShadowsEvenWhenTheEchoFails) {
  dspWriteDM(unit_, 0x3800, 0x1234);
  ASSERT_NE(dspState(unit_).dmShadow[0x3800], 0u);
  EXPECT_EQ(testcomm(unit_, true), 0);
  EXPECT_EQ(dspState(unit_).dmShadow[0x3800], 0u);

  dspWriteDM(unit_, 0x3800, 0x1234);
  sim_.setFault(sim::TremoluxFault::LostHandshake, true);
  EXPECT_NE(testcomm(unit_, true), 0);
  EXPECT_EQ(dspState(unit_).dmShadow[0x3800], 0u);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
