// The /516 family's own step of the bring-up: its registers, the three
// serial-line words from the main image's calibration bytes and the
// front-end bytes, as the simulated unit saw them written.
#include "unit_fixture.h"

#include <algorithm>
#include <string>

namespace drivers::portable::tremolux::testing {
namespace {

struct BringUpCase {
  const char* name;
  sim::TremoluxModel model;
  std::uint32_t identification;  // 0: the model's own
  std::uint8_t frontEnd;         // register 28 after its reset; 0: the step does not run
};

sim::TremoluxConfig configOf(const BringUpCase& c) {
  sim::TremoluxConfig config;
  config.model = c.model;
  config.identification = c.identification;
  // Bytes 58, 59, 60 of the main image; 59 is taken as signed (-16).
  config.serialLineBytes[0] = 0x12;
  config.serialLineBytes[1] = 0xF0;
  config.serialLineBytes[2] = 0x56;
  return config;
}

class BringUp516Test : public UnitTest, public ::testing::WithParamInterface<BringUpCase> {
 protected:
  BringUp516Test() : UnitTest(configOf(GetParam())) {}
  void SetUp() override {
    ASSERT_TRUE(attach()) << logText();
    ASSERT_TRUE(initializeAdc(unit_)) << logText();
  }
  // The main unit's serial packets on line set 0.
  std::vector<std::vector<std::uint8_t>> serialWords() {
    std::vector<std::vector<std::uint8_t>> words;
    for (const sim::TremoluxSerialPacket& packet : sim_.optionSerialPackets())
      if (packet.lineSet == 0) words.push_back(packet.bytes);
    return words;
  }
};

TEST_P(BringUp516Test, WritesTheFamilysRegistersAndSerialWords) {
  const std::string log = logText();
  const std::size_t fifoReset = log.find("adcFifoReset - complete");
  const std::size_t done = log.find("516 series specific - done");
  const std::size_t halfFull = log.find("armInitFifoHalfFull - complete");
  ASSERT_NE(fifoReset, std::string::npos) << log;
  ASSERT_NE(halfFull, std::string::npos) << log;
  if (GetParam().frontEnd == 0) {
    EXPECT_EQ(done, std::string::npos) << log;
    EXPECT_TRUE(sim_.registerWrites(28).empty());
    EXPECT_TRUE(sim_.registerWrites(29).empty());
    return;
  }
  EXPECT_TRUE(fifoReset < done && done < halfFull) << log;
  EXPECT_EQ(sim_.registerWrites(28), (std::vector<std::uint8_t>{0x80, GetParam().frontEnd}));
  EXPECT_EQ(engineOf(unit_).frontEndSetting, GetParam().frontEnd);
  EXPECT_EQ(engineOf(unit_).externalClockSetting, 1u);
  EXPECT_EQ(sim_.registerWrites(14), (std::vector<std::uint8_t>{4}));
  EXPECT_EQ(sim_.registerWrites(15), (std::vector<std::uint8_t>{0}));
  for (unsigned index : {12u, 18u}) {
    const std::vector<std::uint8_t> writes = sim_.registerWrites(index);
    ASSERT_FALSE(writes.empty()) << "register " << index;
    EXPECT_EQ(writes.front(), 0) << "register " << index;
  }
  // 384 - 16, 640 + 0x12, 896 + 0x56, high byte first.
  EXPECT_EQ(serialWords(), (std::vector<std::vector<std::uint8_t>>{{0x01, 0x70}, {0x02, 0x92}, {0x03, 0xD6}}));
  EXPECT_EQ(sim_.registerWrites(29), (std::vector<std::uint8_t>{0x21}));
  EXPECT_EQ(sim_.registerWrites(30), (std::vector<std::uint8_t>{0x43}));
  EXPECT_EQ(sim_.registerWrites(31), (std::vector<std::uint8_t>{0x65}));
}

INSTANTIATE_TEST_SUITE_P(Families, BringUp516Test,
                         ::testing::Values(BringUpCase{"Type15", sim::TremoluxModel::T516, 0, 24},
                                           BringUpCase{"Type17", sim::TremoluxModel::T516, 8681, 8},
                                           BringUpCase{"Type26", sim::TremoluxModel::T516E, 0, 24},
                                           BringUpCase{"Type512", sim::TremoluxModel::T512, 0, 0}),
                         [](const ::testing::TestParamInfo<BringUpCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing
