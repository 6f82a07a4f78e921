// Plain memories for the Tremolux signal processor's tests: program and data
// memory without ports, and the bytes the processor hands the mailbox.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tremolux/dsp_core.h"

namespace sim::tremolux {

class FakeBus final : public DspBus {
 public:
  std::uint32_t readPm(std::uint16_t a) override { return pm[a & 0x3FFF]; }
  void writePm(std::uint16_t a, std::uint32_t v) override { pm[a & 0x3FFF] = v; }
  std::uint16_t readDm(std::uint16_t a) override { return dm[a & 0x3FFF]; }
  void writeDm(std::uint16_t a, std::uint16_t v) override { dm[a & 0x3FFF] = v; }
  void transmit(std::uint16_t v) override { sent.push_back(v); }

  // Places a routine's words in program memory from `address` on.
  void load(std::uint16_t address, const std::vector<std::uint32_t>& words) {
    for (std::size_t k = 0; k < words.size(); ++k) pm[(address + k) & 0x3FFF] = words[k];
  }

  std::array<std::uint32_t, 0x4000> pm{};
  std::array<std::uint16_t, 0x4000> dm{};
  std::vector<std::uint16_t> sent;
};

}  // namespace sim::tremolux
