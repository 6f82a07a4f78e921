// The Tremolux unit behind the parallel port in every mode: it attaches with
// the shared link's identification, its monitor answers the mailbox requests
// with their checksums, the memories hold what was written and the version
// words it was built with, the FIFO returns what its port was given, and
// each failure knob shows as the link sees it.
#include <gtest/gtest.h>

#include <ostream>

#include "tremolux_fixture.h"

namespace sim::testing {
namespace {

// Attaches the fixture's simulated unit through the drivers' link and compares two views of it:
// what the link reads back and what the unit itself holds. The parameterized tests run once per
// entry of the mode table and attach in SetUp; the plain tests attach in their own bodies because
// they pick or change the mode. Reading the control register takes the event it reports, so the
// fault checks depend on their order.
struct ModeCase {
  std::uint32_t mode;
  UnitLinkMode link;
  const char* name;
};
// Three of the six protocols reach the unit as the same EPP link mode, so the unit's view cannot
// tell them apart; the protocol value the attach returns does.
const ModeCase kModes[] = {
    {dc::protocol::kNibble, UnitLinkMode::Nibble, "Nibble"}, {dc::protocol::kByte, UnitLinkMode::Byte, "Byte"},
    {dc::protocol::kEpp, UnitLinkMode::Epp, "Epp"},          {dc::protocol::kEppFast, UnitLinkMode::Epp, "EppFast"},
    {dc::protocol::kEcp, UnitLinkMode::Ecp, "Ecp"},          {dc::protocol::kEpp8, UnitLinkMode::Epp, "Epp8"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in ModeCase's namespace.
void PrintTo(const ModeCase& mode, std::ostream* out) { *out << mode.name; }

class TremoluxEveryMode : public TremoluxFixture, public ::testing::TestWithParam<ModeCase> {
 protected:
  // A failed assertion here keeps the test body from running, so the bodies use the link without
  // checking the attach again.
  void SetUp() override {
    ASSERT_EQ(dc::vyxProtocol(link_, GetParam().mode), GetParam().mode) << logText();
    EXPECT_EQ(unit_.link(), GetParam().link);
  }
};

TEST_P(TremoluxEveryMode, MailboxWritesAnswerTheirChecksumAndReadBack) {
  EXPECT_EQ(writeDm(0x3800, 0x1234), 0x7E);  // 0x38 + 0x00 + 0x12 + 0x34
  EXPECT_EQ(unit_.dataMemory(0x3800), 0x1234);
  EXPECT_EQ(readDm(0x3800), 0x1234);
  // The five bytes add up to 0x2BB; the answer carries the low byte, 0xBB.
  EXPECT_EQ(writePm(0x0410, 0xABCDEF), static_cast<std::uint8_t>(0x44 + 0x10 + 0xAB + 0xCD + 0xEF));
  EXPECT_EQ(readPm(0x0410), 0xABCDEFu);
  EXPECT_EQ(setPointer(0x2155), static_cast<std::uint8_t>(0xA1 + 0x55));
  EXPECT_EQ(request({0xFF}), 0xFF);  // flush
  EXPECT_FALSE(status() & kForHost);
}

TEST_P(TremoluxEveryMode, ChecksumFaultCorruptsTheNextAnswersOnly) {
  unit_.corruptMailboxChecksums(2);
  EXPECT_NE(writeDm(0x3800, 0x1234), 0x7E);
  EXPECT_NE(writeDm(0x3800, 0x1234), 0x7E);
  EXPECT_EQ(writeDm(0x3800, 0x1234), 0x7E);
  EXPECT_EQ(unit_.dataMemory(0x3800), 0x1234) << "a corrupted answer still stores the word";
}

TEST_P(TremoluxEveryMode, FifoPortWordsComeBackThroughTheFifoRead) {
  EXPECT_FALSE(status() & kNotEmpty);
  // A single set bit walks through all 16 positions, so a lost or swapped data bit would show;
  // words 16 to 19 repeat 1, 2, 4 and 8.
  for (unsigned i = 0; i < 20; ++i) writeDm(0x3100, static_cast<std::uint16_t>(1u << (i % 16)));
  EXPECT_TRUE(status() & kNotEmpty);
  const std::vector<std::uint16_t> words = readFifo(20);
  for (unsigned i = 0; i < 20; ++i) EXPECT_EQ(words[i], 1u << (i % 16)) << "word " << i;
  EXPECT_FALSE(status() & kNotEmpty);
}

INSTANTIATE_TEST_SUITE_P(Modes, TremoluxEveryMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

class TremoluxUnit : public TremoluxFixture, public ::testing::Test {};

TEST_F(TremoluxUnit, MonitorHoldsItsVersionWords) {
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEpp), dc::protocol::kEpp);
  const TremoluxConfig config;
  // The number sits in bits 4 to 17 of the 24-bit program word: the shift drops the low four bits
  // and the mask keeps the next 14.
  EXPECT_EQ((readPm(2) >> 4) & 0x3FFF, config.firmwareField);
  EXPECT_EQ((readPm(3) >> 4) & 0x3FFF, config.programOrigin);
  EXPECT_EQ(readDm(0x39D6), config.firmwareMajor);
  EXPECT_EQ(readDm(0x39D7), config.firmwareMinor);
  EXPECT_EQ(readDm(0x39D8), config.firmwareBuild);
}

// Each knob against what the link sees: a mode that attaches without it
// and what fails with it.
TEST_F(TremoluxUnit, FailureKnobsShowOnTheLink) {
  for (const auto fault : {TremoluxFault::Unplugged, TremoluxFault::LostHandshake, TremoluxFault::WrongIdentification}) {
    for (const std::uint32_t mode : {dc::protocol::kNibble, dc::protocol::kByte, dc::protocol::kEpp}) {
      // The same mode has to attach once the fault is cleared, which pins the failure on the
      // fault. The detach below lets the next mode start from an unattached link.
      unit_.setFault(fault, true);
      EXPECT_EQ(dc::vyxProtocol(link_, mode), 0u) << "fault " << int(fault) << " mode " << mode;
      unit_.setFault(fault, false);
      EXPECT_EQ(dc::vyxProtocol(link_, mode), mode) << "fault " << int(fault) << " mode " << mode;
      dc::vyxProtocol(link_, dc::protocol::kNone);
    }
  }
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kByte), dc::protocol::kByte);
  EXPECT_FALSE(status() & kOverflow);
  EXPECT_EQ(dc::linkReadRegister(link_, kControl), 0x80) << "interrupt id: idle since power-up";
  EXPECT_EQ(dc::linkReadRegister(link_, kControl), 0x00) << "reading took the event";
  unit_.setFault(TremoluxFault::FifoOverrun, true);
  // The status register shows the overflow as a lasting state, and reading it leaves the interrupt
  // id for the control register read that follows.
  EXPECT_TRUE(status() & kOverflow);
  EXPECT_EQ(dc::linkReadRegister(link_, kControl), 0x02) << "interrupt id: FIFO full";
  EXPECT_EQ(dc::linkReadRegister(link_, kControl), 0x00) << "once per overflow";
  unit_.setFault(TremoluxFault::FifoOverrun, false);
  EXPECT_FALSE(status() & kOverflow);
  unit_.setFault(TremoluxFault::Unplugged, true);
  dc::linkWriteRegister(link_, kMailbox, 0xFF);
  EXPECT_EQ(link_.online, 0u) << "an unplugged unit drops the link";
}

}  // namespace
}  // namespace sim::testing
