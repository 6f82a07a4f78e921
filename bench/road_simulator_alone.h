// The simulated Ostrane/2000 board on its own, as the road's benchmark
// subtracts it: a board on a bus of its own, its FPGA loaded, scanning the
// road's scan list at the top rate with its bus-master DMA into a ring the
// size of the driver's, brought up to the clock by register reads as the
// driver's thread does. No driver, library or model runs.
#pragma once

#include <cstdint>
#include <string>

namespace road_bench {

struct SimulatorCost {
  double cpuNsPerSample = 0;  // the thread's CPU time per sample made and moved
  std::uint64_t samples = 0;
  std::string error;          // empty when the board ran
};

// `channels` scan entries (direct inputs up to 16, else expansion modules'
// local channels on the board inputs in turn), `samples` samples in all.
SimulatorCost MeasureSimulatorAlone(unsigned channels, std::uint64_t samples);

}  // namespace road_bench
