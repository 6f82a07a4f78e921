// The Tremolux unit's transfer through the library at the edges of its
// pace: a slow run's scans reach the caller while the run goes on (not a
// half FIFO at a time), a unit unplugged mid-run keeps the scan count it
// had reached, and the network unit's count runs into a buffer that keeps
// every scan deliver them all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "api_fixture.h"
#include "sim/machine.h"
#include "sim/tremolux.h"
#include "testing/wait_until.h"
#include "tremolux_on_network.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

constexpr LONG kScanCounterItem = 66;
constexpr std::uint16_t kLevels[] = {0x1234, 0x5678};
constexpr DWORD kChannels = 2;
constexpr DWORD kCycleMask = 13;  // the buffer cycles, as the object model asks for it
// Every scan kept until the caller reads after the run (the object model's
// Driver buffer mode).
constexpr DWORD kKeepMask = kCycleMask | 0x10;
constexpr auto kRunBound = std::chrono::seconds(60);

// Channels 1 and 2, immediate start, `scans` scans at `rate` scans a second
// into a buffer of `scans` with the transfer mask `mask`.
void ArmCountRun(long handle, DWORD scans, float rate, DWORD mask) {
  const DWORD channels[] = {1, 2}, gains[] = {0, 0}, flags[] = {2, 2};
  float actual = 0;
  ASSERT_EQ(vyxSetAcquisitionMode(handle, 0, 0, scans), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetClockSource(handle, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetScanList(handle, channels, gains, flags, kChannels), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle, 0, 0, 0, 0, 0, 0, 0, 0, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle, 10, 0, 0, 0, 0, 0, 0, 0, 1), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetRate(handle, 1, 1, rate, &actual), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTransferBuffer(handle, nullptr, scans, mask), VYX_ERROR_NONE);
  ASSERT_EQ(vyxStartTransfer(handle), VYX_ERROR_NONE);
  ASSERT_EQ(vyxArm(handle), VYX_ERROR_NONE);
}

class TremoluxTransferTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    handle_ = open("Tremolux1");
    ASSERT_NE(handle_, VYX_INVALID_HANDLE) << "error " << lastError();
    unit().setInputSignal(1, sim::InputSignal{.level = kLevels[0]});
    unit().setInputSignal(2, sim::InputSignal{.level = kLevels[1]});
  }
  void TearDown() override {
    unit().setFault(sim::TremoluxFault::Unplugged, false);
    ApiTest::TearDown();
  }
  sim::Tremolux& unit() { return dynamic_cast<sim::Tremolux&>(*sim::runningMachine()->unitOn(1)); }
  // Channels 1 and 2, immediate start, `scans` scans at `rate` scans a second.
  void armRun(DWORD scans, float rate) { ArmCountRun(handle_, scans, rate, kCycleMask); }

  // Reads what waits, checking every sample's level; the scans read.
  DWORD drain() {
    DWORD bits = 0, waiting = 0;
    vyxGetTransferStatus(handle_, &bits, &waiting);
    std::vector<SHORT> data(kChannels * waiting);
    DWORD read = 0;
    if (waiting > 0) {
      EXPECT_EQ(vyxReadBufferedData(handle_, data.data(), waiting, 0, &read), VYX_ERROR_NONE);
    }
    for (std::size_t i = 0; i < kChannels * read; ++i)
      EXPECT_EQ(static_cast<std::uint16_t>(data[i]), kLevels[i % kChannels]) << "sample " << i;
    return read;
  }
  // Samples the unit has stored since its sample clock started.
  std::size_t unitSamples() { return unit().sampleStoreTimes().size(); }

  long handle_ = VYX_INVALID_HANDLE;
};

// 400 scans at 200 a second: 800 samples, far below the FIFO's half-full
// level, must still come to the caller while the unit scans, and all of them.
TEST_F(TremoluxTransferTest, ASlowRunsScansArriveWhileItRunsAndAllOfThem) {
  constexpr DWORD kScans = 400;
  armRun(kScans, 200);
  DWORD bits = 0, waiting = 0;
  std::size_t storedAtFirstData = 0;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        if (vyxGetTransferStatus(handle_, &bits, &waiting) != VYX_ERROR_NONE) return true;
        storedAtFirstData = unitSamples();
        return waiting > 0;
      },
      kRunBound));
  ASSERT_GT(waiting, 0u) << "error " << lastError();
  EXPECT_LT(storedAtFirstData, kScans * kChannels) << "the first scans came only once the run was over";
  DWORD read = 0;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        read += drain();
        return read >= kScans || vyxGetTransferStatus(handle_, &bits, &waiting) != VYX_ERROR_NONE;
      },
      kRunBound));
  EXPECT_EQ(read, kScans);
  EXPECT_EQ(vyxGetTransferStatus(handle_, &bits, &waiting), VYX_ERROR_NONE);
}

// The unit goes away mid-run: the run ends with an error, and the scan
// counter stays at the scans the unit delivered.
TEST_F(TremoluxTransferTest, AnUnpluggedUnitKeepsItsScanCount) {
  constexpr DWORD kScans = 20'000;
  armRun(kScans, 1000);
  DWORD read = 0, bits = 0, waiting = 0;
  ASSERT_TRUE(test_support::WaitUntil([&] { return (read += drain()) >= 200; }, kRunBound)) << "error " << lastError();
  unit().setFault(sim::TremoluxFault::Unplugged, true);
  // The caller keeps reading while the run winds down, so a slow host's
  // late end never fills the buffer.
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        if (vyxGetTransferStatus(handle_, &bits, &waiting) != VYX_ERROR_NONE || bits == 0) return true;
        read += drain();
        return false;
      },
      kRunBound));
  DWORD counter = 0;
  ASSERT_EQ(vyxGetInfo(handle_, 0, kScanCounterItem, &counter), VYX_ERROR_NONE);
  EXPECT_GE(counter, read);
  EXPECT_LT(counter, kScans);
  read += drain();
  EXPECT_GE(counter, read) << "the count covers every scan the caller got";
}

// The network unit's count runs into a buffer that keeps every scan, as
// the object model reads it once the run has ended: the unit's idle comes a
// frame after its last scans, and a buffer holding exactly the count while
// the unit winds down is not a full one. No error, every scan.
TEST_F(ApiTest, NetworkTremoluxCountRunsIntoAKeptBufferDeliverEveryScan) {
  ASSERT_EQ(UseTremoluxOnTheNetwork(folder_), "");
  const long handle = open(kNetworkTremolux);
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  struct Run {
    float rate;
    DWORD scans;
  };
  for (const Run run : {Run{100, 300}, Run{1000, 3000}, Run{10'000, 30'000}}) {
    SCOPED_TRACE(run.rate);
    ArmCountRun(handle, run.scans, run.rate, kKeepMask);
    if (HasFatalFailure()) break;
    DWORD bits = 0, waiting = 0;
    LONG error = VYX_ERROR_NONE;
    // As the object model's Driver mode asks: active while bits 1 and 4 are set.
    ASSERT_TRUE(test_support::WaitUntil(
        [&] {
          error = vyxGetTransferStatus(handle, &bits, &waiting);
          return error != VYX_ERROR_NONE || (bits & 5) != 5;
        },
        kRunBound));
    EXPECT_EQ(error, VYX_ERROR_NONE);
    std::vector<SHORT> data(kChannels * run.scans);
    DWORD read = 0;
    EXPECT_EQ(vyxReadBufferedData(handle, data.data(), run.scans, 1, &read), VYX_ERROR_NONE);
    EXPECT_EQ(read, run.scans);
    std::printf("[ figures ] kept buffer, %.0f Hz: error %ld, %lu of %lu scans\n", run.rate, static_cast<long>(error),
                static_cast<unsigned long>(read), static_cast<unsigned long>(run.scans));
    vyxDisarm(handle);
    vyxStopTransfer(handle);
  }
}

}  // namespace
}  // namespace vorq::api::testing
