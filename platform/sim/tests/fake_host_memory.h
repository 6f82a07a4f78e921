// Host memory for bus-master tests: one block at a fixed physical address.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/bus.h"

namespace sim::testing {

class FakeHostMemory : public kernel::PhysicalMemory {
 public:
  static constexpr kernel::PhysicalAddress kBase = 0x100000;

  explicit FakeHostMemory(std::size_t size) : bytes(size, 0) {}

  void* Map(kernel::PhysicalAddress address, std::size_t length) override {
    if (address < kBase || address - kBase > bytes.size() || length > bytes.size() - (address - kBase)) return nullptr;
    return bytes.data() + (address - kBase);
  }

  std::vector<std::uint8_t> bytes;
};

}  // namespace sim::testing
