// An engine's worker in the VxD: the step runs in global events chained by
// time-outs, from a kick (the arm) until the DMA has stopped.
#pragma once

#include <functional>

#include "drivers/common/vxd/vxd_event_chain.h"
#include "drivers/pci/board_worker.h"

namespace drivers::pci {

// The acquisition's first step comes 2 ms after the arm, the output's 5 ms;
// then every 5 ms while the DMA runs.
inline constexpr common::VxdEventChain::Timing kAcquisitionChainTiming{2, 5};
inline constexpr common::VxdEventChain::Timing kOutputChainTiming{5, 5};

class VxdBoardChain final : public BoardWorker {
 public:
  // isRunning: whether the DMA runs; step: one pass of the work.
  VxdBoardChain(common::VxdEventChain::Timing timing, std::function<bool()> isRunning, std::function<void()> step);

  // Nothing to launch: a chain starts at its kick.
  bool start() override { return true; }
  // Asks the chain to stop and waits up to 10,000 x 100 us; the destructor
  // waits for good.
  void stop() override { chain_.stop(); }
  bool kick() override { return chain_.kick(); }
  // An active chain looks again at its next time-out.
  void wake() override {}

  bool active() const { return chain_.active(); }

 private:
  common::VxdEventChain chain_;
};

}  // namespace drivers::pci
