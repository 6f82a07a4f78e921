#include "kernel/bus.h"

#include <atomic>

namespace kernel {
namespace {
std::atomic<Bus*> installedBus{nullptr};
}

void SetBus(Bus* bus) { installedBus.store(bus, std::memory_order_release); }
Bus* CurrentBus() { return installedBus.load(std::memory_order_acquire); }

}  // namespace kernel
