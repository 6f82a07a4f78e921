// A client's ADC_DISARM and then ADC_STOP of a streaming network unit, on
// both families reached over the network, as the library ends a run: the
// disarm is handed to the event step, and the stop waits for the transfer to
// be stopped, not for the rest of the disarm. A unit that answers every
// request seconds late, within the link's 30-s bound of silence, stays
// online: the run ends without an error with every sample the unit
// converted, the stop holds its caller about one late answer, and the next
// run is exact. A unit silent past the link's bound is dropped at it: the
// stop ends with the unit's error, the unit offline.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "driver_tests/command_client.h"
#include "kernel/caller_buffers.h"
#include "sim/machine.h"
#include "sim/network_unit.h"
#include "sim/pelmora2000.h"
#include "sim/tremolux.h"
#include "testing/driver_machine.h"
#include "testing/loopback_ports.h"
#include "testing/wait_until.h"

namespace network_host_test {
namespace {

using namespace std::chrono_literals;
using namespace driver_contract::record_views;
using driver_contract::Command;
using driver_contract::CommandRecord;
using driver_contract::ScanEntry;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kUnit = 5;
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, first number in the lowest byte
constexpr std::uint16_t kLevels[] = {0x1357, 0x6420};
// The link's own bound on an exchange: this long without an answer.
constexpr auto kLinkBound = 30s;
// Status bits both families share: armed and active (bit 0), transferring.
constexpr std::uint32_t kArmedOrTransferring = 0x1 | 0x4;

// Held for the life of the process: one pair for each family's unit.
const test_support::LoopbackPortPair& portPairs() {
  static const test_support::LoopbackPortPair pairs(2);
  return pairs;
}

struct Family {
  const char* name;
  const char* service;  // the driver, and its units' key and device names
  std::uint32_t pair;   // of the two the process holds
  ScanEntry inputs[2];  // two inputs, bipolar
  std::uint32_t firstInput;
  // The unit's model on the machine, and what it converted since its run
  // was armed, in samples of the two inputs.
  sim::NetworkUnit* (*peer)(sim::Machine&);
  void (*setLevels)(sim::Machine&);
  std::uint64_t (*converted)(sim::Machine&);
};

template <class Model>
Model& modelOn(sim::Machine& machine) {
  for (const auto& device : machine.devices())
    if (auto* model = dynamic_cast<Model*>(device.get())) return *model;
  throw std::runtime_error("no such network unit");
}

const Family kFamilies[] = {
    {"Tremolux", "TRMLUX", 0, {{1, 0, 2}, {2, 0, 2}}, 1,
     [](sim::Machine& m) { return modelOn<sim::Tremolux>(m).network(); },
     [](sim::Machine& m) {
       for (std::uint32_t i = 0; i < 2; ++i)
         modelOn<sim::Tremolux>(m).setInputSignal(1 + i, sim::InputSignal{.level = kLevels[i]});
     },
     [](sim::Machine& m) -> std::uint64_t { return modelOn<sim::Tremolux>(m).samplesStored(); }},
    {"Pelmora2000", "PELMR2K", 1, {{0, 1, 2}, {1, 1, 2}}, 0,
     [](sim::Machine& m) { return modelOn<sim::Pelmora2000>(m).network(); },
     [](sim::Machine& m) {
       for (std::uint32_t i = 0; i < 2; ++i)
         modelOn<sim::Pelmora2000>(m).setInputSignal(i, sim::InputSignal{sim::InputSignal::Kind::Level, kLevels[i]});
     },
     [](sim::Machine& m) -> std::uint64_t { return 2 * modelOn<sim::Pelmora2000>(m).scansAcquired(); }},
};

// How the unit answers from just before the client's disarm on.
struct Behaviour {
  const char* name;
  std::chrono::milliseconds late;  // each answer
  bool silent;                     // neither answers nor streams
};

const Behaviour kBehaviours[] = {
    {"Prompt", 0ms, false},
    {"Late12s", 12s, false},
    {"Late20s", 20s, false},
    {"Silent", 0ms, true},
};

struct Row {
  const Family* family;
  const Behaviour* behaviour;
};

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Family& f : kFamilies)
    for (const Behaviour& b : kBehaviours) all.push_back({&f, &b});
  return all;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class DisarmStopTest : public ::testing::TestWithParam<Row> {
 protected:
  const Family& family() const { return *GetParam().family; }
  const Behaviour& behaviour() const { return *GetParam().behaviour; }

  void SetUp() override {
    sim::MachineDescription machine;
    machine.name = "network-units";
    for (const auto& [kind, family] : {std::pair{sim::kTremoluxNetworkKind, &kFamilies[0]},
                                       std::pair{sim::kPelmora2000NetworkKind, &kFamilies[1]}}) {
      sim::DeviceDescription unit;
      unit.kind = kind;
      unit.settings = {{"address", "127.0.0.1"}, {"pair", std::to_string(pairOf(*family))}, {"host", "127.0.0.1"}};
      machine.devices.push_back(unit);
    }
    ASSERT_EQ(rig_.install(machine), "");
    ASSERT_NE(peer(), nullptr) << "the network unit did not listen on its port pair";
    const std::string key = std::string("SYSTEM\\CurrentControlSet\\Services\\vorq\\") + family().service +
                            std::to_string(kUnit);
    for (const auto& [name, value] : {std::pair{"Protocol", 7u}, std::pair{"BasePortAddress", 0u},
                                      std::pair{"Flags", 0u}, std::pair{"DMAChannel", kLoopback},
                                      std::pair{"InterruptLevel", pairOf(family())}})
      ASSERT_TRUE(test_support::SetMachineDword(key, name, value)) << name;
    ASSERT_EQ(rig_.startDriver(family().service), STATUS_SUCCESS);
    unit_ = rig_.open(family().service + std::to_string(kUnit));
    ASSERT_NE(unit_, kernel::INVALID_HANDLE_VALUE);
    family().setLevels(rig_.machine());
  }
  void TearDown() override {
    if (peer() != nullptr) peer()->setHealthy();
    EXPECT_EQ(rig_.stop(), std::vector<std::string>{});
  }

  static std::uint32_t pairOf(const Family& f) { return portPairs().pair() + f.pair; }
  sim::NetworkUnit* peer() { return rig_.installed() ? family().peer(rig_.machine()) : nullptr; }
  CommandRecord send(Command command, CommandRecord record = {}) {
    return driver_tests::SendCommand(unit_, command, record);
  }

  // The two inputs at 1 kHz, `samples` of them (a count), armed and
  // transferring into the buffer; `cycle`: round and round (a run the
  // client ends).
  void startRun(std::uint32_t samples, bool cycle) {
    std::vector<ScanEntry> entries(std::begin(family().inputs), std::end(family().inputs));
    const kernel::ScopedCallerBuffer scan(entries.data(), entries.size() * sizeof entries[0]);
    ASSERT_EQ(send(Command::ADC_CONFIG, CommandRecord::with({{AdcConfig::postCount, samples},
                                                             {AdcConfig::periodMs, 1},
                                                             {AdcConfig::periodNs, 0},
                                                             {AdcConfig::scanSequence, scan.address()},
                                                             {AdcConfig::chanCount, 2}}))
                  .errorCode(),
              0u);
    std::fill(buffer_.begin(), buffer_.end(), 0);
    ASSERT_EQ(send(Command::ADC_ARM).errorCode(), 0u);
    ASSERT_EQ(send(Command::ADC_START,
                   CommandRecord::with({{AdcStart::bufferSamples, cycle ? kBufferSamples : samples},
                                        {AdcStart::buffer, registered_.address()},
                                        {AdcStart::flags, cycle ? AdcStart::kCycle : 0u}}))
                  .errorCode(),
              0u);
  }
  // Every sample in the buffer up to `count` at its input's level.
  void expectLevels(std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) ASSERT_EQ(buffer_[k], kLevels[k % 2]) << "sample " << k;
  }

  static constexpr std::uint32_t kBufferSamples = 400'000;
  HANDLE unit_ = kernel::INVALID_HANDLE_VALUE;
  std::vector<std::uint16_t> buffer_ = std::vector<std::uint16_t>(kBufferSamples);
  kernel::ScopedCallerBuffer registered_{buffer_.data(), buffer_.size() * sizeof(std::uint16_t)};
  test_support::DriverMachine rig_{"network-disarm-stop-test"};
};

TEST_P(DisarmStopTest, TheStopWaitsOneLateAnswerAndTheUnitStaysOnlineWithinTheLinksBound) {
  const Behaviour& b = behaviour();
  startRun(100'000'000, true);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(test_support::WaitUntil([&] { return send(Command::ADC_STATUS)[AdcStatus::transferred] >= 200; }));
  if (b.silent) {
    peer()->setFault(sim::NetworkUnitFault::StopAnswering);
    peer()->stall(std::chrono::hours(1));
  } else {
    peer()->setReplyDelay(b.late);
  }
  EXPECT_EQ(send(Command::ADC_DISARM).errorCode(), 0u);
  const Clock::time_point stopAt = Clock::now();
  const CommandRecord stop = send(Command::ADC_STOP);
  const Clock::duration held = Clock::now() - stopAt;
  // The unit answers at once again.
  peer()->setHealthy();
  const std::uint64_t converted = family().converted(rig_.machine());
  const CommandRecord status = send(Command::ADC_STATUS);
  const std::uint32_t online = send(Command::VYX_ONLINE)[Online::answers];
  std::printf("[ figures ] %s %s: ADC_STOP held %.2f s, error %u, %u of %llu samples, %s\n", family().name, b.name,
              seconds(held), stop.errorCode(), status[AdcStatus::transferred],
              static_cast<unsigned long long>(converted), online == 1 ? "online" : "offline");

  if (b.silent) {
    // Given up at the link's bound of silence, not before, and not long after.
    EXPECT_EQ(stop.errorCode(), 2u);
    EXPECT_EQ(online, 0u) << "the silent unit is still counted online";
    EXPECT_GT(held, kLinkBound - 10s) << "given up before the link's bound";
    EXPECT_LT(held, kLinkBound + 10s) << "held past the link's bound";
    return;
  }
  EXPECT_EQ(stop.errorCode(), 0u) << "the unit was dropped";
  EXPECT_EQ(status.errorCode(), 0u);
  EXPECT_EQ(status[AdcStatus::status] & kArmedOrTransferring, 0u);
  EXPECT_EQ(online, 1u) << "the unit went offline";
  EXPECT_EQ(status[AdcStatus::transferred], converted) << "samples delivered of those the unit converted";
  // About one late answer, well below two: the transfer stops once the
  // halted unit's answer is in, the rest of the disarm is the step's.
  EXPECT_LT(held, b.late * 3 / 2 + 3s);

  // The next run, once the step has finished the disarm, is exact.
  constexpr std::uint32_t kCount = 4000;
  startRun(kCount, false);
  if (HasFatalFailure()) return;
  CommandRecord end;
  ASSERT_TRUE(test_support::WaitUntil(
      [&] {
        end = send(Command::ADC_STATUS);
        return (end[AdcStatus::status] & kArmedOrTransferring) == 0 || end.errorCode() != 0;
      },
      60s));
  EXPECT_EQ(end.errorCode(), 0u);
  EXPECT_EQ(end[AdcStatus::transferred], kCount);
  expectLevels(kCount);
  EXPECT_EQ(send(Command::ADC_DISARM).errorCode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, DisarmStopTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.family->name) + "_" + info.param.behaviour->name;
                         });

}  // namespace
}  // namespace network_host_test
