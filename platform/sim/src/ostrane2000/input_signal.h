// The value of a simulated analog input at a scan.
#pragma once

#include <cstdint>

#include "sim/ostrane2000.h"

namespace sim::ostrane2000 {

std::uint16_t signalValue(const InputSignal& signal, std::uint64_t scan);

}  // namespace sim::ostrane2000
