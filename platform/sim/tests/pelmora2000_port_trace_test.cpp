// What the port sees when the drivers' link talks to the Pelmora/2000 unit:
// the nibble register write, the wide EPP FIFO read, the ECP attach
// handshake and the ECP FIFO blocks, read back from the bus trace.
#include <gtest/gtest.h>

#include <vector>

#include "pelmora2000_fixture.h"

namespace sim::testing {
namespace {

constexpr std::uint64_t kB = PelmoraFixture::kBase;

class Pelmora2000PortTrace : public PelmoraFixture, public ::testing::Test {
 protected:
  std::vector<Access> portTrace() {
    std::vector<Access> ports;
    for (const Access& a : bus_.trace())
      if (a.kind == AccessKind::PortRead || a.kind == AccessKind::PortWrite) ports.push_back(a);
    return ports;
  }
};

TEST_F(Pelmora2000PortTrace, NibbleAndByteModesAttachOnTheirIdentifications) {
  struct Case {
    std::uint32_t mode;
    Pelmora2000Link link;
  };
  for (const Case c : {Case{dc::protocol::kNibble, Pelmora2000Link::Nibble}, Case{dc::protocol::kByte, Pelmora2000Link::Byte}}) {
    ASSERT_EQ(dc::vyxProtocol(link_, c.mode), c.mode) << logText();
    EXPECT_EQ(unit_.link(), c.link);
    ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kNone), dc::protocol::kNone);
  }
}

TEST_F(Pelmora2000PortTrace, NibbleWriteOfRegister13DrivesTheDocumentedLines) {
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kNibble), dc::protocol::kNibble);
  bus_.setTracing(true);
  dc::linkWriteRegister(link_, 13, 0xA5);
  const std::vector<Access> trace = portTrace();
  ASSERT_GE(trace.size(), 5u);
  const std::vector<Access> tail(trace.end() - 5, trace.end());
  EXPECT_EQ(tail, (std::vector<Access>{{AccessKind::PortWrite, kB + 2, 1, 0x05},
                                       {AccessKind::PortWrite, kB + 0, 1, 0x1B},
                                       {AccessKind::PortWrite, kB + 0, 1, 0xA5},
                                       {AccessKind::PortRead, kB + 0, 1, 0xA5},
                                       {AccessKind::PortWrite, kB + 2, 1, 0x04}}));
  dc::linkWriteRegister(link_, 13, 0x00);  // the high byte completes the pair
  EXPECT_EQ(unit_.registerValue(13), 0x00A5);
}

TEST_F(Pelmora2000PortTrace, WideEppFifoReadOfFiveSamples) {
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEppFast), dc::protocol::kEppFast);
  unit_.setInputSignal(2, {.level = 0x2222});
  startScanning({2}, 1000);
  advanceMs(5);
  bus_.setTracing(true);
  const std::vector<std::uint16_t> samples = readFifo(5);
  bus_.setTracing(false);
  EXPECT_EQ(samples, std::vector<std::uint16_t>(5, 0x2222));
  // Address writes and data reads, in order; status polls between them do not count.
  std::vector<Access> cycles;
  for (const Access& a : portTrace()) {
    const bool address = a.kind == AccessKind::PortWrite && a.address == kB + 3;
    const bool data = a.kind == AccessKind::PortRead && (a.address == kB + 4 || a.address == kB + 6);
    if (address || data) cycles.push_back({a.kind, a.address, a.width, address ? a.value : 0});
  }
  const Access word4{AccessKind::PortRead, kB + 4, 2, 0};
  EXPECT_EQ(cycles, (std::vector<Access>{{AccessKind::PortWrite, kB + 3, 1, 0x08},
                                         {AccessKind::PortRead, kB + 4, 1, 0},
                                         {AccessKind::PortWrite, kB + 3, 1, 0x02},
                                         {AccessKind::PortRead, kB + 4, 1, 0},
                                         word4, word4, word4, word4}));
}

// Attach: host events 0, 1, 3, 4, 30, 33 write the control lines (value XOR
// 0x0B); peripheral events 2, 6 and 31 end on the status they wait for.
TEST_F(Pelmora2000PortTrace, EcpAttachRunsTheHandshakeEvents) {
  bus_.setTracing(true);
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEcp), dc::protocol::kEcp);
  bus_.setTracing(false);
  EXPECT_EQ(unit_.link(), Pelmora2000Link::Ecp);
  const std::vector<Access> trace = portTrace();
  std::vector<std::uint32_t> controls;
  std::vector<std::uint32_t> statusBeforeControl;  // the last status read before each control write
  std::uint32_t lastStatus = 0;
  bool extensibilityByte = false;
  for (const Access& a : trace) {
    if (a.kind == AccessKind::PortRead && a.address == kB + 1) lastStatus = a.value;
    if (a.kind == AccessKind::PortWrite && a.address == kB + 0 && a.value == 0x10 && controls.size() == 1)
      extensibilityByte = true;
    if (a.kind == AccessKind::PortWrite && a.address == kB + 2) {
      controls.push_back(a.value);
      statusBeforeControl.push_back(lastStatus);
    }
  }
  ASSERT_GE(controls.size(), 6u);
  EXPECT_EQ(std::vector<std::uint32_t>(controls.begin(), controls.begin() + 6),
            (std::vector<std::uint32_t>{0x0C, 0x06, 0x07, 0x04, 0x06, 0x04}));
  EXPECT_TRUE(extensibilityByte) << "0x10 on the data lines after event 0";
  EXPECT_EQ(statusBeforeControl[2] & 0x78, 0x38u) << "event 2";
  EXPECT_EQ(statusBeforeControl[4] & 0xF8, 0xD8u) << "event 6";
  EXPECT_EQ(statusBeforeControl[5] & 0xF0, 0xF0u) << "event 31";
}

// 3,000 samples are 6,000 bytes: a block of 4,096 and one of 1,904, each
// announced by its count less one through channels 0x21 and 0x20.
TEST_F(Pelmora2000PortTrace, EcpFifoReadGoesInBlocksOf4096Bytes) {
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEcp), dc::protocol::kEcp);
  unit_.setInputSignal(1, {.kind = InputSignal::Kind::Ramp, .level = 100, .step = 1});
  startScanning({1}, 10);
  advanceMs(30);
  bus_.setTracing(true);
  const std::vector<std::uint16_t> samples = readFifo(3000);
  bus_.setTracing(false);
  for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(samples[i], 100 + i) << i;
  std::vector<std::uint32_t> data;  // bytes written on the data lines
  std::size_t fifoBytes = 0;
  for (const Access& a : portTrace()) {
    if (a.kind == AccessKind::PortWrite && a.address == kB) data.push_back(a.value);
    if (a.kind == AccessKind::PortRead && a.address == kB + 0x400) fifoBytes += a.width;
  }
  std::vector<std::uint32_t> blocks;
  for (std::size_t i = 0; i + 4 < data.size(); ++i)
    if (data[i] == 0xA1 && data[i + 2] == 0xA0 && data[i + 4] == 0x82) blocks.push_back((data[i + 1] << 8 | data[i + 3]) + 1);
  EXPECT_EQ(blocks, (std::vector<std::uint32_t>{4096, 1904}));
  EXPECT_EQ(fifoBytes, 6000u - blocks.size()) << "each block's first byte comes through channel 0";
}

TEST_F(Pelmora2000PortTrace, EcpStalledAtEvent36GoesOffline) {
  ASSERT_EQ(dc::vyxProtocol(link_, dc::protocol::kEcp), dc::protocol::kEcp);
  unit_.setFault(Pelmora2000Fault::LostHandshake, true);
  dc::linkWriteRegister(link_, 93, 0x34);
  EXPECT_NE(logText().find("ecpDoEvent: event #36 handshake failed"), std::string::npos);
  EXPECT_FALSE(link_.ecpOnline);
  EXPECT_NE(link_.online, 0u) << "the next online check finds out";
  dc::linkWriteRegister(link_, 93, 0x12);
  EXPECT_EQ(link_.online, 0u);
  EXPECT_NE(logText().find("no longer online"), std::string::npos);
}

}  // namespace
}  // namespace sim::testing
