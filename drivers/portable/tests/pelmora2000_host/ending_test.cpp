// How a unit's use ends over either link. Closing the unit tears it down: a
// waveform output and an acquisition left running by the client are
// stopped, on a network unit too, also one that answers late; a unit that
// does not answer holds the close only for its short bound. A client's
// disarm and stop of a streaming unit that answers late wait for it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <thread>

#include "host_fixture.h"
#include "kernel/caller_buffers.h"
#include "sim/network_unit.h"
#include "testing/wait_until.h"

namespace pelmora_host_test {
namespace {

using namespace std::chrono_literals;

struct CloseCase {
  const char* what;
  std::uint32_t key;
  std::chrono::milliseconds late;  // each answer of a network unit
};

const CloseCase kCloseCases[] = {
    {"parallel port", kParallelUnit, 0ms},
    {"network, prompt", kNetworkUnit, 0ms},
    {"network, 300 ms late", kNetworkUnit, 300ms},
    // Each exchange's bound is the unit's silence: a unit seconds late at
    // every answer still gets its whole teardown.
    {"network, 1 s late", kNetworkUnit, 1000ms},
    {"network, 2.5 s late", kNetworkUnit, 2500ms},
};

class PelmoraCloseTest : public PelmoraHostTest {
 protected:
  sim::Pelmora2000& unitOf(std::uint32_t key) { return key == kParallelUnit ? parallelUnit() : networkUnit(); }

  // A static waveform on output 0, armed with an immediate start (it runs at
  // once), and a long
  // two-input acquisition armed and transferring into `buffer`.
  void startOutputAndAcquisition(HANDLE unit, std::vector<std::uint16_t>& wave, std::vector<std::uint16_t>& buffer,
                                 const kernel::ScopedCallerBuffer& waveBuffer,
                                 const kernel::ScopedCallerBuffer& runBuffer) {
    send(unit, Command::DAC_MODE, CommandRecord::with({{DacMode::channel, 0}, {DacMode::mode, 1}}));
    ASSERT_EQ(send(unit, Command::DAC_CONFIG,
                   CommandRecord::with({{DacConfig::mode, 2}, {DacConfig::periodMs, 1}, {DacConfig::triggerSource, 0}}))
                  .errorCode(),
              0u);
    ASSERT_EQ(send(unit, Command::DAC_START,
                   CommandRecord::with({{DacStart::channel, 0},
                                        {DacStart::samples, static_cast<std::uint32_t>(wave.size())},
                                        {DacStart::buffer, waveBuffer.address()}}))
                  .errorCode(),
              0u);
    ASSERT_EQ(send(unit, Command::DAC_ARM).errorCode(), 0u);
    ASSERT_EQ(configure(unit, {{0, 1, kBipolar}, {1, 1, kBipolar}}, 2'000'000, 1).errorCode(), 0u);
    ASSERT_EQ(send(unit, Command::ADC_ARM).errorCode(), 0u);
    ASSERT_EQ(send(unit, Command::ADC_START,
                   CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer.size())},
                                        {AdcStart::buffer, runBuffer.address()},
                                        {AdcStart::flags, AdcStart::kCycle}}))
                  .errorCode(),
              0u);
  }
};

TEST_F(PelmoraCloseTest, ACloseStopsTheOutputAndTheAcquisitionTheClientLeftRunning) {
  writeUnitKey(kParallelUnit, 1);
  writeUnitKey(kNetworkUnit, 7);
  startDriver();
  std::vector<std::uint16_t> wave(1000), buffer(4000);
  std::iota(wave.begin(), wave.end(), std::uint16_t{1});
  const kernel::ScopedCallerBuffer waveBuffer(wave.data(), wave.size() * 2);
  const kernel::ScopedCallerBuffer runBuffer(buffer.data(), buffer.size() * 2);
  for (const CloseCase& c : kCloseCases) {
    SCOPED_TRACE(c.what);
    const HANDLE unit = open(c.key);
    ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
    sim::Pelmora2000& sim = unitOf(c.key);
    startOutputAndAcquisition(unit, wave, buffer, waveBuffer, runBuffer);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sim.waveformRunning());
    ASSERT_TRUE(sim.pacerRunning());
    if (c.key == kNetworkUnit) sim.network()->setReplyDelay(c.late);
    const auto start = std::chrono::steady_clock::now();
    rig_.close(unit);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (c.key == kNetworkUnit) sim.network()->setReplyDelay(0ms);
    std::printf("[ figures ] close, %s: %.2f s, output %s\n", c.what, took.count(),
                sim.waveformRunning() ? "running" : "stopped");
    EXPECT_FALSE(sim.waveformRunning()) << "the output still drives its pin after the close";
    EXPECT_FALSE(sim.pacerRunning()) << "the acquisition still runs after the close";
  }
}

// A unit that stopped answering is dropped at the close's short bound, far
// inside the link's 30-s time-out, and opens again once it answers.
TEST_F(PelmoraCloseTest, ASilentUnitsCloseReturnsWithinItsShortBound) {
  writeUnitKey(kNetworkUnit, 7);
  startDriver();
  const HANDLE unit = open(kNetworkUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  sim::NetworkUnit& peer = *networkUnit().network();
  peer.setFault(sim::NetworkUnitFault::StopAnswering);
  std::atomic<bool> closed{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread closer([&] {
    rig_.close(unit);
    closed = true;
  });
  const bool inBound = test_support::WaitUntil([&] { return closed.load(); }, 8s);
  closer.join();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(inBound) << "the close waited on the silent unit";
  std::printf("[ figures ] close of a silent unit: %.2f s\n", took.count());
  peer.setFault(sim::NetworkUnitFault::None);
  const HANDLE again = open(kNetworkUnit);
  EXPECT_NE(again, kernel::INVALID_HANDLE_VALUE);
  if (again != kernel::INVALID_HANDLE_VALUE) rig_.close(again);
}

// ADC_DISARM then at once ADC_STOP (a library client's disarm, then its
// stop of the transfer) on a streaming unit that answers every command
// 0.8 s late: the stop waits for the disarm the step carries out, and the
// run ends without an error, the unit still online.
TEST_F(PelmoraCloseTest, AStopRightAfterADisarmWaitsForAUnitThatAnswersLate) {
  writeUnitKey(kNetworkUnit, 7);
  startDriver();
  const HANDLE unit = open(kNetworkUnit);
  ASSERT_NE(unit, kernel::INVALID_HANDLE_VALUE);
  ASSERT_EQ(configure(unit, {{0, 1, kBipolar}, {1, 1, kBipolar}}, 2'000'000, 1).errorCode(), 0u);
  std::vector<std::uint16_t> buffer(4000);
  const kernel::ScopedCallerBuffer runBuffer(buffer.data(), buffer.size() * 2);
  ASSERT_EQ(send(unit, Command::ADC_ARM).errorCode(), 0u);
  ASSERT_EQ(send(unit, Command::ADC_START,
                 CommandRecord::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer.size())},
                                      {AdcStart::buffer, runBuffer.address()},
                                      {AdcStart::flags, AdcStart::kCycle}}))
                .errorCode(),
            0u);
  ASSERT_TRUE(test_support::WaitUntil([&] { return send(unit, Command::ADC_STATUS)[AdcStatus::transferred] > 0; }));
  sim::NetworkUnit& peer = *networkUnit().network();
  peer.setReplyDelay(800ms);
  EXPECT_EQ(send(unit, Command::ADC_DISARM).errorCode(), 0u);
  EXPECT_EQ(send(unit, Command::ADC_STOP).errorCode(), 0u);
  const CommandRecord status = send(unit, Command::ADC_STATUS);
  peer.setReplyDelay(0ms);
  EXPECT_EQ(status.errorCode(), 0u) << "the unit was dropped";
  EXPECT_EQ(status[AdcStatus::status], 0u);
  EXPECT_FALSE(networkUnit().pacerRunning());
  EXPECT_EQ(send(unit, Command::ADC_STATUS).errorCode(), 0u);
  rig_.close(unit);
}

}  // namespace
}  // namespace pelmora_host_test
