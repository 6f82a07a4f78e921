#include "kernel/bus.h"

#include <atomic>
#include <cstring>

namespace kernel {
namespace {
std::atomic<Bus*> installedBus{nullptr};
}

void SetBus(Bus* bus) { installedBus.store(bus, std::memory_order_release); }
void Bus::ReadPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) StorePortElement(out, i, width, ReadPort(port, width));
}

void StorePortElement(void* out, std::uint32_t index, AccessWidth width, std::uint32_t value) {
  auto* at = static_cast<unsigned char*>(out) + std::size_t{index} * static_cast<unsigned>(width);
  switch (width) {
    case AccessWidth::Byte: *at = static_cast<std::uint8_t>(value); break;
    case AccessWidth::Word: {
      const auto word = static_cast<std::uint16_t>(value);
      std::memcpy(at, &word, sizeof word);
      break;
    }
    case AccessWidth::Dword: std::memcpy(at, &value, sizeof value); break;
  }
}

Bus* CurrentBus() { return installedBus.load(std::memory_order_acquire); }

}  // namespace kernel
