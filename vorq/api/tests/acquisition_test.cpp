// Acquisitions through the library on the simulated Ostrane/2000 board and
// both Pelmora/2000 units (parallel port and network), set up in the order
// the object model arms a device: mode, clock, scan list, triggers, rate,
// transfer buffer, start of the transfer, arm.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

#include "api_fixture.h"
#include "kernel/clock.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "sim/pelmora2000.h"
#include "testing/host_clock.h"
#include "testing/loopback_ports.h"
#include "testing/wait_until.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

constexpr DWORD kChannels[] = {3, 0, 2, 1};
constexpr DWORD kChannelCount = 4;
constexpr DWORD kBipolar = 2;
const LONG kOneLong[1] = {0};
const float kOneFloat[1] = {0};

struct Status {
  LONG error;
  DWORD bits;
  DWORD waiting;
};

// A device of the default machine and its overrun knob.
struct Device {
  const char* alias;
  LONG notSupported;  // its driver's number
  void (*setOverrun)(bool on);  // null: no knob that reaches the driver
  // Host time per real time. The parallel link moves each sample through the
  // simulated port, so a unit run faster than its host can drain overruns
  // for real (a slow sanitizer build, a busy machine). A network unit must
  // answer its command side within a second of host time while it streams,
  // which a loaded machine cannot promise much faster than real time.
  double timeScale;
};

void boardOverrun(bool on) {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* board = dynamic_cast<sim::Ostrane2000Board*>(model.get())) board->setFault(sim::Ostrane2000Fault::FifoOverrun, on);
  }
}
void parallelUnitOverrun(bool on) {
  dynamic_cast<sim::Pelmora2000&>(*sim::runningMachine()->unitOn(0)).setFault(sim::Pelmora2000Fault::FifoOverrun, on);
}

void networkUnitOverrun(bool on) {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* unit = dynamic_cast<sim::Pelmora2000*>(model.get())) unit->setFault(sim::Pelmora2000Fault::FifoOverrun, on);
  }
}

const Device kDevices[] = {
    {"PciBoard", 43, boardOverrun, 10.0},
    {"Unit1", 128, parallelUnitOverrun, 2.0},
    {"NetworkUnit", 128, networkUnitOverrun, 2.0},
};

struct Plan {
  LONG mode = 0;
  DWORD scans = 1000;
  LONG startSource = 0;
  LONG stopSource = 10;
  float rate = 1000;
  DWORD bufferScans = 1000;
  DWORD mask = 13;
};

class AcquisitionTest : public ApiTest, public ::testing::WithParamInterface<Device> {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    kernel::SetTimeScale(GetParam().timeScale);
    handle_ = open(GetParam().alias);
    ASSERT_NE(handle_, VYX_INVALID_HANDLE) << "error " << lastError();
  }
  void TearDown() override {
    ApiTest::TearDown();
    kernel::SetTimeScale(1.0);
  }

  // Every call in the model's arm order; the first failure's number.
  LONG arm(const Plan& plan) {
    const DWORD gains[kChannelCount] = {1, 1, 1, 1};
    const DWORD flags[kChannelCount] = {kBipolar, kBipolar, kBipolar, kBipolar};
    float actual = 0;
    const std::function<LONG()> steps[] = {
        [&] { return vyxSetAcquisitionMode(handle_, plan.mode, 0, plan.scans); },
        [&] { return vyxSetClockSource(handle_, 0); },
        [&] { return vyxSetScanList(handle_, kChannels, gains, flags, kChannelCount); },
        [&] { return vyxSetTriggerEvent(handle_, plan.startSource, 0, 0, 0, 0, 0, 0, 0, 0); },
        [&] { return vyxSetTriggerEvent(handle_, plan.stopSource, 0, 0, 0, 0, 0, 0, 0, 1); },
        [&] { return vyxSetRate(handle_, 1, 1, plan.rate, &actual); },
        [&] { return vyxSetTransferBuffer(handle_, nullptr, plan.bufferScans, plan.mask); },
        [&] { return vyxStartTransfer(handle_); },
        [&] { return vyxArm(handle_); },
    };
    for (const auto& step : steps) {
      if (const LONG error = step()) return error;
    }
    EXPECT_FLOAT_EQ(actual, plan.rate);
    return VYX_ERROR_NONE;
  }

  Status status() {
    Status s{};
    s.error = vyxGetTransferStatus(handle_, &s.bits, &s.waiting);
    return s;
  }
  // Polls the status until `done` holds (bounded); the bits seen on the way.
  std::vector<DWORD> waitFor(const std::function<bool(const Status&)>& done) {
    std::vector<DWORD> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const Status s = status();
      if (seen.empty() || seen.back() != s.bits) seen.push_back(s.bits);
      if (done(s)) return seen;
    }
    ADD_FAILURE() << "condition not reached; last bits " << (seen.empty() ? 0 : seen.back());
    return seen;
  }
  DWORD scanCounter() {
    DWORD value = 0;
    EXPECT_EQ(vyxGetInfo(handle_, 0, 66, &value), VYX_ERROR_NONE);
    return value;
  }
  // Reads `scans` scans and checks each is the channels' simulated levels.
  DWORD readAndCheck(DWORD scans, LONG expectedError = VYX_ERROR_NONE) {
    std::vector<SHORT> data(static_cast<std::size_t>(scans) * kChannelCount, 0x1111);
    DWORD read = 0;
    EXPECT_EQ(vyxReadBufferedData(handle_, data.data(), scans, 0, &read), expectedError);
    for (DWORD i = 0; i < read * kChannelCount; ++i) {
      EXPECT_EQ(static_cast<std::uint16_t>(data[i]), sim::defaultInputLevel(kChannels[i % kChannelCount]))
          << "sample " << i;
      if (::testing::Test::HasFailure()) break;
    }
    return read;
  }
  // Lets host time pass (bounded), for what must not happen meanwhile.
  void letHostTimePass(std::chrono::milliseconds span) {
    const test_support::HostStopwatch passing;
    test_support::WaitUntil(
        [&] {
          status();
          return passing.elapsed() >= span;
        },
        std::chrono::seconds(5));
  }

  long handle_ = VYX_INVALID_HANDLE;
};

bool finished(const Status& s) { return s.error != 0 || s.bits == 0; }

// Nobody asks how the run stands until the hardware has counted every scan,
// as a poller on a loaded machine may miss the whole run between two looks:
// what the run delivers is all that counts.
TEST_P(AcquisitionTest, ScanCountStopDeliversEveryScanInScanOrder) {
  ASSERT_EQ(arm(Plan{}), VYX_ERROR_NONE);
  ASSERT_TRUE(test_support::WaitUntil([&] { return scanCounter() >= 1000u; }, std::chrono::seconds(20)));
  const std::vector<DWORD> seen = waitFor(finished);
  EXPECT_EQ(seen.back(), 0u);
  const Status end = status();
  EXPECT_EQ(end.error, VYX_ERROR_NONE);
  EXPECT_EQ(end.waiting, 1000u);
  EXPECT_EQ(scanCounter(), 1000u);
  EXPECT_EQ(readAndCheck(1200), 1000u);
  EXPECT_EQ(status().waiting, 0u);
  EXPECT_EQ(scanCounter(), 1000u);
}

// A run armed right after the last one ended (its transfer stopped, its
// step possibly still winding down) delivers every scan again.
TEST_P(AcquisitionTest, ASecondRunRightAfterTheFirstDeliversEveryScan) {
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(arm(Plan{}), VYX_ERROR_NONE) << "run " << run;
    waitFor(finished);
    EXPECT_EQ(status().error, VYX_ERROR_NONE) << "run " << run;
    EXPECT_EQ(readAndCheck(1200), 1000u) << "run " << run;
    ASSERT_EQ(vyxStopTransfer(handle_), VYX_ERROR_NONE);
  }
}

TEST_P(AcquisitionTest, ManualStartAcquiresNothingBeforeTheSoftwareTrigger) {
  Plan plan;
  plan.startSource = 1;
  ASSERT_EQ(arm(plan), VYX_ERROR_NONE);
  letHostTimePass(std::chrono::milliseconds(300));
  const Status waiting = status();
  EXPECT_EQ(waiting.bits, VYX_STATUS_ACTIVE | VYX_STATUS_TRANSFERRING);
  EXPECT_EQ(waiting.waiting, 0u);
  EXPECT_EQ(scanCounter(), 0u);

  ASSERT_EQ(vyxSoftwareTrigger(handle_), VYX_ERROR_NONE);
  waitFor(finished);
  EXPECT_EQ(readAndCheck(1000), 1000u);
}

TEST_P(AcquisitionTest, DisarmMidRunLeavesTheTransferredScansReadableUntilTheTransferStops) {
  Plan plan;
  plan.scans = 1'000'000;
  plan.bufferScans = 100'000;
  ASSERT_EQ(arm(plan), VYX_ERROR_NONE);
  waitFor([](const Status& s) { return s.error != 0 || s.waiting >= 200; });
  ASSERT_EQ(vyxDisarm(handle_), VYX_ERROR_NONE);
  const std::vector<DWORD> seen = waitFor(finished);
  EXPECT_EQ(seen.back(), 0u) << "neither active nor transferring once the hardware stopped";
  const Status after = status();
  ASSERT_EQ(after.error, VYX_ERROR_NONE);
  ASSERT_GE(after.waiting, 200u);
  EXPECT_EQ(scanCounter(), after.waiting);
  EXPECT_EQ(readAndCheck(100), 100u);
  EXPECT_EQ(status().waiting, after.waiting - 100);

  ASSERT_EQ(vyxStopTransfer(handle_), VYX_ERROR_NONE);
  EXPECT_EQ(status().waiting, 0u);
  EXPECT_EQ(readAndCheck(100), 0u);
}

TEST_P(AcquisitionTest, FifoOverrunAnswersFiveUntilTheNextArm) {
  if (GetParam().setOverrun == nullptr) GTEST_SKIP() << "no overrun knob that reaches the driver";
  Plan plan;
  plan.scans = 1'000'000;
  plan.bufferScans = 1'000'000;  // never full meanwhile: the error is the overrun alone
  ASSERT_EQ(arm(plan), VYX_ERROR_NONE);
  GetParam().setOverrun(true);
  waitFor([](const Status& s) { return s.error != 0; });
  GetParam().setOverrun(false);
  EXPECT_EQ(status().error, VYX_ERROR_OVERRUN);
  std::vector<SHORT> data(4 * kChannelCount);
  DWORD read = 0;
  EXPECT_EQ(vyxReadBufferedData(handle_, data.data(), 4, 0, &read), VYX_ERROR_OVERRUN);
  LONG last = 0;
  EXPECT_EQ(vyxGetLastError(handle_, &last), VYX_ERROR_NONE);
  EXPECT_EQ(last, VYX_ERROR_OVERRUN);

  ASSERT_EQ(vyxDisarm(handle_), VYX_ERROR_NONE);
  ASSERT_EQ(vyxStopTransfer(handle_), VYX_ERROR_NONE);
  ASSERT_EQ(arm(Plan{}), VYX_ERROR_NONE);
  EXPECT_EQ(status().error, VYX_ERROR_NONE);
}

TEST_P(AcquisitionTest, ABufferThatKeepsEveryScanAnswers44WhenItFillsWhileAcquiring) {
  Plan plan;
  plan.scans = 1'000'000;
  plan.bufferScans = 50;
  plan.mask = 13 | 0x10;
  ASSERT_EQ(arm(plan), VYX_ERROR_NONE);
  waitFor([](const Status& s) { return s.error != 0; });
  const Status full = status();
  EXPECT_EQ(full.error, VYX_ERROR_TRANSFER_BUFFER_FULL);
  EXPECT_EQ(full.waiting, 50u);
  EXPECT_EQ(readAndCheck(80, VYX_ERROR_TRANSFER_BUFFER_FULL), 50u) << "what fitted is kept";
}

// The lost scans are told (44) until the reader reads again, not until the
// next arm: a reader that accepts the loss (the model with overruns ignored)
// must still see the run end.
TEST_P(AcquisitionTest, ACyclingBufferNotReadInTimeLosesTheOldestScansWith44UntilTheNextRead) {
  Plan plan;
  plan.scans = 300;
  plan.bufferScans = 50;
  ASSERT_EQ(arm(plan), VYX_ERROR_NONE);
  waitFor([](const Status& s) { return s.error != 0; });
  const Status lapped = status();
  EXPECT_EQ(lapped.error, VYX_ERROR_TRANSFER_BUFFER_FULL);
  EXPECT_LE(lapped.waiting, 50u);
  waitFor([](const Status& s) { return s.bits == 0; });
  EXPECT_EQ(readAndCheck(80, VYX_ERROR_TRANSFER_BUFFER_FULL), 50u) << "the newest scans, read with the loss";
  const Status end = status();
  EXPECT_EQ(end.error, VYX_ERROR_NONE);
  EXPECT_EQ(end.bits, 0u);
  EXPECT_EQ(end.waiting, 0u);
  EXPECT_EQ(scanCounter(), 300u);
}

TEST_P(AcquisitionTest, ClosingDuringARunStopsTheDriverBeforeTheBufferGoes) {
  Plan plan;
  plan.scans = 1'000'000;
  plan.bufferScans = 1'000;
  ASSERT_EQ(arm(plan), VYX_ERROR_NONE);
  waitFor([](const Status& s) { return s.error != 0 || s.waiting >= 10; });
  ASSERT_EQ(vyxClose(handle_), VYX_ERROR_NONE);
  // The run went on writing into a freed buffer if this were not so: the
  // sanitizer build catches it; here the board is free and quiet again.
  letHostTimePass(std::chrono::milliseconds(100));
  handle_ = open(GetParam().alias);
  ASSERT_NE(handle_, VYX_INVALID_HANDLE);
  EXPECT_EQ(status().bits, 0u);
}

// A client that ends its process with the simulated machine and its drivers
// still running, its session closed or still open in the middle of a run:
// the drivers, the sessions and the machine go down in order at exit.
TEST_P(AcquisitionTest, AProcessThatExitsWithItsDriversRunningEndsCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vyxClose(handle_);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        Plan plan;
        plan.scans = 1'000'000;
        if (arm(plan) != VYX_ERROR_NONE) std::_Exit(3);
        waitFor([](const Status& s) { return s.error != 0 || s.waiting >= 10; });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(AcquisitionTest, SettingsTheBoardCannotTakeAreRefusedWithTheirNumbers) {
  const DWORD one[1] = {0};
  const DWORD bipolar[1] = {kBipolar};
  ASSERT_EQ(vyxSetScanList(handle_, one, one, bipolar, 1), VYX_ERROR_NONE);
  float actual = 0;
  struct Case {
    const char* what;
    LONG error;
    LONG expected;
  };
  const Case cases[] = {
      {"start of a transfer without a buffer", vyxStartTransfer(handle_), VYX_ERROR_NOT_SET_UP},
      {"unknown start source", vyxSetTriggerEvent(handle_, 7, 0, 0, 0, 0, 0, 0, 0, 0), 18},
      {"immediate stop", vyxSetTriggerEvent(handle_, 0, 0, 0, 0, 0, 0, 0, 0, 1), 18},
      {"level beyond the range", vyxSetTriggerEvent(handle_, 6, 2, 0, 1, 0, 0, 25.0f, 0, 0), 19},
      {"negative hysteresis", vyxSetTriggerEvent(handle_, 6, 0, 0, 1, 0, 0, 1.0f, -0.5f, 0), 19},
      {"level within the range", vyxSetTriggerEvent(handle_, 6, 0, 0, 1, 0, 0, 1.0f, 0.5f, 0), VYX_ERROR_NONE},
      {"multi-channel start", vyxSetMultiChannelTrigger(handle_, kOneLong, kOneLong, kOneLong, kOneLong, kOneFloat,
                                                        kOneFloat, kOneLong, 1, kOneLong),
       GetParam().notSupported},
      {"mode 1", vyxSetAcquisitionMode(handle_, 1, 0, 10), VYX_ERROR_BAD_ARGUMENT},
      {"rate 0", vyxSetRate(handle_, 1, 1, 0.0f, &actual), VYX_ERROR_BAD_ARGUMENT},
      {"caller's buffer", vyxSetTransferBuffer(handle_, &actual, 10, 13), VYX_ERROR_BAD_ARGUMENT},
      {"empty scan list", vyxSetScanList(handle_, one, one, bipolar, 0), VYX_ERROR_BAD_ARGUMENT},
      {"module option", vyxSetOption(handle_, 1, 1, 0x8001, 1.0f), GetParam().notSupported},
      {"stale handle", vyxArm(handle_ + 1000), VYX_ERROR_BAD_HANDLE},
      {"closed handle", vyxGetTransferStatus(VYX_INVALID_HANDLE, nullptr, nullptr), VYX_ERROR_BAD_HANDLE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Series2000, AcquisitionTest, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.alias); });

// Another local user who connects again and again to every port of this
// user's simulated network (the units' command ports and the drivers' data
// ports), holding each connection: neither the unit nor the driver takes
// that user's connection, so every run of this user's completes with the
// simulated levels.
class AnotherUsersConnectionsTest : public AcquisitionTest {
 protected:
  // A child acting as another user until the returned pipe is closed; it
  // exits 0 when it made at least one connection.
  pid_t startIntruder(int* stop) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    const std::uint16_t first = test_support::HostCommandPort(0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeEnds[1]);
      if (::setgid(65534) != 0 || ::setuid(46102) != 0) ::_exit(2);
      std::vector<int> held;
      bool connected = false;
      for (;;) {
        pollfd told{pipeEnds[0], POLLIN, 0};
        if (::poll(&told, 1, 0) != 0) break;
        for (const int fd : held) ::close(fd);
        held.clear();
        for (unsigned port = first; port < first + 2 * test_support::kProgramNetworkPairs; ++port) {
          // Not blocking: a listener whose queue is full (the driver's,
          // between acquisitions) would hold a blocking connect for minutes.
          const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
          sockaddr_in to{};
          to.sin_family = AF_INET;
          to.sin_port = htons(static_cast<std::uint16_t>(port));
          to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
          pollfd writable{fd, POLLOUT, 0};
          int error = 0;
          socklen_t length = sizeof error;
          if (::poll(&writable, 1, 20) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
              error == 0) {
            connected = true;
            held.push_back(fd);
          } else {
            ::close(fd);
          }
        }
      }
      ::_exit(connected ? 0 : 1);
    }
    ::close(pipeEnds[0]);
    *stop = pipeEnds[1];
    return child;
  }
};

TEST_P(AnotherUsersConnectionsTest, TakeNoRunOfTheUsersUnits) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root acts as another local user here";
  int stop = -1;
  const pid_t intruder = startIntruder(&stop);
  ASSERT_GT(intruder, 0);
  for (int run = 0; run < 4; ++run) {
    ASSERT_EQ(arm(Plan{}), VYX_ERROR_NONE) << "run " << run;
    waitFor(finished);
    EXPECT_EQ(status().error, VYX_ERROR_NONE) << "run " << run;
    EXPECT_EQ(readAndCheck(1200), 1000u) << "run " << run;
    ASSERT_EQ(vyxStopTransfer(handle_), VYX_ERROR_NONE);
  }
  ::close(stop);
  int status = 0;
  ::waitpid(intruder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user made no connection";
}

INSTANTIATE_TEST_SUITE_P(NetworkUnit, AnotherUsersConnectionsTest, ::testing::Values(kDevices[2]),
                         [](const ::testing::TestParamInfo<Device>& info) { return std::string(info.param.alias); });

}  // namespace
}  // namespace vorq::api::testing

namespace vorq::api::testing {
namespace {

// A short run at a slow rate ends: fewer scans than the FIFO's drain block
// must not wait for the FIFO to fill half.
TEST_P(AcquisitionTest, AShortRunAtASlowRateEnds) {
  Plan plan;
  plan.rate = 10;
  plan.scans = 20;
  plan.bufferScans = 20;
  ASSERT_EQ(arm(plan), VYX_ERROR_NONE);
  const std::vector<DWORD> seen = waitFor(finished);
  EXPECT_EQ(seen.back(), 0u);
  EXPECT_EQ(status().waiting, 20u);
}

}  // namespace
}  // namespace vorq::api::testing
