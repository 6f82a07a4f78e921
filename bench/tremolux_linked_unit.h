// A Tremolux unit on its link for the benchmarks: the simulated unit on a
// parallel port in ECP mode or as a network peer on loopback, and a unit
// context with the engine's part ready.
#pragma once

#include <memory>

#include "drivers/common/engine/acq_status.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_link.h"
#include "drivers/common/net/net_link_ops.h"
#include "drivers/portable/tremolux/driver.h"
#include "drivers/portable/tremolux/engine.h"
#include "kernel/bus.h"
#include "sim/bus.h"
#include "sim/parallel_port.h"
#include "sim/tremolux.h"
#include "testing/loopback_ports.h"

namespace tremolux_bench {

namespace dc = drivers::common;
namespace tx = drivers::portable::tremolux;

inline constexpr std::uint32_t kBase = 0x378;
inline constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 as the unit key holds it

// One unit on its link, the engine's part ready.
class LinkedUnit {
 public:
  explicit LinkedUnit(bool network, const sim::TremoluxConfig& config = {}) : port_(bus_, {}), sim_(config) {
    kernel::SetBus(&bus_);
    unit_.identity.driver = &driver_;
    unit_.engine = std::make_unique<tx::Tremolux>();
    unit_.link.log = &unit_.log();
    dc::adcStatusInit(unit_.status, dc::OsForm::Kernel);
    if (network) {
      sim::NetworkUnitConfig peer;
      peer.portPairIndex = ports_.pair();
      ready_ = sim_.startNetwork(peer);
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
  sim::Tremolux& simulated() { return sim_; }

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

}  // namespace tremolux_bench
