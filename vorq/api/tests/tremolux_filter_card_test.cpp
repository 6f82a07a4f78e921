// The default machine's Tremolux unit with a Tqm12 filter card (option
// type 7) on its main unit, through the library: the channel options the
// library sends reach the card's channel blocks, and the arm clocks the
// card's 19-byte packets out on the unit's option lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "api_fixture.h"
#include "sim/machine.h"
#include "sim/machine_description.h"
#include "sim/tremolux.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

constexpr const char* kFilterCard = "431";  // a Tqm12: option type 7
constexpr std::size_t kBodyBytes = 18;      // the packet without its DAC byte

class TremoluxFilterCardTest : public ApiTest {
 protected:
  void describeMachine(sim::MachineDescription& machine) override {
    for (sim::ParallelPortDescription& port : machine.parallelPorts)
      if (port.unit && port.unit->kind == "tremolux") port.unit->settings.push_back({"option", kFilterCard});
  }
  void SetUp() override {
    ApiTest::SetUp();
    if (HasFatalFailure()) return;
    handle_ = open("Tremolux1");
    ASSERT_NE(handle_, VYX_INVALID_HANDLE) << "error " << lastError();
  }
  sim::Tremolux& unit() { return dynamic_cast<sim::Tremolux&>(*sim::runningMachine()->unitOn(1)); }
  // Channel 1 at gain code 0 and channel 2 at gain code 1, both bipolar.
  void scanTwoChannels() {
    const DWORD channels[] = {1, 2}, gains[] = {0, 1}, flags[] = {2, 2};
    ASSERT_EQ(vyxSetAcquisitionMode(handle_, 0, 0, 20), VYX_ERROR_NONE);
    ASSERT_EQ(vyxSetScanList(handle_, channels, gains, flags, 2), VYX_ERROR_NONE);
  }
  std::vector<sim::TremoluxSerialPacket> packetsSince(std::size_t before) {
    const std::vector<sim::TremoluxSerialPacket> all = unit().optionSerialPackets();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
  static std::vector<std::uint8_t> body(const sim::TremoluxSerialPacket& packet) {
    return {packet.bytes.begin(), packet.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(kBodyBytes, packet.bytes.size()))};
  }
  long handle_ = VYX_INVALID_HANDLE;
};

TEST_F(TremoluxFilterCardTest, OptionsSetThroughTheLibraryReachTheCardAtTheArm) {
  DWORD option = 0;
  ASSERT_EQ(vyxGetInfo(handle_, 1, 3, &option), VYX_ERROR_NONE);
  EXPECT_EQ(option, 7u) << "the main unit's option card";
  // The bring-up's three calibration words for the main unit (line set 0),
  // then the card's defaults: a packet per channel, the last again.
  const std::vector<sim::TremoluxSerialPacket> broughtUp = unit().optionSerialPackets();
  EXPECT_EQ(std::count_if(broughtUp.begin(), broughtUp.end(), [](const auto& p) { return p.lineSet == 0; }), 3);
  EXPECT_EQ(std::count_if(broughtUp.begin(), broughtUp.end(), [](const auto& p) { return p.lineSet == 1; }), 9)
      << "the bring-up's defaults: a packet per channel, the last again";

  // Channel 1: filter on, elliptic, pre-filter in, 7 Hz switched-capacitor
  // cutoff and a 400 Hz pre-filter (cutoffs in millihertz).
  const struct {
    LONG option;
    float value;
  } settings[] = {{2, 1.0f}, {1, 0.0f}, {3, 0.0f}, {0, 7'000'000.0f}, {4, 400'000'000.0f}, {5, 0.0f}};
  for (const auto& s : settings) EXPECT_EQ(vyxSetOption(handle_, 1, 0, s.option, s.value), VYX_ERROR_NONE) << s.option;
  EXPECT_EQ(vyxSetOption(handle_, 1, 0, 6, 1.0f), 67) << "the card has no option 6";
  ASSERT_NO_FATAL_FAILURE(scanTwoChannels());
  const std::size_t before = unit().optionSerialPackets().size();
  ASSERT_EQ(vyxArm(handle_), VYX_ERROR_NONE);
  ASSERT_EQ(vyxDisarm(handle_), VYX_ERROR_NONE);

  // Group 0: 300 kHz / 7 Hz is code 42 (L 0, value 21 << 1 | 0 = 0x2A);
  // channel 1's pre-filter 400 Hz is entry 1 (421.8 Hz), the post-filter
  // entry 0. Group 1 is bypassed: code 32,765 (L 1, value 0x7FFF). Every
  // other channel is bypassed (flags 2), channel 1 filtered (flags 4).
  // Gain codes 0 and 1 give T1 8, 4 and T2 1, 1.
  const std::vector<std::uint8_t> group0 = {0, 0x20, 0x02, 0xA2, 2, 2, 2, 2, 2, 2, 4, 0x18, 0x88, 0x88, 0x84, 0x85, 0x55, 0x51};
  const std::vector<std::uint8_t> group1 = {0, 0x27, 0xFF, 0xF2, 2, 2, 2, 2, 2, 2, 4, 0x18, 0x88, 0x88, 0x84, 0x85, 0x55, 0x52};
  const std::vector<sim::TremoluxSerialPacket> packets = packetsSince(before);
  ASSERT_EQ(packets.size(), 3u) << "a packet per scanned channel, then the last again";
  for (const sim::TremoluxSerialPacket& p : packets) {
    EXPECT_EQ(p.bytes.size(), kBodyBytes + 1);
    EXPECT_EQ(p.lineSet, 1u);
  }
  EXPECT_EQ(body(packets[0]), group0);
  EXPECT_EQ(body(packets[1]), group1);
  EXPECT_EQ(packets[2], packets[1]);
}

TEST_F(TremoluxFilterCardTest, MixedFilterTypesInAGroupAreRefusedAtTheArm) {
  for (const LONG channel : {1, 2}) EXPECT_EQ(vyxSetOption(handle_, channel, 0, 2, 1.0f), VYX_ERROR_NONE);
  EXPECT_EQ(vyxSetOption(handle_, 2, 0, 1, 1.0f), VYX_ERROR_NONE);  // channel 2 linear, channel 1 elliptic
  ASSERT_NO_FATAL_FAILURE(scanTwoChannels());
  const std::size_t before = unit().optionSerialPackets().size();
  EXPECT_EQ(vyxArm(handle_), 68);
  EXPECT_EQ(unit().optionSerialPackets().size(), before) << "nothing reaches the card";
  vyxDisarm(handle_);
  // The same type again, and the arm programs the card.
  EXPECT_EQ(vyxSetOption(handle_, 2, 0, 1, 0.0f), VYX_ERROR_NONE);
  ASSERT_EQ(vyxArm(handle_), VYX_ERROR_NONE);
  EXPECT_EQ(unit().optionSerialPackets().size(), before + 3);
  EXPECT_EQ(vyxDisarm(handle_), VYX_ERROR_NONE);
}

}  // namespace
}  // namespace vorq::api::testing
