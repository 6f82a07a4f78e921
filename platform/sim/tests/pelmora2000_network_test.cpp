// The Pelmora/2000 unit as a network peer on loopback, spoken to in raw
// frames: replies carry the request's number and sub-command count, the
// registers are the same FPGA's, START_ACQ brings the connection back to
// the data port with numbered ACQ_DATA frames of little-endian samples, and
// STOP_ACQ ends the stream with intID 0x80. Failure knobs: wrong number,
// dropped connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/pelmora2000.h"
#include "testing/loopback_ports.h"

namespace sim::testing {
namespace {

constexpr std::uint8_t kRegWrite = 1, kRegRead = 2;
constexpr std::uint8_t kPassThrough = 2, kStartAcq = 3, kStopAcq = 4, kAcqData = 5;
constexpr int kWaitMs = 5000;

using Sub = std::array<std::uint8_t, 8>;

std::uint8_t addressByte(unsigned reg) {
  const unsigned g = (reg & 7) ? (reg & 7) : 8;
  return static_cast<std::uint8_t>(((reg >> 3) << 4) | g);
}
Sub regWrite(unsigned reg, std::uint8_t value) { return {kRegWrite, 0, addressByte(reg), value, 0, 0, 0, 0}; }
Sub regRead(unsigned reg) { return {kRegRead, 0, addressByte(reg), 0, 0, 0, 0, 0}; }

std::uint32_t get16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
std::uint32_t get32(const std::uint8_t* p) { return get16(p) << 16 | get16(p + 2); }

struct Frame {
  std::uint8_t type = 0;
  std::uint32_t number = 0;
  std::array<std::uint8_t, 8> super{};
  std::vector<Sub> subs;
  std::vector<std::uint8_t> data;
};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kWaitMs) == 1;
}

bool receiveAll(int fd, std::uint8_t* into, std::size_t length) {
  for (std::size_t got = 0; got < length;) {
    if (!readable(fd)) return false;
    const ssize_t n = recv(fd, into + got, length - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// A frame as the wire carries it; nullopt when the peer closed or went quiet.
std::optional<Frame> receiveFrame(int fd) {
  std::array<std::uint8_t, 16> head;
  if (!receiveAll(fd, head.data(), head.size())) return std::nullopt;
  Frame frame;
  frame.type = head[0];
  frame.number = get32(&head[4]);
  std::copy(head.begin() + 8, head.end(), frame.super.begin());
  std::vector<std::uint8_t> rest(get16(&head[2]) - head.size());
  if (!receiveAll(fd, rest.data(), rest.size())) return std::nullopt;
  const std::size_t subs = frame.super[0] == kPassThrough ? frame.super[1] : 0;
  for (std::size_t i = 0; i < subs; ++i) {
    Sub sub;
    std::copy_n(rest.begin() + static_cast<std::ptrdiff_t>(8 * i), 8, sub.begin());
    frame.subs.push_back(sub);
  }
  frame.data.assign(rest.begin() + static_cast<std::ptrdiff_t>(8 * subs), rest.end());
  return frame;
}

class Pelmora2000Network : public ::testing::Test {
 protected:
  Pelmora2000Network() : unit_(withClock()) {
    NetworkUnitConfig network;
    network.portPairIndex = ports_.pair();
    started_ = unit_.startNetwork(network);
  }
  ~Pelmora2000Network() override {
    if (command_ >= 0) close(command_);
    if (dataListen_ >= 0) close(dataListen_);
    if (data_ >= 0) close(data_);
    unit_.stopNetwork();
  }

  void SetUp() override {
    ASSERT_TRUE(started_);
    command_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = loopback(ports_.commandPort());
    ASSERT_EQ(connect(command_, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
  }

  Pelmora2000Config withClock() {
    Pelmora2000Config config;
    config.clock = [this] { return now_.load(); };
    return config;
  }

  std::optional<Frame> transact(std::uint8_t command, const std::vector<Sub>& subs = {}) {
    std::vector<std::uint8_t> out(16 + 8 * subs.size());
    out[0] = 0x80;
    out[2] = static_cast<std::uint8_t>(out.size() >> 8);
    out[3] = static_cast<std::uint8_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(number_ >> (24 - 8 * i));
    ++number_;
    out[8] = command;
    out[9] = command == kPassThrough ? static_cast<std::uint8_t>(subs.size()) : 0;
    for (std::size_t i = 0; i < subs.size(); ++i) std::copy(subs[i].begin(), subs[i].end(), out.begin() + 16 + 8 * i);
    if (send(command_, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return std::nullopt;
    return receiveFrame(command_);
  }
  void writeWord(unsigned reg, std::uint16_t value) {
    ASSERT_TRUE(transact(kPassThrough, {regWrite(reg, static_cast<std::uint8_t>(value)),
                                        regWrite(reg, static_cast<std::uint8_t>(value >> 8))}));
  }
  void listenForData() {
    dataListen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(dataListen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    const sockaddr_in at = loopback(ports_.dataPort());
    ASSERT_EQ(bind(dataListen_, reinterpret_cast<const sockaddr*>(&at), sizeof(at)), 0);
    ASSERT_EQ(listen(dataListen_, 1), 0);
  }
  void acceptData() {
    ASSERT_TRUE(readable(dataListen_)) << "the unit did not connect back";
    data_ = accept4(dataListen_, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(data_, 0);
  }

  test_support::LoopbackPortPair ports_;  // held until the unit is gone
  std::atomic<std::int64_t> now_{1'000'000};
  Pelmora2000 unit_;
  bool started_ = false;
  int command_ = -1, dataListen_ = -1, data_ = -1;
  std::uint32_t number_ = 0;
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
    for (std::size_t i = 0; i + 1 < frame->data.size(); i += 2)
      samples.push_back(static_cast<std::uint16_t>(frame->data[i] | frame->data[i + 1] << 8));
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
