// Transfers ended in the middle by ADC_STOP and ADC_DISARM, back to back on
// one handle, under both shells: the NT driver, whose event task is a
// thread, and TRMLUX0, whose event task is a chain of the manager's events.
// Whatever step of the ended transfer is still on its way must neither keep
// the next arm from being taken nor keep the next transfer from running.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/acq_status.h"
#include "host_fixture.h"
#include "kernel/caller_buffers.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "testing/wait_until.h"

namespace tremolux_host_test {
namespace {

namespace bit = drivers::common::acqbit;

struct Shell {
  const char* name;
  kernel::OsFamily family;
  const char* service;  // the driver the host starts; unit 0 is "\\.\TRMLUX0" under both
};

constexpr Shell kShells[] = {
    {"NtThread", kernel::OsFamily::WindowsNT, "TRMLUX"},
    {"VxdEventChain", kernel::OsFamily::Windows9x, "TRMLUX0"},
};

class TremoluxStopDisarmTest : public TremoluxHostTest, public ::testing::WithParamInterface<Shell> {
 protected:
  static constexpr std::uint16_t kLevel1 = 0x1357, kLevel2 = 0x6420;
  static constexpr std::uint32_t kBufferSamples = 200'000;
  // Far more than arrive before the stop: each transfer is still running
  // when it is ended.
  static constexpr std::uint32_t kPostCount = 10'000'000;
  // 5,000 scans a second: slow enough that a sanitized build on a busy
  // host keeps the unit's FIFO from overrunning, fast enough that every
  // step of the event task finds samples.
  static constexpr std::uint32_t kPeriodNs = 200'000;

  void SetUp() override {
    kernel::SetOsFamily(GetParam().family);
    buildMachine();
    writeUnitKey(kParallelUnit, 3);
    parallelUnit().setInputSignal(1, sim::InputSignal{.level = kLevel1});
    parallelUnit().setInputSignal(2, sim::InputSignal{.level = kLevel2});
    ASSERT_EQ(rig_.startDriver(GetParam().service), STATUS_SUCCESS);
    handle_ = open(kParallelUnit);
    ASSERT_NE(handle_, kernel::INVALID_HANDLE_VALUE);
    configure();
  }
  void TearDown() override {
    TremoluxHostTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }

  void configure() {
    std::vector<driver_contract::ScanEntry> entries = {{1, 0, 2}, {2, 0, 2}};
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof entries[0]);
    ASSERT_EQ(send(handle_, Command::ADC_CONFIG,
                   CommandRecord::with({{AdcConfig::acqMode, 0},
                                        {AdcConfig::postCount, kPostCount},
                                        {AdcConfig::periodMs, 0},
                                        {AdcConfig::periodNs, kPeriodNs},
                                        {AdcConfig::scanSequence, scan.address()},
                                        {AdcConfig::chanCount, 2}}))
                  .errorCode(),
              0u);
  }

  CommandRecord status() { return send(handle_, Command::ADC_STATUS); }

  // One transfer: armed, started, and ended by ADC_STOP and ADC_DISARM
  // while its data still comes, once the transfer count has grown at two
  // looks (a run whose event task stopped after one step stops growing). All it moved is at its levels, nothing beyond, and the run is
  // left neither armed nor transferring.
  void transferStoppedInTheMiddle(int round) {
    SCOPED_TRACE("transfer " + std::to_string(round));
    std::fill(buffer_.begin(), buffer_.end(), 0);
    ASSERT_EQ(send(handle_, Command::ADC_ARM).errorCode(), 0u) << "the arm after the last disarm\n" << driverLog(handle_);
    // Each sample is read as it comes: the transfer is under way within a
    // few scans of the unit's time, not a FIFO block of them (the simulated
    // processor serves every microsecond of the unit's time, which on a
    // loaded host or in a sanitized build runs far slower than real time).
    ASSERT_EQ(send(handle_, Command::ADC_START,
                   CommandRecord::with({{AdcStart::bufferSamples, kBufferSamples},
                                        {AdcStart::flags, AdcStart::kLastSampleMode},
                                        {AdcStart::buffer, token_.address()}}))
                  .errorCode(),
              0u);
    CommandRecord now;
    std::uint32_t first = 0;
    for (const char* what : {"the transfer brought nothing", "the transfer stopped bringing samples"}) {
      ASSERT_TRUE(test_support::WaitUntil([&] {
        now = status();
        return now[AdcStatus::transferred] > first || now.errorCode() != 0;
      })) << what << "\n"
          << driverLog(handle_);
      ASSERT_EQ(now.errorCode(), 0u);
      first = now[AdcStatus::transferred];
    }
    ASSERT_NE(now[AdcStatus::status] & bit::kTransferActive, 0u) << "ended before its stop";

    EXPECT_EQ(send(handle_, Command::ADC_STOP).errorCode(), 0u);
    EXPECT_EQ(send(handle_, Command::ADC_DISARM).errorCode(), 0u);
    now = status();
    EXPECT_EQ(now[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive), 0u);
    const std::uint32_t transferred = now[AdcStatus::transferred];
    ASSERT_GE(transferred, first);
    ASSERT_LT(transferred, kBufferSamples) << "the buffer filled: the transfer was not stopped in its middle";
    for (std::uint32_t k = 0; k < transferred; ++k) ASSERT_EQ(buffer_[k], k % 2 == 0 ? kLevel1 : kLevel2) << "sample " << k;
    EXPECT_EQ(buffer_[transferred], 0u) << "nothing is written beyond the count";
  }

  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
  std::vector<std::uint16_t> buffer_ = std::vector<std::uint16_t>(kBufferSamples + 1, 0);
  kernel::ScopedCallerBuffer token_{buffer_.data(), buffer_.size() * sizeof(std::uint16_t)};
};

// Three transfers back to back, each stopped and disarmed in the middle,
// taken many times over: the step of an ended transfer can be anywhere in
// its period when the next commands come.
TEST_P(TremoluxStopDisarmTest, EachArmAfterAStopAndDisarmIsTakenAndItsTransferBringsItsSamples) {
  constexpr int kRuns = 2, kTransfersPerRun = 3;
  for (int round = 0; round < kRuns * kTransfersPerRun && !HasFailure(); ++round) transferStoppedInTheMiddle(round);
}

INSTANTIATE_TEST_SUITE_P(BothShells, TremoluxStopDisarmTest, ::testing::ValuesIn(kShells),
                         [](const ::testing::TestParamInfo<Shell>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tremolux_host_test
