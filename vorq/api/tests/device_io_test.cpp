// Information, self-tests, digital ports, counters and outputs of the
// simulated Ostrane/2000 board through the library.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>

#include "api_fixture.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "sim/pelmora2000.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

class DeviceIoTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    handle_ = open("PciBoard");
    ASSERT_NE(handle_, VYX_INVALID_HANDLE) << "error " << lastError();
  }
  sim::Ostrane2000Board& board() {
    return dynamic_cast<sim::Ostrane2000Board&>(*sim::runningMachine()->devices().front());
  }
  long handle_ = VYX_INVALID_HANDLE;
};

TEST_F(DeviceIoTest, InformationItemsAsTheModelAndTheAppletReadThem) {
  struct Case {
    LONG item;
    LONG error;
    DWORD value;
  };
  // 0: the board's code; no modules, option card or FIFO of its own; no
  // scans yet; items of other families' modules are not the board's.
  const Case cases[] = {{0, 0, 17}, {2, 0, 0}, {3, 0, 0}, {50, 0, 0}, {51, 0, 0}, {66, 0, 0}, {68, 43, 0}, {86, 43, 0}};
  for (const Case& c : cases) {
    DWORD value = 12345;
    EXPECT_EQ(vyxGetInfo(handle_, 1, c.item, &value), c.error) << "item " << c.item;
    if (c.error == 0) {
      EXPECT_EQ(value, c.value) << "item " << c.item;
    }
  }
  EXPECT_EQ(vyxGetInfo(handle_, 1, 0, nullptr), VYX_ERROR_BAD_ARGUMENT);
}

TEST_F(DeviceIoTest, BaseAddressTestGivesBusAndSlotAsTheAppletShowsThem) {
  DWORD available = 0;
  DWORD result = 0;
  ASSERT_EQ(vyxTest(handle_, 0, 10, &available, &result), VYX_ERROR_NONE);
  EXPECT_NE(available, 0u);
  EXPECT_EQ(result, (0u << 8) | 5u);  // bus 0, slot 5
  EXPECT_EQ(vyxTest(handle_, 11, 1, &available, &result), 114);
}

TEST_F(DeviceIoTest, PortsCountersAndOutputsReachTheBoard) {
  DWORD word = 0;
  ASSERT_EQ(vyxBuildPortConfig(handle_, 1, 0, 1, 1, &word), VYX_ERROR_NONE);
  EXPECT_EQ(word, 0x99u);
  ASSERT_EQ(vyxWriteIO(handle_, 12, 0, 2, 1, 0xA5), VYX_ERROR_NONE);
  EXPECT_EQ(board().portOutput(false, 2), 0xA5);
  ASSERT_EQ(vyxWriteIO(handle_, 3, 0, 4, 1, 0x3C), VYX_ERROR_NONE);
  EXPECT_EQ(board().portOutput(true, 4), 0x3C);

  board().setPortInput(false, 1, 0x5A);
  DWORD value = 0;
  ASSERT_EQ(vyxReadIO(handle_, 12, 0, 1, 1, &value), VYX_ERROR_NONE);
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(vyxReadIO(handle_, 2, 26, 0, 2, &value), VYX_ERROR_NONE);
  EXPECT_EQ(vyxReadIO(handle_, 2, 26, 4, 2, &value), 29) << "no counter 4";
  EXPECT_EQ(vyxReadIO(handle_, 13, 33, 0, 0, &value), 43) << "no Tqm17 here";

  ASSERT_EQ(vyxWriteOutput(handle_, 0, 1, 0x1234), VYX_ERROR_NONE);
  EXPECT_EQ(board().dac(1), 0x1234);
  EXPECT_EQ(vyxWriteOutput(handle_, 0, 5, 1), 16) << "the board has two DACs";
  EXPECT_EQ(vyxSetOutputMode(handle_, 0, 0, 0), VYX_ERROR_NONE);
  EXPECT_EQ(vyxSetOutputMode(handle_, 7, 0, 0), 43);
  EXPECT_EQ(vyxSelectExpansionBank(handle_, 16, 3), VYX_ERROR_NONE) << "no card on base channel 0";
  // The default machine's Pxm19 sits on base channel 15: the bank reaches it over the expansion ports.
  ASSERT_EQ(vyxSelectExpansionBank(handle_, 16 * 16 + 2, 4), VYX_ERROR_NONE);
  EXPECT_EQ(board().cardObservation(15)->bank, 4);
  EXPECT_EQ(vyxSelectExpansionBank(handle_, 16 * 16, -1), 16);
  // Output type 1: an expansion output card's channel, over the expansion port bus.
  EXPECT_EQ(vyxSetOutputMode(handle_, 1, 33, 0), VYX_ERROR_NONE);
  EXPECT_EQ(vyxSetOutputMode(handle_, 1, 33, 1), 16) << "the cards hold direct values only";
  ASSERT_EQ(vyxWriteOutput(handle_, 1, 33, 0x4321), VYX_ERROR_NONE);
  EXPECT_EQ(board().expansionOutput(33), 0x4321);
  EXPECT_EQ(vyxWriteOutput(handle_, 1, 15, 1), 16) << "card channels start at 16";
}

// Channel options of the cards' channels reach the card over the expansion
// port bus; the device's own channels stay with the driver's option command.
TEST_F(DeviceIoTest, CardChannelOptionsReachTheCardOverTheExpansionPorts) {
  ASSERT_EQ(vyxSetOption(handle_, 16 * 16 + 2, 0, 3, 1000000.0f), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetOption(handle_, 16 * 16 + 3, 0, 0, 5.0f), VYX_ERROR_NONE);
  const auto seen = board().cardObservation(15);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->options, (std::map<std::pair<unsigned, unsigned>, std::uint32_t>{{{2, 3}, 1000000}, {{3, 0}, 5}}));
  EXPECT_EQ(vyxSetOption(handle_, 17, 0, 1, 1.0f), VYX_ERROR_NONE) << "no card on base channel 0 to answer";
  EXPECT_EQ(vyxSetOption(handle_, 16 * 16 + 2, 0, 1, -1.0f), 16);
  EXPECT_EQ(vyxSetOption(handle_, 16 * 17, 0, 1, 1.0f), 16) << "past the last card channel";
  EXPECT_EQ(vyxSetOption(handle_, 4, 0, 0x2003, 1.0f), 29) << "the driver takes counters 0 to 3 only";
  EXPECT_EQ(vyxSetOption(handle_, 1, 0, 0x2003, 1.0f), VYX_ERROR_NONE);
}

// The units answer the same items from their own driver.
TEST_F(DeviceIoTest, APelmoraUnitGivesItsCodeAndFifoSize) {
  const long unit = open("Unit1");
  ASSERT_NE(unit, VYX_INVALID_HANDLE) << "error " << lastError();
  DWORD value = 0;
  ASSERT_EQ(vyxGetInfo(unit, 1, 0, &value), VYX_ERROR_NONE);
  EXPECT_EQ(value, 23u);
  ASSERT_EQ(vyxGetInfo(unit, 1, 51, &value), VYX_ERROR_NONE);
  EXPECT_EQ(value, 65535u);
  EXPECT_EQ(vyxGetInfo(unit, 1, 68, &value), 128);
  DWORD available = 0;
  ASSERT_EQ(vyxTest(unit, 0, 1, &available, &value), VYX_ERROR_NONE);
  EXPECT_NE(available, 0u);
  EXPECT_EQ(value, 0u) << "no register failures";
}

// A unit that stops answering in the middle of a request: the caller gets
// the number and, asked for the reason, the text the model gives its user.
TEST_F(DeviceIoTest, AUnitThatStopsAnsweringGivesItsNumberAndItsText) {
  const long unit = open("Unit1");
  ASSERT_NE(unit, VYX_INVALID_HANDLE) << "error " << lastError();
  auto& pelmora = dynamic_cast<sim::Pelmora2000&>(*sim::runningMachine()->unitOn(0));
  pelmora.setFault(sim::Pelmora2000Fault::Unplugged, true);
  const LONG error = vyxWriteOutput(unit, 0, 0, 0x800);
  pelmora.setFault(sim::Pelmora2000Fault::Unplugged, false);
  EXPECT_EQ(error, VYX_ERROR_NOT_ONLINE);
  char reason[256] = {};
  ASSERT_EQ(vyxGetLastErrorReason(reason, sizeof reason), VYX_ERROR_NONE);
  EXPECT_STREQ(reason, "The device stopped answering: it was unplugged, switched off or removed.");
  // A failure the library knows nothing more of has no reason.
  EXPECT_EQ(vyxClose(1 << 30), VYX_ERROR_BAD_HANDLE);
  ASSERT_EQ(vyxGetLastErrorReason(reason, sizeof reason), VYX_ERROR_NONE);
  EXPECT_STREQ(reason, "");
}

}  // namespace
}  // namespace vorq::api::testing
