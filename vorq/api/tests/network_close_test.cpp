// The close of a network unit through the library, on both families, with
// whatever else is under way on the unit: another thread's stop waiting on
// it, or the end of a run just disarmed and stopped (the event step still
// finishing the disarm and the stream). A unit that sends nothing (silent,
// or answering only 10 s late) frees the close, and the stop of the other
// thread, within the close's short bound of silence (3 s), never the link's
// 30 s; a unit answering 1.5 s late at every exchange gets its whole
// teardown.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "api_fixture.h"
#include "sim/machine.h"
#include "sim/network_unit.h"
#include "sim/pelmora2000.h"
#include "sim/tremolux.h"
#include "testing/wait_until.h"
#include "tremolux_on_network.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What a close may take on a unit that sends nothing: the close's 3-s bound
// and room for a loaded host, well short of the 10 s a unit 10 s late
// would hold it, or the link's 30 s.
constexpr auto kSilentCloseBound = 8s;
// Silent closes in a row right after a disarm and stop: a close held by
// what the step still does at the run's end shows now and then, not every
// time.
constexpr int kClosesInARow = 50;

template <class Model>
Model& modelOnMachine() {
  for (const auto& device : sim::runningMachine()->devices())
    if (auto* model = dynamic_cast<Model*>(device.get())) return *model;
  throw std::runtime_error("no such network unit on the machine");
}

struct Family {
  const char* name;
  const char* alias;
  std::string (*useMachine)(const std::filesystem::path&);  // null: the default machine has it
  DWORD channels[2];
  DWORD gains[2];
  sim::NetworkUnit& (*peer)();
  // Grows with each teardown the unit gets: what only a close leaves on it
  // (the Tremolux's expansion-bus reset, register 5 = 0x0B; the
  // Pelmora/2000's output stop, a write of register 16).
  std::size_t (*teardowns)();
};

const Family kFamilies[] = {
    {"Pelmora2000", "NetworkUnit", nullptr, {0, 1}, {1, 1},
     []() -> sim::NetworkUnit& { return *modelOnMachine<sim::Pelmora2000>().network(); },
     []() -> std::size_t { return modelOnMachine<sim::Pelmora2000>().writeHistory(16).size(); }},
    {"Tremolux", kNetworkTremolux, &UseTremoluxOnTheNetwork, {1, 2}, {0, 0},
     []() -> sim::NetworkUnit& { return *modelOnMachine<sim::Tremolux>().network(); },
     []() -> std::size_t {
       const std::vector<std::uint8_t> writes = modelOnMachine<sim::Tremolux>().registerWrites(5);
       return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), std::uint8_t{0x0B}));
     }},
};

// What is under way on the unit when its client closes it.
enum class UnderWay : std::uint8_t {
  StopOnAnotherThread,  // the run disarmed, then stopped by another thread, which waits on the unit
  RunJustEnded,         // the run disarmed and stopped just before; the unit falls silent then
};

// How the unit answers from just before the close on.
struct Answering {
  const char* name;
  bool silent;                        // neither answers nor streams
  std::chrono::milliseconds late{0};  // otherwise each answer this late
  bool teardownOwed = false;          // a unit that answers within the close's bound
};

struct Row {
  const char* name;
  UnderWay underWay;
  Answering answering;
  int closes = 1;
  // The unit sends only what its protocol gives it: no close of the data
  // connection in answer to the release, no end mark, no idle frame.
  bool partsOnly = false;
};

const Row kRows[] = {
    {"StopOnAnotherThread_Silent", UnderWay::StopOnAnotherThread, {"Silent", true}},
    {"StopOnAnotherThread_Late10s", UnderWay::StopOnAnotherThread, {"Late10s", false, 10s}},
    {"StopOnAnotherThread_Late1500ms", UnderWay::StopOnAnotherThread, {"Late1500ms", false, 1500ms, true}},
    {"StopOnAnotherThread_Silent_PartsOnly", UnderWay::StopOnAnotherThread, {"Silent", true}, 1, true},
    {"RunJustEnded_Silent_PartsOnly", UnderWay::RunJustEnded, {"Silent", true}, kClosesInARow, true},
    {"RunJustEnded_Late1500ms", UnderWay::RunJustEnded, {"Late1500ms", false, 1500ms, true}},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }
void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Whether a thread of this process sleeps (waits on a lock, an event or a
// delay) rather than runs.
bool threadSleeps(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t state = line.rfind(')');
  return state != std::string::npos && state + 2 < line.size() && line[state + 2] == 'S';
}

class NetworkCloseTest : public ApiTest, public ::testing::WithParamInterface<std::tuple<Family, Row>> {
 protected:
  const Family& family() const { return std::get<0>(GetParam()); }
  const Row& row() const { return std::get<1>(GetParam()); }

  void SetUp() override {
    ApiTest::SetUp();
    if (HasFatalFailure()) return;
    if (family().useMachine != nullptr) {
      ASSERT_EQ(family().useMachine(folder_), "");
    }
  }
  void TearDown() override {
    family().peer().setHealthy();
    ApiTest::TearDown();
  }

  // Two inputs at 1 kHz, round and round into a cycling buffer, until the
  // client ends the run; once scans have come.
  long openAndRun() {
    const long handle = vyxOpen(family().alias);
    EXPECT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
    if (handle == VYX_INVALID_HANDLE) return handle;
    const DWORD flags[] = {2, 2};
    float actual = 0;
    const std::function<LONG()> steps[] = {
        [&] { return vyxSetAcquisitionMode(handle, 0, 0, 100'000'000); },
        [&] { return vyxSetClockSource(handle, 0); },
        [&] { return vyxSetScanList(handle, family().channels, family().gains, flags, 2); },
        [&] { return vyxSetTriggerEvent(handle, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
        [&] { return vyxSetTriggerEvent(handle, 10, 0, 0, 0, 0, 0, 0, 0, 1); },
        [&] { return vyxSetRate(handle, 1, 1, 1000, &actual); },
        [&] { return vyxSetTransferBuffer(handle, nullptr, 1000, 13); },
        [&] { return vyxStartTransfer(handle); },
        [&] { return vyxArm(handle); },
    };
    for (const auto& step : steps) EXPECT_EQ(step(), VYX_ERROR_NONE);
    EXPECT_TRUE(test_support::WaitUntil([&] {
      DWORD bits = 0, waiting = 0;
      return vyxGetTransferStatus(handle, &bits, &waiting) != VYX_ERROR_NONE || waiting > 0;
    })) << "no scans came";
    return handle;
  }

  void setAnswering(const Answering& answering) {
    sim::NetworkUnit& unit = family().peer();
    if (answering.silent) {
      unit.setFault(sim::NetworkUnitFault::StopAnswering);
      unit.stall(std::chrono::hours(1));
    } else {
      unit.setReplyDelay(answering.late);
    }
  }
};

TEST_P(NetworkCloseTest, TheCloseIsFreedWithinItsBoundOrTheUnitGetsItsTeardown) {
  const Row& r = row();
  double longest = 0;
  int teardownsMissing = 0;
  for (int close = 0; close < r.closes; ++close) {
    family().peer().setPartsOnly(r.partsOnly);
    const long handle = openAndRun();
    ASSERT_NE(handle, VYX_INVALID_HANDLE);
    const std::size_t teardownsBefore = family().teardowns();
    std::atomic<pid_t> stopper{0};
    std::atomic<bool> stopped{false};
    Clock::time_point stopReturned{};
    std::thread stop;
    if (r.underWay == UnderWay::RunJustEnded) {
      EXPECT_EQ(vyxDisarm(handle), VYX_ERROR_NONE);
      EXPECT_EQ(vyxStopTransfer(handle), VYX_ERROR_NONE);
      setAnswering(r.answering);
    } else {
      setAnswering(r.answering);
      EXPECT_EQ(vyxDisarm(handle), VYX_ERROR_NONE);
      stop = std::thread([&] {
        stopper = static_cast<pid_t>(syscall(SYS_gettid));
        vyxStopTransfer(handle);
        stopReturned = Clock::now();
        stopped = true;
      });
      // The stop waits on the unit (the disarm it follows is not done).
      EXPECT_TRUE(test_support::WaitUntil([&] { return stopper != 0 && (stopped || threadSleeps(stopper)); }));
      EXPECT_FALSE(stopped) << "the stop did not wait on the unit";
    }
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(vyxClose(handle), VYX_ERROR_NONE);
    const Clock::time_point closed = Clock::now();
    if (stop.joinable()) stop.join();
    // The close and the stop it met: both are free once the later returns.
    const double took = seconds(std::max(closed, stopReturned) - start);
    family().peer().setHealthy();
    const bool teardown = family().teardowns() > teardownsBefore;
    longest = std::max(longest, took);
    if (!teardown) ++teardownsMissing;
    if (r.closes == 1)
      std::printf("[ figures ] %s %s: the close and what it met returned after %.2f s, teardown %s\n", family().name,
                  r.name, took, teardown ? "sent" : "not sent");
    if (r.answering.teardownOwed) {
      EXPECT_TRUE(teardown) << "a unit that answers did not get its teardown";
    } else {
      EXPECT_LT(took, seconds(kSilentCloseBound)) << "close " << close << " waited on the unit past its bound";
    }
    if (HasFailure()) break;
  }
  if (r.closes > 1)
    std::printf("[ figures ] %s %s: %d closes, the longest %.2f s, %d without teardown\n", family().name, r.name,
                r.closes, longest, teardownsMissing);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, NetworkCloseTest,
                         ::testing::Combine(::testing::ValuesIn(kFamilies), ::testing::ValuesIn(kRows)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vorq::api::testing
