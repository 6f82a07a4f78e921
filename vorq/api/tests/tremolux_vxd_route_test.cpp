// The Tremolux unit under the 9x personality through the library: on a
// machine with the unit on LPT1, "Tremolux1" (slot 0) opens through TRMLUX0
// and two direct inputs come back at their levels in two runs back to back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_fixture.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "sim/tremolux.h"
#include "testing/wait_until.h"
#include "tremolux_first_port.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

// Runs each test with the process-wide OS family switched to Windows 9x, and puts NT back
// afterwards so that later tests in the same process do not inherit the switch. The fixture
// prepares the machine and leaves opening the unit to the test, which configures the acquisition
// once and then repeats only buffer, start, arm, read and stop.
class TremoluxVxdRouteTest : public ApiTest {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    ApiTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the machine change would go ahead on a half-built fixture.
    if (HasFatalFailure()) return;
    const std::string error = UseTremoluxOnFirstPort(folder_);
    ASSERT_EQ(error, "");
  }
  void TearDown() override {
    // The base teardown comes first so that it still runs under the family the test used.
    ApiTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
};

TEST_F(TremoluxVxdRouteTest, TwoDirectInputsComeBackAtTheirLevelsTwiceThroughTrmlux0) {
  constexpr std::uint16_t kLevels[] = {0x2345, 0x6789};
  FirstPortTremolux().setInputSignal(1, sim::InputSignal{.level = kLevels[0]});
  FirstPortTremolux().setInputSignal(2, sim::InputSignal{.level = kLevels[1]});
  const long handle = open(kFirstPortTremolux);
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_TRUE(kernel::IsDriverRunning("TRMLUX0"));
  EXPECT_FALSE(kernel::IsDriverRunning("TRMLUX")) << "the 9x route loads no NT driver";

  constexpr DWORD kScans = 1000;
  const DWORD channels[] = {1, 2}, gains[] = {0, 0}, flags[] = {2, 2};
  float actual = 0;
  ASSERT_EQ(vyxSetAcquisitionMode(handle, 0, 0, kScans), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetClockSource(handle, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetScanList(handle, channels, gains, flags, 2), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle, 0, 0, 0, 0, 0, 0, 0, 0, 0), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetTriggerEvent(handle, 10, 0, 0, 0, 0, 0, 0, 0, 1), VYX_ERROR_NONE);
  ASSERT_EQ(vyxSetRate(handle, 1, 1, 2000, &actual), VYX_ERROR_NONE);
  // Scan list, triggers and rate carry over from before the loop, so the second pass also shows
  // that they survive a finished run.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(vyxSetTransferBuffer(handle, nullptr, kScans, 13), VYX_ERROR_NONE) << "run " << run;
    ASSERT_EQ(vyxStartTransfer(handle), VYX_ERROR_NONE) << "run " << run;
    ASSERT_EQ(vyxArm(handle), VYX_ERROR_NONE) << "run " << run;
    DWORD bits = 0, waiting = 0;
    ASSERT_TRUE(test_support::WaitUntil([&] {
      // An error ends the wait too, instead of running into the timeout; the status call after it
      // tells the two outcomes apart.
      return vyxGetTransferStatus(handle, &bits, &waiting) != VYX_ERROR_NONE || (bits == 0 && waiting == kScans);
    })) << "run " << run << ": bits " << bits << " waiting " << waiting;
    ASSERT_EQ(vyxGetTransferStatus(handle, &bits, &waiting), VYX_ERROR_NONE);
    std::vector<SHORT> data(2 * kScans, 0);
    DWORD read = 0;
    ASSERT_EQ(vyxReadBufferedData(handle, data.data(), kScans, 0, &read), VYX_ERROR_NONE);
    ASSERT_EQ(read, kScans) << "run " << run;
    // Samples interleave by scan: even indexes hold channel 1 (0x2345), odd ones channel 2
    // (0x6789), 2000 in all.
    for (std::size_t i = 0; i < data.size(); ++i)
      ASSERT_EQ(static_cast<std::uint16_t>(data[i]), kLevels[i % 2]) << "run " << run << " sample " << i;
    ASSERT_EQ(vyxStopTransfer(handle), VYX_ERROR_NONE) << "run " << run;
  }
}

}  // namespace
}  // namespace vorq::api::testing
