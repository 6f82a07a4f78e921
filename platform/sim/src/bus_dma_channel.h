// State of one ISA DMA channel, shared by the bus's source files.
#pragma once

#include <functional>

#include "sim/bus.h"

namespace sim {

struct Bus::DmaChannel {
  PhysicalAddress address = 0;
  std::uint32_t length = 0;
  bool toDevice = false;
  bool autoInitialize = false;
  bool active = false;        // moving data
  std::uint32_t offset = 0;   // into the buffer, this pass
  std::uint32_t residue = 0;  // stays readable after release
  bool terminalCount = false;
  std::function<void(std::uint32_t)> listener;
};

}  // namespace sim
