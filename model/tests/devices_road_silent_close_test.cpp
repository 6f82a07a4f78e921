// A network unit that falls silent just before its client lets it go, on
// each family reached over the network, whatever the unit was doing: its
// run disarmed and stopped with the handle still held, a TTL start armed,
// an Abort's release under way, or an immediate-start run going. The
// client's close and its release of the acquisition return within the
// close's short bound of silence (3 s), never the link's 30 s nor a
// handed-over disarm's bound: an answer already on its way when the close
// began does not count as the unit answering. A unit that answers, even
// 1.5 s late at every exchange, gets its whole teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "devices_road_fixture.h"
#include "sim/network_unit.h"
#include "sim/pelmora2000.h"
#include "sim/tremolux.h"
#include "tremolux_on_network.h"

namespace devices_test {
namespace {

using namespace std::chrono_literals;
using RealClock = std::chrono::steady_clock;

// What the close and release may take on a silent unit: the close's 3-s
// bound and room for a loaded host, short of the 10 s a handed-over disarm
// and the 30 s an exchange with the unit would hold them.
constexpr auto kSilentCloseBound = 7s;
constexpr float kScanRate = 1000.0f;

struct Family {
  const char* name;
  const char* device;
  DeviceBaseChannel channel;
  sim::NetworkUnit& (*unit)();
  std::string (*useMachine)(const std::filesystem::path&);
  // A count that grows with each teardown the unit gets: what only a close
  // leaves on it (the Tremolux's expansion-bus reset, register 5 = 0x0B;
  // the Pelmora/2000's output stop, a write of register 16).
  std::size_t (*teardowns)();
};

const Family kFamilies[] = {
    {"Pelmora2000", "NetworkUnit", dbcVyxChannel0, []() -> sim::NetworkUnit& { return *NetworkUnit().network(); },
     nullptr,
     []() -> std::size_t { return NetworkUnit().writeHistory(16).size(); }},
    {"Tremolux", vorq::api::testing::kNetworkTremolux, dbcTremoluxChannel1,
     []() -> sim::NetworkUnit& { return *TremoluxUnit().network(); }, &vorq::api::testing::UseTremoluxOnTheNetwork,
     []() -> std::size_t {
       const std::vector<std::uint8_t> writes = TremoluxUnit().registerWrites(5);
       return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), std::uint8_t{0x0B}));
     }},
};

// What the unit was doing when it fell silent, and how the client then lets it go.
enum class Situation : std::uint8_t {
  AfterDisarmAndStop,  // the run ended, its handle held by ManualLock; the client lets the lock go
  StartArmed,          // a TTL start armed, no edge yet; the client releases its objects
  AbortsRelease,       // an Abort's release under way; the client releases its objects at once
  RunGoing,            // an immediate-start run going; the client releases its objects
};

struct Case {
  const char* name;
  Situation situation;
};

const Case kCases[] = {
    {"AfterDisarmAndStop", Situation::AfterDisarmAndStop},
    {"StartArmed", Situation::StartArmed},
    {"AbortsRelease", Situation::AbortsRelease},
    {"RunGoing", Situation::RunGoing},
};

// How the unit answers from just before the client lets it go.
struct Answering {
  const char* name;
  bool silent;                        // neither answers nor streams
  std::chrono::milliseconds late{0};  // otherwise each answer this late
  // An answer to a question the driver asked just before is on its way
  // (each answer late by `late` until then): it comes after the close
  // began and says nothing of whether the unit still answers; the close's
  // own exchange can only follow it.
  bool answerOnItsWay = false;
  // Silent this long before the client lets it go: the step meanwhile
  // waits on the unit, holding what it holds.
  std::chrono::milliseconds silentBefore{0};
};

const Answering kAnswerings[] = {
    {"Silent", true},
    {"SilentFor2500ms", true, 0ms, false, 2500ms},
    {"Late1500ms", false, 1500ms},
};
const Answering kAnswersOnTheirWay[] = {
    {"SilentWithAnAnswerOnItsWay", true, 2000ms, true},
    // Late, though within the close's bound, behind the question's answer.
    {"Late2000msBehindAnAnswerOnItsWay", false, 2000ms, true},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
void PrintTo(const Answering& a, std::ostream* os) { *os << a.name; }

class SilentCloseTest : public RoadAcquisitionTest,
                        public ::testing::WithParamInterface<std::tuple<Family, Case, Answering>> {
 protected:
  const Family& TheFamily() const { return std::get<0>(GetParam()); }
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    if (TheFamily().useMachine != nullptr) {
      ASSERT_EQ(TheFamily().useMachine(folder_), "");
    }
    ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(TheFamily().device), Missing(), &device_), S_OK)
        << TakeErrorText();
    ASSERT_EQ(AddDirect(device_, TheFamily().channel, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  }
  void TearDown() override {
    TheFamily().unit().setHealthy();
    RoadAcquisitionTest::TearDown();
  }
  void ReleaseDevices() override { device_.Release(); }

  // The client lets everything go, as a program does at its end.
  void ReleaseEverything() {
    device_.Release();
    devices_.Release();
    config_.Release();
    store_.Release();
    acq_.Release();
    system_->Close();
    system_.Release();
  }

  CComPtr<IDevice> device_;
};

TEST_P(SilentCloseTest, TheCloseReturnsWithinItsBoundOrTheTeardownIsWhole) {
  const Family& family = TheFamily();
  const Case& c = std::get<1>(GetParam());
  const Answering& answering = std::get<2>(GetParam());
  sim::NetworkUnit& unit = family.unit();
  UseManualStop();
  ASSERT_EQ(config_->put_ScanRate(kScanRate), S_OK) << TakeErrorText();
  if (c.situation == Situation::StartArmed) {
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> start;
    ASSERT_EQ(starts->get_ItemByType(sttTTLRising, &start), S_OK) << TakeErrorText();
    ASSERT_EQ(start->UseAsAcqStart(), S_OK) << TakeErrorText();
  }
  if (c.situation == Situation::AfterDisarmAndStop) {
    ASSERT_EQ(device_->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  }
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  if (answering.answerOnItsWay) unit.setReplyDelay(answering.late);
  if (c.situation == Situation::StartArmed) {
    // The step has run a while on the armed unit, its stream quiet.
    const RealClock::time_point armed = RealClock::now();
    ASSERT_TRUE(WaitFor([&] { return RealClock::now() - armed >= 1500ms; }));
    ASSERT_FALSE(Ended());
  } else {
    ASSERT_TRUE(WaitFor([&] { return Available() > 0 || Ended(); })) << "no scans came";
    ASSERT_FALSE(Ended()) << TakeErrorText();
  }
  if (c.situation == Situation::AfterDisarmAndStop) {
    ASSERT_EQ(acq_->Stop(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended(); })) << "the run did not end";
    // The run's disarm and stop are done once the device opens again; the
    // handle stays, held by the lock.
    VARIANT_BOOL available = VARIANT_FALSE;
    ASSERT_EQ(device_->IsDeviceAvailable(&available), S_OK);
    ASSERT_EQ(available, VARIANT_TRUE);
  }
  const std::size_t teardownsBefore = family.teardowns();

  if (answering.answerOnItsWay) {
    // The step asks the armed unit, its stream quiet, a question each
    // second: one has just reached the unit, its answer due seconds later.
    const std::size_t asked = unit.requests().size();
    ASSERT_LT(asked, sim::NetworkUnit::kRequestsKept) << "the unit's record of requests no longer grows";
    ASSERT_TRUE(WaitFor([&] { return unit.requests().size() > asked; })) << "no question went out";
  }
  const std::size_t answerBytes = unit.answerBytesSent();
  if (answering.silent) {
    unit.setFault(sim::NetworkUnitFault::StopAnswering);
    unit.stall(std::chrono::hours(1));
  } else {
    unit.setReplyDelay(answering.late);
  }
  if (answering.silentBefore.count() != 0) {
    const RealClock::time_point silenced = RealClock::now();
    ASSERT_TRUE(WaitFor([&] { return RealClock::now() - silenced >= answering.silentBefore; }));
  }
  const RealClock::time_point start = RealClock::now();
  switch (c.situation) {
    case Situation::AfterDisarmAndStop:
      device_->put_ManualLock(VARIANT_FALSE);
      break;
    case Situation::AbortsRelease:
      ASSERT_EQ(acq_->Abort(), S_OK) << TakeErrorText();
      [[fallthrough]];
    case Situation::StartArmed:
    case Situation::RunGoing:
      ReleaseEverything();
      break;
  }
  const double took = std::chrono::duration<double>(RealClock::now() - start).count();
  const bool answeredSince = unit.answerBytesSent() > answerBytes;
  unit.setHealthy();
  const std::size_t teardowns = family.teardowns() - teardownsBefore;
  std::printf("[ figures ] %s %s %s: the close returned after %.2f s, teardown %s\n", family.name, c.name,
              answering.name, took, teardowns > 0 ? "sent" : "not sent");
  if (answering.answerOnItsWay) {
    EXPECT_TRUE(answeredSince) << "no answer was on its way when the close began";
  }
  if (answering.silent) {
    EXPECT_LT(took, std::chrono::duration<double>(kSilentCloseBound).count())
        << "the close waited on a silent unit past its bound";
  } else {
    EXPECT_GT(teardowns, 0u) << "a unit that answers did not get its teardown";
  }
}

const auto kRowName = [](const auto& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
         std::get<2>(info.param).name;
};

INSTANTIATE_TEST_SUITE_P(Units, SilentCloseTest,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kAnswerings)),
                         kRowName);
// An answer on its way needs a question out: the step asks an armed unit
// whose stream is quiet.
INSTANTIATE_TEST_SUITE_P(UnitsAsked, SilentCloseTest,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::Values(kCases[1]),
                                            ::testing::ValuesIn(kAnswersOnTheirWay)),
                         kRowName);

}  // namespace
}  // namespace devices_test
