// The drivers' network link against the Pelmora/2000 unit at 127.0.0.1 on
// a port pair of its own: the unit listens on the pair's command port and
// connects back to the data port beside it.
#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/net/net_link.h"
#include "drivers/common/net/net_unit_ops.h"
#include "kernel/dispatcher.h"
#include "sim/pelmora2000.h"
#include "testing/loopback_ports.h"
#include "testing/wait_until.h"

namespace sim::testing {
namespace {

namespace dc = drivers::common;

using test_support::WaitUntil;

std::uint16_t writeWord(unsigned reg) {
  const unsigned g = (reg & 7) ? (reg & 7) : 8;
  return static_cast<std::uint16_t>(0x000B | g << 8 | (reg >> 3) << 4);
}
std::uint16_t readWord(unsigned reg) {
  const unsigned g = (reg & 7) ? (reg & 7) : 8;
  return static_cast<std::uint16_t>(0x0C0B | g << 12 | (reg >> 3) << 4);
}

class Pelmora2000NetLink : public ::testing::Test {
 protected:
  Pelmora2000NetLink() : unit_(withClock()) {}
  ~Pelmora2000NetLink() override {
    dc::zntTcpDetach(link_);
    unit_.stopNetwork();
  }

  void SetUp() override {
    KeInitializeMutex(&mutex_, 0);
    ASSERT_TRUE(unit_.startNetwork(NetworkUnitConfig{.portPairIndex = ports_.pair()}));
    ASSERT_EQ(unit_.network()->commandPort(), ports_.commandPort());
    ASSERT_TRUE(dc::zntTcpAttach(link_, kernel::kLoopback, ports_.pair()));
  }

  Pelmora2000Config withClock() {
    Pelmora2000Config config;
    config.clock = [this] { return now_.load(); };
    return config;
  }
  void writeRegister(unsigned reg, std::uint16_t value) {
    dc::zntTcpWrite(link_, writeWord(reg), static_cast<std::uint8_t>(value));
    if (reg < 120) dc::zntTcpWrite(link_, writeWord(reg), static_cast<std::uint8_t>(value >> 8));
  }

  test_support::LoopbackPortPair ports_;  // held until the unit and the link are gone
  std::atomic<std::int64_t> now_{1'000'000};
  Pelmora2000 unit_;
  KMUTEX mutex_{};
  dc::DebugLog log_;
  dc::NetLink link_{mutex_, &log_};
};

TEST_F(Pelmora2000NetLink, ThreeWritesAndAReadTravelAsOneRequest) {
  const std::size_t before = unit_.network()->requests().size();
  dc::zntTcpWrite(link_, writeWord(93), 0x34);
  dc::zntTcpWrite(link_, writeWord(93), 0x12);
  dc::zntTcpWrite(link_, writeWord(120), 0x02);  // the FPGA version command
  EXPECT_EQ(unit_.network()->requests().size(), before) << "writes wait for the read";
  EXPECT_EQ(dc::zntTcpRead(link_, readWord(121)), unit_.config().fpgaVersion);
  const std::vector<NetworkUnitRequest> requests = unit_.network()->requests();
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back().subTypes, (std::vector<std::uint8_t>{1, 1, 1, 2}));
  EXPECT_EQ(unit_.registerValue(93), 0x1234);
}

// START_ACQ brings the unit back to the data port; 256 samples owed travel as one
// ACQ_DATA frame of 512 bytes, read as two halves.
TEST_F(Pelmora2000NetLink, StartBringsTheUnitBackToTheDataPortAndFramesReportTheirSamples) {
  unit_.setInputSignal(0, {.level = 0x4444});
  writeRegister(0, 7);
  writeRegister(0, 0);
  for (std::uint16_t word : {0, 4, 0, 5}) {  // channel 0, last entry
    writeRegister(1, word & 0xFF);
    writeRegister(1, word >> 8);
  }
  writeRegister(2, 999);  // 1 ms a scan
  writeRegister(3, 0);
  writeRegister(5, 0);
  writeRegister(127, 0x80);
  writeRegister(0, 0x31);
  ASSERT_EQ(dc::zntTcpStartXfer(link_), STATUS_SUCCESS);
  EXPECT_EQ(kernel::SimulatedNetworkPort(link_.dataPort(ports_.pair())), ports_.dataPort());
  EXPECT_TRUE(link_.streaming());
  EXPECT_TRUE(WaitUntil([&] { return unit_.network()->streaming(); }));  // its side, once connected
  now_ += 256 * 10'000;  // 256 scans
  std::uint32_t available = 0;
  ASSERT_TRUE(WaitUntil([&] { return (available = dc::zntTcpGetXferStatus(link_, nullptr)) != 0; }));
  EXPECT_EQ(available, 256u);
  std::array<std::uint16_t, 128> half{};
  for (int i = 0; i < 2; ++i) {
    half.fill(0);
    EXPECT_EQ(dc::zntTcpGetXferData(link_, 128, half.data()), 128u);
    EXPECT_EQ(half.front(), 0x4444);
    EXPECT_EQ(half.back(), 0x4444);
  }
  EXPECT_EQ(dc::zntTcpStopXfer(link_), STATUS_SUCCESS);
  EXPECT_FALSE(link_.streaming());
}

}  // namespace
}  // namespace sim::testing
