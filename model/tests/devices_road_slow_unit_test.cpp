// A network unit that stops answering its commands, answers each one late,
// or trickles its answers a byte at a time, in the middle of a run, on each
// family reached over the network: the run ends aborted with the text of a
// unit that stopped answering, and no call the client makes (its message
// pump, Stop, Abort at once or five seconds into the fault, a new Arm) holds
// it anywhere near the link's time-out.
// Bounds are on host time; the run's end is waited for as a condition.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "devices_road_fixture.h"
#include "sim/network_unit.h"
#include "testing/host_clock.h"
#include "tremolux_on_network.h"

namespace devices_test {
namespace {

using namespace std::chrono_literals;

// The link's own bound on an exchange with the unit; a call that held the
// client half of it waited on the link.
constexpr std::chrono::seconds kLinkTimeout{30};
constexpr auto kHeldAtMost = kLinkTimeout / 2;
constexpr char kStoppedAnswering[] = "The device stopped answering: it was unplugged, switched off or removed.";

struct Family {
  const char* name;
  const char* device;
  DeviceBaseChannel channel;
  RangeType range;
  sim::NetworkUnit& (*unit)();
  std::string (*useMachine)(const std::filesystem::path&);
};

sim::NetworkUnit& PelmoraPeer() { return *NetworkUnit().network(); }
sim::NetworkUnit& TremoluxPeer() { return *TremoluxUnit().network(); }

const Family kFamilies[] = {
    {"Pelmora2000", "NetworkUnit", dbcVyxChannel0, rtBipolar5, &PelmoraPeer, nullptr},
    {"Tremolux", vorq::api::testing::kNetworkTremolux, dbcTremoluxChannel1, rtBipolar10, &TremoluxPeer,
     &vorq::api::testing::UseTremoluxOnTheNetwork},
};

struct Fault {
  const char* name;
  void (*apply)(sim::NetworkUnit&);
};

const Fault kFaults[] = {
    {"Silent", [](sim::NetworkUnit& u) { u.setFault(sim::NetworkUnitFault::StopAnswering); }},
    {"Slow", [](sim::NetworkUnit& u) { u.setReplyDelay(5s); }},         // under the link's time-out
    {"Trickling", [](sim::NetworkUnit& u) { u.setReplyDrip(50ms); }},  // a byte every 50 ms
};

// What ends the run, besides the unit, and how long after the fault.
struct Ending {
  const char* name;
  HRESULT (IAcq::*call)();
  std::chrono::seconds after{0};
};

const Ending kEndings[] = {
    {"Unit", nullptr},
    {"Stop", &IAcq::Stop},
    {"Abort", &IAcq::Abort},
    {"AbortAfter5s", &IAcq::Abort, 5s},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }
void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class SlowUnitTest : public RoadAcquisitionTest,
                     public ::testing::WithParamInterface<std::tuple<Family, Fault, Ending>> {
 protected:
  static const Family& TheFamily() { return std::get<0>(GetParam()); }
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    if (TheFamily().useMachine != nullptr) {
      ASSERT_EQ(TheFamily().useMachine(folder_), "");
    }
    ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(TheFamily().device), Missing(), &device_), S_OK)
        << TakeErrorText();
    ASSERT_EQ(AddDirect(device_, TheFamily().channel, TheFamily().range)->AddToScanList(), S_OK) << TakeErrorText();
  }
  void TearDown() override {
    if (device_) {
      sim::NetworkUnit& unit = TheFamily().unit();
      unit.setFault(sim::NetworkUnitFault::None);
      unit.setReplyDelay(0ms);
      unit.setReplyDrip(0ms);
    }
    RoadAcquisitionTest::TearDown();
  }
  void ReleaseDevices() override { device_.Release(); }

  // Runs `call` and keeps the longest time it held the client.
  template <class Call>
  auto Held(test_support::HostDuration& longest, Call call) {
    const test_support::HostStopwatch watch;
    auto result = call();
    longest = std::max(longest, watch.elapsed());
    return result;
  }

  CComPtr<IDevice> device_;
};

double Seconds(test_support::HostDuration d) { return std::chrono::duration<double>(d).count(); }

TEST_P(SlowUnitTest, TheRunEndsAbortedAndNoCallWaitsOnTheLink) {
  // Named, not bound: the lambdas below capture them.
  const Family& family = std::get<0>(GetParam());
  const Fault& fault = std::get<1>(GetParam());
  const Ending& ending = std::get<2>(GetParam());
  if (ending.call != nullptr) UseManualStop();
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
  if (ending.call == nullptr) {
    ASSERT_EQ(config_->put_ScanCount(1000000), S_OK);  // only the unit can end it
  }
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  ASSERT_TRUE(WaitFor([&] { return Available() > 0; })) << "no scans came";

  fault.apply(family.unit());
  test_support::HostDuration pump{}, ended{}, rearm{};
  // The pump runs between two looks; the longest gap is what it held.
  test_support::HostStopwatch sinceLook;
  const auto look = [&](bool done) {
    pump = std::max(pump, sinceLook.elapsed());
    sinceLook = test_support::HostStopwatch();
    return done;
  };
  const test_support::HostStopwatch sinceFault;
  ASSERT_TRUE(WaitFor([&] { return look(sinceFault.elapsed() >= ending.after); }, ending.after + 5s));
  if (ending.call != nullptr) {
    ASSERT_EQ(Held(ended, [&] { return (acq_.Get()->*ending.call)(); }), S_OK) << TakeErrorText();
    EXPECT_LT(ended, kHeldAtMost) << ending.name << " waited on the link";
  }
  sinceLook = test_support::HostStopwatch();
  ASSERT_TRUE(WaitFor([&] { return look(Ended()); }, 3 * kLinkTimeout)) << "the run did not end";
  EXPECT_LT(pump, kHeldAtMost) << "the message pump waited on the link";
  // A Stop or Abort of the client ends the run as it asked, or as the unit
  // that stopped answering; the unit alone ends it aborted with the text.
  if (ending.call == nullptr) {
    EXPECT_EQ(Completion(), acsAborted);
    HRESULT error = S_OK;
    ASSERT_EQ(device_.As<_IIntDevice>()->get_InternalError(&error), S_OK);
    EXPECT_EQ(error, VYX_E_TRANSFER);
    EXPECT_EQ(TakeErrorText(), kStoppedAnswering);
  }
  SetErrorInfo(0, nullptr);
  if (ending.call != nullptr) {
    std::printf("[ held ] %s %s %s: call %.3f s, pump %.3f s\n", family.name, fault.name, ending.name,
                Seconds(ended), Seconds(pump));
    return;
  }

  // A new Arm finds the unit gone: its open waits on the link for one
  // time-out in all, and no more.
  const HRESULT again = Held(rearm, [&] { return acq_->Arm(); });
  EXPECT_LT(rearm, kLinkTimeout + kHeldAtMost) << "the new Arm waited on the link more than once";
  if (SUCCEEDED(again)) {
    test_support::HostDuration abort{};
    Held(abort, [&] { return acq_->Abort(); });
    EXPECT_LT(abort, kHeldAtMost) << "the Abort of the new run waited on the link";
    rearm = std::max(rearm, abort);
  }
  SetErrorInfo(0, nullptr);
  std::printf("[ held ] %s %s: pump %.3f s, re-Arm %.3f s\n", family.name, fault.name, Seconds(pump),
              Seconds(rearm));
}

INSTANTIATE_TEST_SUITE_P(Units, SlowUnitTest,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(kFaults),
                                            ::testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name +
                                  "_" + std::get<2>(info.param).name;
                         });

}  // namespace
}  // namespace devices_test
