// Mailbox round trips per second (one checked DM write: four bytes out, the
// checksum back) and bytes per second of a data-memory block read, through
// the Tremolux engine's link against the simulated unit, on the parallel
// port in ECP mode and on the network link.
#include <benchmark/benchmark.h>

#include <memory>

#include "drivers/common/acq_status.h"
#include "drivers/common/link_ops.h"
#include "drivers/common/net_link.h"
#include "drivers/common/net_link_ops.h"
#include "drivers/portable/tremolux/driver.h"
#include "drivers/portable/tremolux/engine.h"
#include "kernel/bus.h"
#include "sim/bus.h"
#include "sim/parallel_port.h"
#include "sim/tremolux.h"
#include "testing/loopback_ports.h"

namespace {

namespace dc = drivers::common;
namespace tx = drivers::portable::tremolux;

constexpr std::uint32_t kBase = 0x378;
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 as the unit key holds it
constexpr std::uint16_t kBlockStart = 0x2000;
constexpr std::uint16_t kBlockWords = 256;

// One unit on its link, the engine's part ready.
class LinkedUnit {
 public:
  explicit LinkedUnit(bool network) : port_(bus_, {}) {
    kernel::SetBus(&bus_);
    unit_.identity.driver = &driver_;
    unit_.engine = std::make_unique<tx::Tremolux>();
    unit_.link.log = &unit_.log();
    dc::adcStatusInit(unit_.status);
    if (network) {
      sim::NetworkUnitConfig config;
      config.portPairIndex = ports_.pair();
      ready_ = sim_.startNetwork(config);
      KeInitializeMutex(&unit_.link.transportMutex, 0);
      unit_.link.ipv4Address = kLoopback;
      unit_.link.portPairIndex = ports_.pair();
      net_ = std::make_unique<dc::NetLink>(unit_.link.transportMutex, &unit_.log());
      dc::installNetworkLink(unit_.link, *net_);
      ready_ = ready_ && dc::vyxProtocol(unit_.link, dc::protocol::kNetwork) == dc::protocol::kNetwork;
    } else {
      port_.attach(&sim_);
      for (std::size_t i = 0; i < dc::kPortRegisterCount; ++i) {
        unit_.link.portRegister[i] = kBase + dc::kPortRegisterOffsets[i];
      }
      KeInitializeSpinLock(&unit_.link.spinLock);
      ready_ = dc::vyxProtocol(unit_.link, dc::protocol::kEcp) == dc::protocol::kEcp;
    }
  }
  ~LinkedUnit() {
    dc::vyxProtocol(unit_.link, dc::protocol::kNone);
    sim_.stopNetwork();
    port_.attach(nullptr);
    kernel::SetBus(nullptr);
  }
  bool ready() const { return ready_; }
  dc::UnitDeviceContext& unit() { return unit_; }

 private:
  test_support::LoopbackPortPair ports_;
  sim::Bus bus_;
  sim::ParallelPort port_;
  sim::Tremolux sim_;
  dc::UnitDriverState driver_{tx::tremoluxFamily()};
  dc::UnitDeviceContext unit_;
  std::unique_ptr<dc::NetLink> net_;
  bool ready_ = false;
};

void MailboxRoundTrips(benchmark::State& state) {
  LinkedUnit linked(state.range(0) != 0);
  if (!linked.ready()) {
    state.SkipWithError("the unit did not attach");
    return;
  }
  std::uint16_t value = 0;
  for (auto _ : state) tx::dspWriteDM(linked.unit(), 0x3800, ++value, true);
  if (tx::takeDspCommFailure(linked.unit())) state.SkipWithError("a mailbox request failed");
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) != 0 ? "network" : "ECP");
}

void DataMemoryBlockRead(benchmark::State& state) {
  LinkedUnit linked(state.range(0) != 0);
  if (!linked.ready()) {
    state.SkipWithError("the unit did not attach");
    return;
  }
  std::uint32_t sum = 0;
  for (auto _ : state) {
    for (std::uint16_t i = 0; i < kBlockWords; ++i) sum += tx::dspReadDM(linked.unit(), kBlockStart + i);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * kBlockWords * 2);
  state.SetLabel(state.range(0) != 0 ? "network" : "ECP");
}

BENCHMARK(MailboxRoundTrips)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(DataMemoryBlockRead)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
