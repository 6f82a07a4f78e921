// The Pelmora/2000 unit as a network peer on loopback, spoken to in raw
// frames: replies carry the request's number and sub-command count, the
// registers are the same FPGA's, START_ACQ brings the connection back to
// the data port with numbered ACQ_DATA frames of little-endian samples, and
// STOP_ACQ ends the stream with intID 0x80. Failure knobs: wrong number,
// dropped connection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "network_peer_client.h"
#include "sim/pelmora2000.h"

namespace sim::testing {
namespace {

class Pelmora2000Network : public ::testing::Test {
 protected:
  Pelmora2000Network() : unit_(withClock()) {
    NetworkUnitConfig network;
    network.portPairIndex = host_.pair();
    started_ = unit_.startNetwork(network);
  }
  ~Pelmora2000Network() override { unit_.stopNetwork(); }
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(host_.connectCommand());
  }
  Pelmora2000Config withClock() {
    Pelmora2000Config config;
    config.clock = [this] { return now_.load(); };
    return config;
  }
  std::optional<Frame> transact(std::uint8_t command, const std::vector<Sub>& subs = {}) {
    return host_.transact(command, subs);
  }
  void writeWord(unsigned reg, std::uint16_t value) {
    ASSERT_TRUE(transact(kPassThrough, {regWrite(reg, static_cast<std::uint8_t>(value)),
                                        regWrite(reg, static_cast<std::uint8_t>(value >> 8))}));
  }
  void listenForData() { ASSERT_TRUE(host_.listenForData()); }
  void acceptData() {
    ASSERT_TRUE(host_.acceptData()) << "the unit did not connect back";
    data_ = host_.data();
  }

  NetworkPeerClient host_;  // held until the unit is gone
  std::atomic<std::int64_t> now_{1'000'000};
  Pelmora2000 unit_;
  bool started_ = false;
  int data_ = -1;
};

TEST_F(Pelmora2000Network, RepliesCarryTheRequestsNumberAndCountAndReachTheSameFpga) {
  const auto reply = transact(kPassThrough, {regWrite(93, 0x34), regWrite(93, 0x12), regRead(93), regRead(93)});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->type, 0x40);
  EXPECT_EQ(reply->number, 0u);
  ASSERT_EQ(reply->subs.size(), 4u);
  EXPECT_EQ(reply->subs[2][3], 0x34);
  EXPECT_EQ(reply->subs[3][3], 0x12);
  EXPECT_EQ(unit_.registerValue(93), 0x1234);
  const auto second = transact(kPassThrough, {regRead(122)});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->number, 1u);
}

// The unit is its user's alone, and a dual-stack socket of that user's is
// that user's too: its socket shows both ends as IPv4-mapped addresses.
TEST_F(Pelmora2000Network, ADualStackHostOfTheUnitsUserIsServed) {
  ASSERT_TRUE(host_.reconnectCommandDualStack());
  const auto reply = transact(kPassThrough, {regRead(93)});
  ASSERT_TRUE(reply) << "the unit hung up on its own user's dual-stack host";
  EXPECT_EQ(reply->number, 0u);
}

TEST_F(Pelmora2000Network, FifoRegistersTakeOneSampleAsTwoBytes) {
  unit_.setInputSignal(4, {.level = 0xCAFE});
  writeWord(0, 7);
  writeWord(0, 0);
  for (std::uint16_t word : {0, 4, 0, 6}) {  // channel 4, single-ended
    writeWord(1, word & 0xFF);
    writeWord(1, word >> 8);
  }
  writeWord(2, 999);
  writeWord(0, 0x31);
  now_ += 10'000;
  const auto reply = transact(kPassThrough, {regRead(124), regRead(126)});
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->subs[0][3], 0xFE);
  EXPECT_EQ(reply->subs[1][3], 0xCA);
}

TEST_F(Pelmora2000Network, StartAcqStreamsNumberedLittleEndianFramesUntilStop) {
  unit_.setInputSignal(0, {.level = 0x0102});
  unit_.setInputSignal(1, {.level = 0xA0B0});
  writeWord(0, 7);
  writeWord(0, 0);
  for (unsigned channel : {0u, 1u}) {
    for (std::uint16_t word : {0, channel == 1 ? 4 : 0, static_cast<int>(channel << 6), 5}) {
      writeWord(1, word & 0xFF);
      writeWord(1, word >> 8);
    }
  }
  writeWord(2, 999);
  writeWord(127, 0x80);
  writeWord(0, 0x31);
  listenForData();
  ASSERT_TRUE(transact(kStartAcq));
  acceptData();
  now_ += 10 * 10'000;  // 10 scans
  std::vector<std::uint16_t> samples;
  std::uint32_t expectedNumber = 0;
  while (samples.size() < 20) {
    const auto frame = receiveFrame(data_);
    ASSERT_TRUE(frame) << "after " << samples.size() << " samples";
    EXPECT_EQ(frame->number, expectedNumber++);
    ASSERT_EQ(frame->super[0], kAcqData);
    EXPECT_EQ(frame->super[6], 0) << "intID of a data frame";
    ASSERT_EQ(get16(&frame->super[4]), frame->data.size());
    for (std::uint16_t sample : frame->samples()) samples.push_back(sample);
  }
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], i % 2 ? 0xA0B0 : 0x0102) << i;

  ASSERT_TRUE(transact(kStopAcq));
  std::optional<Frame> last;
  while (auto frame = receiveFrame(data_)) last = frame;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->super[6], kStreamEndIntId);
  EXPECT_EQ(get16(&last->super[4]), 0u);
}

TEST_F(Pelmora2000Network, AnOverrunTravelsInTheFramesIntId) {
  writeWord(0, 7);
  writeWord(0, 0);
  for (std::uint16_t word : {0, 4, 0, 5}) {
    writeWord(1, word & 0xFF);
    writeWord(1, word >> 8);
  }
  writeWord(2, 9);  // 10 us
  writeWord(127, 0x80);
  writeWord(0, 0x31);
  listenForData();
  ASSERT_TRUE(transact(kStartAcq));
  acceptData();
  now_ += 10'000'000;  // a second: far more than the FIFO holds
  const auto frame = receiveFrame(data_);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->super[6] & 0x22, 0x22);
  EXPECT_EQ(get16(&frame->super[4]), 2 * kMaxStreamSamples);
}

TEST_F(Pelmora2000Network, FaultsAnswerWithTheWrongNumberOrHangUp) {
  unit_.network()->setFault(NetworkUnitFault::WrongNumber);
  (void)transact(kPassThrough, {regRead(93)});
  const auto wrong = transact(kPassThrough, {regRead(93)});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->number, 0u) << "request 1 answered as 0";
  unit_.network()->setFault(NetworkUnitFault::DropConnection);
  EXPECT_FALSE(transact(kPassThrough, {regRead(93)}));
}

}  // namespace
}  // namespace sim::testing
