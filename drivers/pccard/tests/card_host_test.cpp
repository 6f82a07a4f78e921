// Vyxpcc as a client reaches it: a simulated machine with one PC card in
// socket 1, the driver started by its service name (the host hands it the
// card through AddDevice and the start request), and requests through the
// card's device interface.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/pccard_interface.h"
#include "driver_contract/scan_entry.h"
#include "kernel/caller_buffers.h"
#include "kernel/client.h"
#include "kernel/pnp.h"
#include "kernel/service.h"
#include "registry/win32_registry.h"
#include "sim/machine.h"
#include "sim/pc_card.h"
#include "testing/driver_machine.h"
#include "testing/wait_until.h"

namespace {

using driver_contract::Command;
using driver_contract::CommandRecord;
using driver_contract::recordWord;
using driver_contract::ScanEntry;
using namespace driver_contract::record_views;

constexpr std::uint16_t kBase = 0x340;
constexpr std::uint32_t kIrq = 9;
constexpr unsigned kSocket = 1;
constexpr std::uint32_t kClockSource = 12;

struct Reply {
  CommandRecord record;
  DWORD bytes = 0;
  bool ok = false;
};

class CardHostTest : public ::testing::Test {
 protected:
  void start(std::size_t fifoSamples = 2048) {
    sim::MachineDescription machine;
    machine.name = "pccard-host-test";
    machine.devices.push_back(sim::DeviceDescription{sim::kPcCardKind,
                                                     {{"socket", std::to_string(kSocket)},
                                                      {"base", std::to_string(kBase)},
                                                      {"irq", std::to_string(kIrq)},
                                                      {"fifo", std::to_string(fifoSamples)},
                                                      {"volts0", "2.5"},
                                                      {"volts1", "-4"}},
                                                     {},
                                                     {}});
    ASSERT_EQ(rig_.install(machine), "");
    ASSERT_EQ(rig_.startDriver(driver_contract::pccard::kService), STATUS_SUCCESS);
    handle_ = rig_.open(cardInterface());
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE) << cardInterface();
  }

  void TearDown() override { EXPECT_EQ(rig_.stop(), std::vector<std::string>{}); }

  static std::string cardInterface() {
    return kernel::DeviceInterfaceName("PCMCIA", sim::pcCardDeviceId(10, 0xA50C), 1,
                                       driver_contract::pccard::kCardInterfaceClass);
  }
  sim::PcCard& card() { return dynamic_cast<sim::PcCard&>(*rig_.machine().devices().at(0)); }

  Reply call(std::uint32_t code, CommandRecord record = {}) {
    Reply reply;
    reply.record = record;
    reply.ok = kernel::DeviceIoControl(handle_, code, reply.record.word.data(), driver_contract::kRecordBytes,
                                       reply.record.word.data(), driver_contract::kRecordBytes, &reply.bytes,
                                       nullptr) != FALSE;
    return reply;
  }
  Reply send(Command command, CommandRecord record = {}) { return call(driver_contract::commandCode(command), record); }

  Reply configure(const std::vector<ScanEntry>& entries, std::uint32_t ms, std::uint32_t ns,
                  std::uint32_t postCount = 0, std::uint32_t clockSource = 0) {
    std::vector<ScanEntry> list = entries;
    const kernel::ScopedCallerBuffer token(list.data(), list.size() * sizeof(ScanEntry));
    return send(Command::ADC_CONFIG, CommandRecord::with({{AdcConfig::postCount, postCount},
                                                          {AdcConfig::periodMs, ms},
                                                          {AdcConfig::periodNs, ns},
                                                          {AdcConfig::scanSequence, token.address()},
                                                          {AdcConfig::chanCount, static_cast<std::uint32_t>(list.size())},
                                                          {recordWord(kClockSource), clockSource}}));
  }

  test_support::DriverMachine rig_{"pccard-host-test"};
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
};

// The FIFO is measured at the start: a card that holds 1,000 samples counts
// as a 2048-sample FIFO, and its threshold words follow from that.
TEST_F(CardHostTest, FifoOfAThousandSamplesMeasuresAs2048) {
  start(1000);
  EXPECT_EQ(card().thresholds(), (std::vector<std::uint16_t>{1024, 3072}));
}

struct PacerCase {
  std::uint32_t ms, ns, entries, error, ns_back, clockCode, divisor;
};

// ADC_CONFIG's pacer: the period in force, as the pacer counts it, comes
// back in words 4 and 5, the time base goes to control bits 6-7 and the
// divisor to the pacer ports. The 5 MHz base's least divisor, 50, makes
// 10 us 10.2 us; the longest period taken is 166,666 ms and a fraction.
TEST_F(CardHostTest, PacerPicksItsTimeBaseAndDivisorByThePeriod) {
  start();
  const PacerCase cases[] = {
      {0, 20'000, 4, 0, 40'000, 1, 199},
      {0, 10'000, 1, 0, 10'200, 1, 50},
      {0, 10'200, 1, 0, 10'200, 1, 50},
      {166'666, 999'999, 1, 0, 990'000, 3, 16'666'698},
      {3'356, 0, 1, 0, 0, 2, 3'355'999},
      {16'779, 0, 1, 0, 0, 3, 1'677'899},
      {0, 5'000, 1, 65, 0, 0, 0},
      {166'667, 0, 1, 65, 0, 0, 0},
  };
  for (const PacerCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.ms) + " ms " + std::to_string(c.ns) + " ns");
    const Reply reply = configure(std::vector<ScanEntry>(c.entries), c.ms, c.ns);
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.bytes, 92u);
    EXPECT_EQ(reply.record.errorCode(), c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(reply.record[AdcConfig::periodMs], c.ms);
    EXPECT_EQ(reply.record[AdcConfig::periodNs], c.ns_back);
    EXPECT_EQ(card().controlByte() >> 6, c.clockCode);
    EXPECT_EQ(card().pacerDivisor(), c.divisor);
  }
}

// Clock source 2 takes the pacer off the card's clock (control bit 2) and
// touches no other bit; any other source sets bit 2.
TEST_F(CardHostTest, ClockSourceTwoClearsOnlyThePacerBit) {
  start();
  ASSERT_EQ(configure({ScanEntry{}}, 1, 0, 0, 2).record.errorCode(), 0u);
  EXPECT_EQ(card().controlByte() & 0x3F, 0x00);
  ASSERT_EQ(configure({ScanEntry{}}, 1, 0, 0, 0).record.errorCode(), 0u);
  EXPECT_EQ(card().controlByte() & 0x3F, 0x04);
}

// DDVER answers 20 bytes: the version in word 4, words 0 to 3 as sent.
TEST_F(CardHostTest, DdverAnswersTwentyBytesWithTheVersion) {
  start();
  CommandRecord record;
  for (std::size_t i = 0; i < record.word.size(); ++i) record.word[i] = 0x100 + static_cast<std::uint32_t>(i);
  const Reply reply = send(Command::DDVER, record);
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.bytes, 20u);
  EXPECT_EQ(reply.record.word[4], 0x20000u);
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(reply.record.word[i], 0x100 + i);
}

// Codes the driver leaves alone: CTR_READ succeeds with no bytes; ADC_HWINFO
// and command 19 fail at the request.
TEST_F(CardHostTest, UnservedCodesAnswerNothingOrFailTheRequest) {
  start();
  const Reply counter = send(Command::CTR_READ, CommandRecord::with({{recordWord(7), 77}}));
  EXPECT_TRUE(counter.ok);
  EXPECT_EQ(counter.bytes, 0u);
  EXPECT_EQ(counter.record[recordWord(7)], 77u);
  for (Command refused : {Command::ADC_HWINFO, Command::UNKNOWN, Command::CAL_CONFIG}) {
    EXPECT_FALSE(send(refused).ok);
    EXPECT_EQ(kernel::GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

// A refused ADC_START leaves the card lock free: another thread's
// ADC_STATUS goes through at once.
TEST_F(CardHostTest, RefusedStartReleasesTheCardLock) {
  start();
  const Reply refused = send(Command::ADC_START, CommandRecord::with({{AdcStart::bufferSamples, 16},
                                                                      {AdcStart::buffer, 0x1234}}));
  ASSERT_TRUE(refused.ok);
  EXPECT_EQ(refused.record.errorCode(), 48u);
  std::future<Reply> status = std::async(std::launch::async, [this] { return send(Command::ADC_STATUS); });
  ASSERT_EQ(status.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(status.get().bytes, 24u);
}

// A run of 200 scans of two inputs: the transfer ends by itself at the
// post-trigger count, every sample at its input's level.
TEST_F(CardHostTest, ArmedRunDeliversTheInputsLevels) {
  start();
  ScanEntry second;
  second.channel = 1;
  constexpr std::uint32_t kScans = 200;
  ASSERT_EQ(configure({ScanEntry{}, second}, 0, 100'000, 2 * kScans).record.errorCode(), 0u);
  std::vector<std::int16_t> buffer(2 * kScans, 0x5555);
  const kernel::ScopedCallerBuffer token(buffer.data(), buffer.size() * 2);
  ASSERT_EQ(send(Command::ADC_ARM).record.errorCode(), 0u);
  ASSERT_EQ(send(Command::ADC_START, CommandRecord::with({{AdcStart::bufferSamples, 2 * kScans},
                                                         {AdcStart::buffer, token.address()}}))
                .record.errorCode(),
            0u);
  CommandRecord last;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    last = send(Command::ADC_STATUS).record;
    return (last[AdcStatus::status] & 0x5) == 0;
  }));
  EXPECT_EQ(last.errorCode(), 0u);
  EXPECT_EQ(last[AdcStatus::transferred], 2 * kScans);
  for (std::size_t i = 0; i < buffer.size(); i += 2) {
    ASSERT_EQ(buffer[i], 8192) << "scan " << i / 2;       // 2.5 V of 10
    ASSERT_EQ(buffer[i + 1], -13107) << "scan " << i / 2;  // -4 V of 10
  }
}

// The card's enumeration key as the applet's socket search reads it: the
// socket, and the interrupt and I/O base at their places in AllocConfig.
TEST_F(CardHostTest, EnumerationKeyHoldsTheSocketAndTheStartedResources) {
  start();
  const std::string path = kernel::EnumerationKeyPath("PCMCIA", sim::pcCardDeviceId(10, 0xA50C), 1);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD socket = 0;
  DWORD size = sizeof socket;
  EXPECT_EQ(RegQueryValueExA(key, "UINumber", nullptr, nullptr, reinterpret_cast<BYTE*>(&socket), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(socket, kSocket);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (path + "\\Control").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  std::vector<BYTE> config(256);
  size = static_cast<DWORD>(config.size());
  ASSERT_EQ(RegQueryValueExA(key, "AllocConfig", nullptr, nullptr, config.data(), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_GE(size, 42u);
  EXPECT_EQ(config[24], kIrq);
  EXPECT_EQ(config[40] | config[41] << 8, kBase);
}

// Stopping the driver removes the card's device (its interface goes);
// starting it again hands the card back.
TEST_F(CardHostTest, StoppingTheDriverRemovesTheCardAndARestartHandsItBack) {
  start();
  const std::string control =
      kernel::EnumerationKeyPath("PCMCIA", sim::pcCardDeviceId(10, 0xA50C), 1) + "\\Control";
  const auto started = [&] {
    HKEY key = nullptr;
    const bool found = RegOpenKeyExA(HKEY_LOCAL_MACHINE, control.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (found) RegCloseKey(key);
    return found;
  };
  EXPECT_TRUE(started());
  EXPECT_EQ(kernel::StopDriver(driver_contract::pccard::kService), STATUS_DEVICE_BUSY) << "the card is open";
  rig_.close(handle_);
  handle_ = kernel::INVALID_HANDLE_VALUE;
  ASSERT_EQ(kernel::StopDriver(driver_contract::pccard::kService), STATUS_SUCCESS);
  const std::string name = "\\\\.\\" + cardInterface();
  EXPECT_EQ(kernel::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, kernel::OPEN_EXISTING, 0, nullptr),
            kernel::INVALID_HANDLE_VALUE);
  ASSERT_EQ(kernel::StartDriver(driver_contract::pccard::kService), STATUS_SUCCESS);
  EXPECT_TRUE(started());
  handle_ = rig_.open(cardInterface());
  ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(send(Command::DDVER).record.word[4], 0x20000u);
}

}  // namespace
