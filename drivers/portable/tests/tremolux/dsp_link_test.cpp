// The signal-processor link against the simulated unit's monitor: what a
// checked write sends, what the shadows spare, how corrupted replies are
// retried and become the sticky failure, reads, and the label table.
#include <algorithm>
#include <thread>
#include <vector>

#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

// Exercises DM and PM transfers over the simulated unit's mailbox and judges them from three
// sides: the bytes the mailbox received, the simulated memories, and the driver's own state and
// log. The byte total only grows, so a test samples it first and checks differences. Reads and
// writes share that one mailbox, which is why retries, an unplugged unit and two competing threads
// are tried here. The assembler calls sit on top: a pass is begun at an address, then words and
// labels follow in program order.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class DspLinkTest : public UnitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(attach()) << logText(); }
  std::uint64_t sent() const { return sim_.mailboxBytesReceived(); }
};

TEST_F(DspLinkTest, DmWriteSendsItsFourBytesOnceUntilForced) {
  std::uint64_t before = sent();
  dspWriteDM(unit_, 0x3800, 0x1234);
  EXPECT_EQ(sent() - before, 4u);
  // The address goes first and then the data, each high byte first: 0x3800 gives 38 00 and 0x1234
  // gives 12 34.
  EXPECT_EQ(sim_.lastMailboxRequest(), (std::vector<std::uint8_t>{0x38, 0x00, 0x12, 0x34}));
  EXPECT_EQ(sim_.dataMemory(0x3800), 0x1234);
  EXPECT_EQ(dspState(unit_).dspCommFailure, 0u);
  // A shadow entry is the 16-bit value with bit 31 set on top: 0x80000000 | 0x1234.
  EXPECT_EQ(dspState(unit_).dmShadow[0x3800], 0x80001234u);

  before = sent();
  dspWriteDM(unit_, 0x3800, 0x1234);
  EXPECT_EQ(sent(), before) << "an unforced write of the shadowed value sends nothing";
  dspWriteDM(unit_, 0x3800, 0x1234, true);
  EXPECT_EQ(sent() - before, 4u);
  dspWriteDM(unit_, 0x3800, 0x4321);
  // The baseline is not sampled again, so 8 is the forced write's four bytes plus four for the
  // changed value.
  EXPECT_EQ(sent() - before, 8u);
  EXPECT_EQ(dspReadDM(unit_, 0x3800), 0x4321);
}

TEST_F(DspLinkTest, PmShadowCoversTheLowKilowordOnly) {
  const std::uint64_t before = sent();
  dspWritePM(unit_, 0x03FF, 0xABCDEF);
  dspWritePM(unit_, 0x03FF, 0xABCDEF);
  EXPECT_EQ(sent() - before, 5u);
  // The leading 0x43 is the address's high byte 0x03 with 0x40 added; the low byte 0xFF and the
  // 24-bit word, high byte first, follow.
  EXPECT_EQ(sim_.lastMailboxRequest(), (std::vector<std::uint8_t>{0x43, 0xFF, 0xAB, 0xCD, 0xEF}));
  dspWritePM(unit_, 0x0400, 0x123456);
  dspWritePM(unit_, 0x0400, 0x123456);
  // 0x0400 is the first address past the 1,024 shadowed words, so both identical writes go out: 5
  // + 2 * 5 = 15.
  EXPECT_EQ(sent() - before, 15u) << "PM 0x400 and above is always transferred";
  EXPECT_EQ(dspReadPM(unit_, 0x03FF), 0xABCDEFu);
  EXPECT_EQ(dspReadPM(unit_, 0x0400), 0x123456u);
  EXPECT_EQ(sim_.programMemory(0x0400), 0x123456u);
}

struct CorruptionCase {
  unsigned corrupted;
  bool fails;
};

class DspLinkRetryTest : public DspLinkTest, public ::testing::WithParamInterface<CorruptionCase> {};

// Each corrupted reply costs one flush round (five 0xFF, one read) and one
// error line; the fifth one leaves the sticky failure.
TEST_P(DspLinkRetryTest, CorruptedRepliesAreFlushedAndRetried) {
  const CorruptionCase c = GetParam();
  logText();
  sim_.corruptMailboxChecksums(c.corrupted);
  const std::uint64_t before = sent();
  dspWriteDM(unit_, 0x3800, 0x1234);
  // A write that recovers needs one attempt more than there are bad replies, but a fifth bad reply
  // is not followed by a sixth attempt.
  const unsigned attempts = c.fails ? 5 : c.corrupted + 1;
  // One bad reply costs 2 * 4 + 1 * 5 = 13 bytes, four cost 40 and five cost 45, as the last
  // failure is flushed too.
  EXPECT_EQ(sent() - before, attempts * 4 + c.corrupted * 5);
  const std::string log = logText();
  // The checksum is the sum of the four request bytes: 0x38 + 0x00 + 0x12 + 0x34 = 0x7E.
  EXPECT_EQ(count(log, "dspWriteDM: ERROR...invalid checksum, addr 0x3800, mem 0x1234, ckSum 0x7e"), c.corrupted)
      << log;
  EXPECT_EQ(count(log, "dspFlush: error"), 0u) << log;
  EXPECT_EQ(count(log, "dspWriteDM: ERROR...retries exceeded"), c.fails ? 1u : 0u) << log;
  EXPECT_EQ(dspState(unit_).dspCommFailure, c.fails ? 1u : 0u);
  EXPECT_EQ(takeDspCommFailure(unit_), c.fails);
  EXPECT_EQ(dspState(unit_).dspCommFailure, 0u) << "taking the failure clears it";
  // Only the replies were corrupted, so the value is in data memory even when the write was
  // reported as failed.
  EXPECT_EQ(dspReadDM(unit_, 0x3800), 0x1234);
}

// Four is the highest count that still recovers and five the lowest that fails, so the pair pins
// the retry limit.
INSTANTIATE_TEST_SUITE_P(Replies, DspLinkRetryTest,
                         ::testing::Values(CorruptionCase{1, false}, CorruptionCase{4, false},
                                           CorruptionCase{5, true}));

TEST_F(DspLinkTest, OfflineRequestsReturnAtOnce) {
  // Leaves a nonzero value in memory and shadow, so that the 0 read back later can come from
  // neither.
  dspWriteDM(unit_, 0x3800, 0x1111);
  sim_.setFault(sim::TremoluxFault::Unplugged, true);
  common::vyxProtocol(unit_.link, common::protocol::kNone);
  const std::uint64_t before = sent();
  logText();
  EXPECT_EQ(dspReadDM(unit_, 0x3800), 0);
  EXPECT_EQ(dspReadPM(unit_, 0x0002), 0u);
  // The value differs from the shadowed 0x1111, so the shadow cannot spare this write and the
  // failure has to be recorded.
  dspWriteDM(unit_, 0x3800, 0x2222);
  EXPECT_EQ(sent(), before);
  EXPECT_EQ(dspState(unit_).dspCommFailure, 1u) << "a write that could not be made is a failure";
  EXPECT_EQ(count(logText(), "ERROR"), 0u);
}

// The dispatcher and the event task both make requests: each request keeps
// the mailbox to itself, so neither garbles the other's bytes.
TEST_F(DspLinkTest, RequestsOfTwoThreadsDoNotInterleave) {
  constexpr int kRounds = 3000;
  const std::uint32_t firmwareWord = sim_.programMemory(2);
  // Each counter is changed by one thread only, and this one is read after join(), so plain
  // integers are enough.
  int badReads = 0;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) badReads += dspReadPM(unit_, 2) != firmwareWord ? 1 : 0;
  });
  int badWrites = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto value = static_cast<std::uint16_t>(0x1000 + i);
    // The values run from 0x1000 to 0x1BB7 without repeating, so a reply left over from an earlier
    // round would show as a mismatch.
    dspWriteDM(unit_, 0x3800, value, true);
    badWrites += dspReadDM(unit_, 0x3800) != value ? 1 : 0;
  }
  other.join();
  EXPECT_EQ(badReads, 0);
  EXPECT_EQ(badWrites, 0);
  EXPECT_EQ(dspState(unit_).dspCommFailure, 0u);
}

TEST_F(DspLinkTest, TwoPassAssemblyResolvesLabels) {
  logText();
  const std::vector<std::uint32_t> words = {0x111111, 0x222222, 0x333333};
  auto emit = [&](std::uint8_t pass) {
    dspBeginPass(unit_, 0x0500, pass);
    dspEmitWord(unit_, words[0]);
    dspSetAddr(unit_, 7);
    dspEmitWord(unit_, words[1]);
    dspSetAddr(unit_, 7);  // a second definition: lookups see the first
    // The label's address sits from bit 4 upwards in the word: 0x0501 << 4 is 0x5010, giving
    // 0x145010.
    dspEmitWord(unit_, 0x140000 | std::uint32_t{dspGetAddr(unit_, 7)} << 4);
  };
  const std::uint64_t before = sent();
  emit(0);
  EXPECT_EQ(sent(), before) << "the first pass sends nothing";
  // Both definitions of label 7 take an entry; a repeated label is not merged with the first.
  EXPECT_EQ(dspState(unit_).labelCount, 2u);
  emit(1);
  EXPECT_EQ(sim_.programMemory(0x0500), words[0]);
  EXPECT_EQ(sim_.programMemory(0x0501), words[1]);
  EXPECT_EQ(sim_.programMemory(0x0502), 0x140000u | 0x501u << 4);
  EXPECT_EQ(dspGetAddr(unit_, 9), dsp::kUnknownLabel);
  const std::string log = logText();
  EXPECT_NE(log.find("dspGetAddr::inv label:label=0x0009, index=2"), std::string::npos) << log;
  // In the second pass the later definition, at 0x0502, is compared with the first entry for label
  // 7, which holds 0x0501.
  EXPECT_NE(log.find("dspSetAddr::diff addr:label=0x0007, addr(pass 0)=0x0501, addr(pass 1)=0x0502"),
            std::string::npos)
      << log;
}

TEST_F(DspLinkTest, FullLabelTableRefusesTheNextDefinition) {
  dspBeginPass(unit_, 0x0400, 0);
  for (std::uint32_t label = 0; label < dsp::kMaxLabels; ++label) {
    ASSERT_TRUE(dspSetAddr(unit_, label));
    // One word for each label moves the address on, so label n stands at 0x0400 + n and label 255
    // at 0x04FF.
    dspEmitWord(unit_, 0);
  }
  logText();
  EXPECT_FALSE(dspSetAddr(unit_, 0x1234));
  EXPECT_TRUE(dspState(unit_).labelOverflow);
  EXPECT_EQ(dspState(unit_).labelCount, dsp::kMaxLabels);
  EXPECT_NE(logText().find("dspSetAddr::table full:label=0x1234, count=256"), std::string::npos);
  // Beginning pass 1 keeps the table that pass 0 filled, which is what makes the lookup below
  // possible.
  dspBeginPass(unit_, 0x0400, 1);
  EXPECT_EQ(dspGetAddr(unit_, 255), 0x04FF);
  dspBeginPass(unit_, 0x0400, 0);
  EXPECT_FALSE(dspState(unit_).labelOverflow) << "a new first pass starts an empty table";
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
