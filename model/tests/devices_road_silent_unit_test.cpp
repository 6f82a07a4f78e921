// A network unit whose command side stops answering while its data still
// flows: once the link's time-out says the unit is silent the run ends
// aborted with the text every family gives, keeping every scan it counted,
// and no call the client makes meanwhile waits out the link. Host time runs
// fast, so the link's 30-s time-out passes in about a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "kernel/clock.h"
#include "sim/network_unit.h"
#include "sim/pelmora2000.h"
#include "testing/host_clock.h"

namespace devices_test {
namespace {

constexpr double kFastHostTime = 30.0;
// The link's own bound on an exchange with the unit.
constexpr std::chrono::seconds kLinkTimeout{30};

class SilentUnitRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    NetworkUnit().setInputSignal(0, sim::InputSignal{.level = 16384});
    ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8("NetworkUnit"), Missing(), &device_), S_OK) << TakeErrorText();
    ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar5)->AddToScanList(), S_OK) << TakeErrorText();
  }
  void TearDown() override {
    kernel::SetTimeScale(1.0);
    NetworkUnit().network()->setFault(sim::NetworkUnitFault::None);
    RoadAcquisitionTest::TearDown();
  }
  void ReleaseDevices() override { device_.Release(); }

  CComPtr<IDevice> device_;
};

TEST_F(SilentUnitRoadTest, TheRunEndsAbortedWithEveryCountedScanAndNoCallWaitsOutTheLink) {
  // Long enough that only the silent unit can end it.
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanCount(1000000), S_OK);
  kernel::SetTimeScale(kFastHostTime);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() > 0; })) << "no scans came";
  const LONG before = Available();

  NetworkUnit().network()->setFault(sim::NetworkUnitFault::StopAnswering);
  test_support::HostDuration longestCall{};
  const test_support::HostStopwatch sinceSilent;
  ASSERT_TRUE(WaitFor([&] {
    const test_support::HostStopwatch call;
    const bool ended = Ended();
    longestCall = std::max(longestCall, call.elapsed());
    return ended;
  })) << "the run did not end";
  EXPECT_LT(longestCall, kLinkTimeout) << "a call of the client waited out the link";
  EXPECT_LT(sinceSilent.elapsed(), 3 * kLinkTimeout);
  EXPECT_EQ(Completion(), acsAborted);
  DOUBLE acquired = 0;
  ASSERT_EQ(acq_->get_AcquiredScans(&acquired), S_OK);

  HRESULT error = S_OK;
  ASSERT_EQ(device_.As<_IIntDevice>()->get_InternalError(&error), S_OK);
  EXPECT_EQ(error, VYX_E_TRANSFER);
  EXPECT_EQ(TakeErrorText(), "The device stopped answering: it was unplugged, switched off or removed.");

  com::SafeArray data;
  LONG returned = 0;
  ASSERT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
  EXPECT_GE(returned, before);
  EXPECT_EQ(returned, static_cast<LONG>(acquired)) << "every scan counted is delivered";
  const auto values = data.Access<float>();
  ASSERT_EQ(values.size(), static_cast<std::size_t>(returned));
  for (std::size_t k = 0; k < values.size(); ++k) ASSERT_NEAR(values[k], 2.5f, 0.001f) << "scan " << k;
}

}  // namespace
}  // namespace devices_test
