// VYX_TEST's firmware queries against the firmware the simulated unit was
// built with, and the link test's reset of the shadows.
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

// One row of the firmware query table. The field and version words go into the simulated unit's
// configuration before it is built, while cardType is put into the engine after attach. test9 and
// test10 are the result words expected from the two queries.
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
    // Set after attach and before the first query, so that the queries judge the row's card type
    // while the firmware words still come from the simulated unit.
    engineOf(unit_).mainCardType = GetParam().cardType;
  }
  Record test(std::uint32_t number) {
    return run(driver_contract::Command::VYX_TEST, Record::with({{VyxTest::test, number}}));
  }
};

// A result of 0 is an answer, not a failure: both queries must report that they ran in every row.
TEST_P(FirmwareQueryTest, AnswersFromTheUnitsFirmwareWords) {
  const Record nine = test(9);
  EXPECT_EQ(nine.errorCode(), 0u);
  EXPECT_EQ(nine[VyxTest::ran], 1u);
  EXPECT_EQ(nine[VyxTest::result], GetParam().test9);
  const Record ten = test(10);
  EXPECT_EQ(ten[VyxTest::ran], 1u);
  EXPECT_EQ(ten[VyxTest::result], GetParam().test10);
}

// The first row shows that a high version does not make up for the field: 9.9.9 with field 512
// answers 0 twice, while 2.3.1 with field 513 already answers 1 to test 9.
INSTANTIATE_TEST_SUITE_P(
    Firmware, FirmwareQueryTest,
    ::testing::Values(FirmwareCase{15, 512, 9, 9, 9, 0, 0},   // field at the limit
                      FirmwareCase{15, 513, 2, 3, 1, 1, 0},   // 2.3.1 below 2.3.2
                      FirmwareCase{15, 513, 2, 3, 2, 1, 1},   // 2.3.2
                      FirmwareCase{26, 600, 2, 6, 0, 1, 0},   // 2.6.0 below 2.6.1
                      FirmwareCase{26, 600, 2, 6, 1, 1, 1},   // 2.6.1
                      FirmwareCase{12, 100, 1, 0, 0, 1, 1}));  // a /512: always 1

// Tests 11 and 12: a type-25 module in an expansion bank asks for a /516
// main unit (11) whose firmware is 2.6 or later (12).
struct Type25Case {
  const char* name;
  std::uint32_t mainCardType;
  std::uint16_t major, minor;
  unsigned type25Bank;  // 0: none fitted; a bridge module sits in bank 1 either way
  // ran12 is apart from test12 because test 12 can be left unrun: where test 11 answers 0, both
  // words of test 12 are expected to be 0.
  std::uint32_t test11, ran12, test12;
};

// Field and build keep the configuration's defaults, so the rows differ in firmware by major and
// minor alone.
sim::TremoluxConfig firmwareOf(const Type25Case& c) {
  sim::TremoluxConfig config;
  config.firmwareMajor = c.major;
  config.firmwareMinor = c.minor;
  return config;
}

class Type25QueryTest : public UnitTest, public ::testing::WithParamInterface<Type25Case> {
 protected:
  Type25QueryTest() : UnitTest(firmwareOf(GetParam())) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    engineOf(unit_).mainCardType = GetParam().mainCardType;
    fit(1, 14);
    if (GetParam().type25Bank != 0) fit(GetParam().type25Bank, 25);
  }
  // Plants a module by editing the bank's first stored image: the identification goes into bytes 1
  // to 3, low byte first. Reading the type back proves the edit took; if it did not, the fatal
  // failure in SetUp keeps the test body from running.
  void fit(unsigned bank, std::uint8_t type) {
    Image& image = imageStore(unit_).images[bank][0];
    const std::uint32_t identification = identificationOfCardType(type);
    image[1] = static_cast<std::uint8_t>(identification);
    image[2] = static_cast<std::uint8_t>(identification >> 8);
    image[3] = static_cast<std::uint8_t>(identification >> 16);
    ASSERT_EQ(cardType(unit_, bank, false), type);
  }
  Record test(std::uint32_t number) {
    return run(driver_contract::Command::VYX_TEST, Record::with({{VyxTest::test, number}}));
  }
};

TEST_P(Type25QueryTest, AnswersFromTheModulesAndTheFirmware) {
  const Record eleven = test(11);
  EXPECT_EQ(eleven.errorCode(), 0u);
  EXPECT_EQ(eleven[VyxTest::ran], 1u);
  EXPECT_EQ(eleven[VyxTest::result], GetParam().test11);
  const Record twelve = test(12);
  EXPECT_EQ(twelve.errorCode(), 0u);
  EXPECT_EQ(twelve[VyxTest::ran], GetParam().ran12);
  EXPECT_EQ(twelve[VyxTest::result], GetParam().test12);
}

// Major is compared before minor: 1.9 answers 0 to test 12 although 9 is above 6, and 3.0 answers
// 1 although 0 is below it. Without a type-25 module even 2.5 answers 1.
INSTANTIATE_TEST_SUITE_P(
    Modules, Type25QueryTest,
    ::testing::Values(Type25Case{"NoType25On512", 12, 2, 6, 0, 1, 1, 1},
                      Type25Case{"NoType25On516", 15, 2, 5, 0, 1, 1, 1},
                      Type25Case{"Type25Behind512", 12, 2, 6, 3, 0, 0, 0},
                      Type25Case{"Type25Behind516At2_6", 15, 2, 6, 8, 1, 1, 1},
                      Type25Case{"Type25Behind516At2_5", 26, 2, 5, 2, 1, 1, 0},
                      Type25Case{"Type25Behind516At1_9", 15, 1, 9, 2, 1, 1, 0},
                      Type25Case{"Type25Behind516At3_0", 27, 3, 0, 2, 1, 1, 1}),
    [](const ::testing::TestParamInfo<Type25Case>& info) { return std::string(info.param.name); });

class LinkTestTest : public UnitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(attach()) << logText(); }
};

TEST_F(LinkTestTest, ResetEmptiesTheShadowsEvenWhenTheEchoFails) {
  dspWriteDM(unit_, 0x3800, 0x1234);
  ASSERT_NE(dspState(unit_).dmShadow[0x3800], 0u);
  EXPECT_EQ(testcomm(unit_, true), 0);
  EXPECT_EQ(dspState(unit_).dmShadow[0x3800], 0u);

  // The first reset emptied the shadow, so it is filled again; otherwise the last check would hold
  // without a reset. The fault comes only after this write, so it strikes the link test alone.
  dspWriteDM(unit_, 0x3800, 0x1234);
  sim_.setFault(sim::TremoluxFault::LostHandshake, true);
  EXPECT_NE(testcomm(unit_, true), 0);
  EXPECT_EQ(dspState(unit_).dmShadow[0x3800], 0u);
}

// ran and result go in as 7, so the zeros show that the refusal clears them rather than leaving
// the caller's words.
TEST_F(LinkTestTest, NumbersAboveTwelveAreRefused) {
  const Record record = run(driver_contract::Command::VYX_TEST,
                            Record::with({{VyxTest::test, 13}, {VyxTest::ran, 7}, {VyxTest::result, 7}}));
  EXPECT_EQ(record.errorCode(), 114u);
  EXPECT_EQ(record[VyxTest::ran], 0u);
  EXPECT_EQ(record[VyxTest::result], 0u);
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
