// A network unit that stops answering and streaming in the middle of a run:
// its quiet stream makes the driver ask its command side, and once the
// link's time-out says the unit is silent the run ends aborted with the text
// every family gives, keeping every scan it counted, and no call the client
// makes meanwhile waits out the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "sim/network_unit.h"
#include "sim/pelmora2000.h"
#include "testing/host_clock.h"

namespace devices_test {
namespace {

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
    NetworkUnit().network()->setFault(sim::NetworkUnitFault::None);
    NetworkUnit().network()->stall(std::chrono::milliseconds(0));
    RoadAcquisitionTest::TearDown();
  }
  // The unit neither answers nor streams from now on.
  static void Silence(sim::NetworkUnit& unit) {
    unit.setFault(sim::NetworkUnitFault::StopAnswering);
    unit.stall(std::chrono::hours(1));
  }
  void ReleaseDevices() override { device_.Release(); }

  CComPtr<IDevice> device_;
};

TEST_F(SilentUnitRoadTest, TheRunEndsAbortedWithEveryCountedScanAndNoCallWaitsOutTheLink) {
  // Long enough that only the silent unit can end it.
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanCount(1000000), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() > 0; })) << "no scans came";
  const LONG before = Available();

  Silence(*NetworkUnit().network());
  test_support::HostDuration longestCall{};
  const test_support::HostStopwatch sinceSilent;
  ASSERT_TRUE(WaitFor(
      [&] {
        const test_support::HostStopwatch call;
        const bool ended = Ended();
        longestCall = std::max(longestCall, call.elapsed());
        return ended;
      },
      3 * kLinkTimeout))
      << "the run did not end";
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

// What a client calls to end its run, and how the run then ends.
struct EndingCall {
  const char* name;
  HRESULT (IAcq::*call)();
  AcqCompletionStatus completion;
};

const EndingCall kEndingCalls[] = {
    {"Stop", &IAcq::Stop, acsAborted},
    {"Disarm", &IAcq::Disarm, acsUserAborted},
};

class SilentUnitEndingCallTest : public SilentUnitRoadTest, public ::testing::WithParamInterface<EndingCall> {
 protected:
  bool ThreadActive() {
    VARIANT_BOOL active = VARIANT_TRUE;
    EXPECT_EQ(device_.As<_IIntDevice>()->get_ThreadActive(&active), S_OK);
    return active != VARIANT_FALSE;
  }
};

// The client ends its run while the driver's status question to the unit
// waits for an answer that never comes: the call returns at once, not when
// the link's time-out ends the question; that time-out then ends the run
// with the unit's text and every scan it counted.
TEST_P(SilentUnitEndingCallTest, TheCallReturnsWithoutWaitingOutTheLink) {
  const EndingCall& c = GetParam();
  UseManualStop();
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() > 0; })) << "no scans came";

  sim::NetworkUnit& unit = *NetworkUnit().network();
  const std::size_t unanswered = unit.requestsUnanswered();
  Silence(unit);
  // Nothing but the driver's status question uses the command connection
  // during the run: the first request left unanswered is it, and it holds
  // the link.
  ASSERT_TRUE(WaitFor([&] { return unit.requestsUnanswered() > unanswered; })) << "no question went out";
  const test_support::HostStopwatch sinceQuestion;
  ASSERT_EQ((acq_.Get()->*c.call)(), S_OK) << TakeErrorText();
  EXPECT_LT(sinceQuestion.elapsed(), kLinkTimeout / 2) << c.name << " waited out the link";

  ASSERT_TRUE(WaitFor([&] { return !ThreadActive() && Completion() == c.completion; }, 3 * kLinkTimeout))
      << "the run did not end";
  HRESULT error = S_OK;
  ASSERT_EQ(device_.As<_IIntDevice>()->get_InternalError(&error), S_OK);
  EXPECT_EQ(error, VYX_E_TRANSFER);
  EXPECT_EQ(TakeErrorText(), "The device stopped answering: it was unplugged, switched off or removed.");
  DOUBLE acquired = 0;
  ASSERT_EQ(acq_->get_AcquiredScans(&acquired), S_OK);
  com::SafeArray data;
  LONG returned = 0;
  ASSERT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
  EXPECT_EQ(returned, static_cast<LONG>(acquired)) << "every scan counted is delivered";
}

INSTANTIATE_TEST_SUITE_P(Calls, SilentUnitEndingCallTest, ::testing::ValuesIn(kEndingCalls),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devices_test
