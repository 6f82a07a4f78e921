// ISA DMA channels and bus-master access to host memory.
#include <algorithm>
#include <cstring>
#include <utility>

#include "bus_dma_channel.h"
#include "sim/bus.h"

namespace sim {
namespace {

constexpr PhysicalAddress kSystemDmaAddressMask = 0x00FFFFFF;

}  // namespace

void Bus::setPhysicalMemory(kernel::PhysicalMemory* memory) { physicalMemory_.store(memory); }

std::uint8_t* Bus::mapHost(PhysicalAddress address, std::size_t length) {
  kernel::PhysicalMemory* memory = physicalMemory_.load();
  if (memory == nullptr) memory = &kernel::HostPhysicalMemory();
  return static_cast<std::uint8_t*>(memory->Map(address, length));
}

bool Bus::readHostMemory(PhysicalAddress address, std::span<std::uint8_t> out) {
  std::uint8_t* host = mapHost(address, out.size());
  if (host == nullptr) return false;
  std::memcpy(out.data(), host, out.size());
  std::uint32_t first = 0;
  std::memcpy(&first, host, std::min<std::size_t>(out.size(), 4));
  record(AccessKind::HostMemoryRead, address, static_cast<std::uint32_t>(out.size()), first);
  return true;
}

bool Bus::writeHostMemory(PhysicalAddress address, std::span<const std::uint8_t> in) {
  std::uint8_t* host = mapHost(address, in.size());
  if (host == nullptr) return false;
  std::memcpy(host, in.data(), in.size());
  std::uint32_t first = 0;
  std::memcpy(&first, in.data(), std::min<std::size_t>(in.size(), 4));
  record(AccessKind::HostMemoryWrite, address, static_cast<std::uint32_t>(in.size()), first);
  return true;
}

void Bus::ProgramSystemDma(std::uint32_t channel, PhysicalAddress address, std::uint32_t length, bool toDevice,
                           bool autoInitialize) {
  if (channel >= kDmaChannels) return;
  std::function<void(std::uint32_t)> listener;
  {
    std::lock_guard lock(dmaLock_);
    DmaChannel& state = dma_[channel];
    // The controller's address and page registers hold 24 bits: the first 16 MB.
    state.address = address & kSystemDmaAddressMask;
    state.length = length;
    state.toDevice = toDevice;
    state.autoInitialize = autoInitialize;
    state.active = length > 0;
    state.offset = 0;
    state.residue = length;
    state.terminalCount = false;
    listener = state.listener;
  }
  if (listener) listener(channel);
}

void Bus::ReleaseSystemDma(std::uint32_t channel) {
  if (channel >= kDmaChannels) return;
  std::lock_guard lock(dmaLock_);
  dma_[channel].active = false;
}

std::uint32_t Bus::SystemDmaResidue(std::uint32_t channel) {
  if (channel >= kDmaChannels) return 0;
  std::lock_guard lock(dmaLock_);
  return dma_[channel].residue;
}

bool Bus::dmaTerminalCount(std::uint32_t channel) const {
  if (channel >= kDmaChannels) return false;
  std::lock_guard lock(dmaLock_);
  return dma_[channel].terminalCount;
}

bool Bus::takeDmaTerminalCount(std::uint32_t channel) {
  if (channel >= kDmaChannels) return false;
  std::lock_guard lock(dmaLock_);
  return std::exchange(dma_[channel].terminalCount, false);
}

bool Bus::dmaChannelActive(std::uint32_t channel) const {
  if (channel >= kDmaChannels) return false;
  std::lock_guard lock(dmaLock_);
  return dma_[channel].active;
}

void Bus::setDmaListener(std::uint32_t channel, std::function<void(std::uint32_t)> listener) {
  if (channel >= kDmaChannels) return;
  std::lock_guard lock(dmaLock_);
  dma_[channel].listener = std::move(listener);
}

// Moves in pieces that end at the terminal count, where an auto-initialising
// channel starts its buffer over and any other goes idle.
std::size_t Bus::dmaMove(std::uint32_t channel, bool toDevice, std::size_t length, const DmaPiece& move) {
  if (channel >= kDmaChannels) return 0;
  std::size_t done = 0;
  while (done < length) {
    PhysicalAddress address = 0;
    std::size_t piece = 0;
    {
      std::lock_guard lock(dmaLock_);
      DmaChannel& state = dma_[channel];
      if (!state.active || state.toDevice != toDevice) break;
      address = state.address + state.offset;
      piece = std::min<std::size_t>(length - done, state.residue);
    }
    if (!move(address, done, piece)) break;
    done += piece;
    std::lock_guard lock(dmaLock_);
    DmaChannel& state = dma_[channel];
    state.offset += static_cast<std::uint32_t>(piece);
    state.residue -= static_cast<std::uint32_t>(piece);
    if (state.residue == 0) {
      state.terminalCount = true;
      state.active = state.autoInitialize;
      if (state.autoInitialize) {
        state.offset = 0;
        state.residue = state.length;
      }
    }
  }
  return done;
}

std::size_t Bus::dmaToMemory(std::uint32_t channel, std::span<const std::uint8_t> data) {
  return dmaMove(channel, false, data.size(), [&](PhysicalAddress address, std::size_t done, std::size_t piece) {
    return writeHostMemory(address, data.subspan(done, piece));
  });
}

std::size_t Bus::dmaFromMemory(std::uint32_t channel, std::span<std::uint8_t> data) {
  return dmaMove(channel, true, data.size(), [&](PhysicalAddress address, std::size_t done, std::size_t piece) {
    return readHostMemory(address, data.subspan(done, piece));
  });
}

}  // namespace sim
