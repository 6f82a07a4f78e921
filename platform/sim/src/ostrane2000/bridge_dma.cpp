/*
 * Models one DMA channel that moves data in caller-sized pieces, either from a single programmed
 * block or through a chain of descriptors in host memory. Register writes only store the setup; a
 * start command copies it, or the first descriptor, into the current address, count and link.
 * After that, move() uses up the current block and steps along the chain until the requested
 * length is met or the channel finishes or fails. bytesToInterrupt() looks ahead along the same
 * chain without advancing it, and caches its answer until a register write, a command or a move.
 */
#include "bridge_dma.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "sim/ostrane2000_registers.h"

namespace sim::ostrane2000 {

namespace {
// Empty descriptors in a row before the channel gives up on a chain that
// moves nothing (a loop of zero counts would otherwise never end).
constexpr int kEmptyDescriptorLimit = 4096;

std::uint32_t dword(const std::array<std::uint8_t, kDescriptorBytes>& bytes, std::size_t index) {
  std::uint32_t value = 0;
  // Little-endian whatever the host: bytes 78 56 34 12 give 0x12345678.
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[index * 4 + i]) << (8 * i);
  return value;
}
}  // namespace

std::uint32_t BridgeDmaChannel::readRegister(std::uint32_t offset) const {
  switch (offset) {
    case kDmaMode: return mode_;
    // The address as programmed, not the progress of a transfer, which is kept in currentAddress_.
    case kDmaPciAddress: return pciAddress_;
    case kDmaLocalAddress: return localAddress_;
    case kDmaByteCount: return byteCount_;
    case kDmaDescriptorPointer: return descriptorPointer_;
    default: return 0;
  }
}

void BridgeDmaChannel::writeRegister(std::uint32_t offset, std::uint32_t value) {
  toInterrupt_.reset();
  switch (offset) {
    case kDmaMode: mode_ = value; break;
    case kDmaPciAddress: pciAddress_ = value; break;
    case kDmaLocalAddress: localAddress_ = value; break;
    case kDmaByteCount: byteCount_ = value; break;
    case kDmaDescriptorPointer: descriptorPointer_ = value; break;
    default: break;
  }
}

std::uint8_t BridgeDmaChannel::commandStatus() const {
  std::uint8_t value = command_ & kDmaEnable;
  if (done_) value |= kDmaDone;
  return value;
}

void BridgeDmaChannel::writeCommand(Bus& bus, std::uint8_t value) {
  toInterrupt_.reset();
  command_ = value & kDmaEnable;
  if ((value & kDmaClearInterrupt) != 0) interruptPending_ = false;
  if ((value & kDmaAbort) != 0) {
    running_ = false;
    done_ = true;
    return;
  }
  if ((value & kDmaEnable) == 0) {
    running_ = false;  // paused; abort marks it done
    return;
  }
  // A start while running is ignored, so the block in progress is not reloaded.
  if ((value & kDmaStart) == 0 || running_) return;
  failed_ = false;
  done_ = false;
  // Must be set before the descriptor load, since a failed load clears it again through fail().
  running_ = true;
  if ((mode_ & kModeScatterGather) != 0) {
    loadDescriptor(bus, descriptorPointer_);
  } else {
    currentAddress_ = pciAddress_;
    currentCount_ = byteCount_;
    // nextBlock() tests the link in this mode too, so one left from an earlier chain must not
    // survive.
    currentLink_ = kLinkEndOfChain;
  }
}

void BridgeDmaChannel::reset() {
  *this = BridgeDmaChannel{};
}

bool BridgeDmaChannel::loadDescriptor(Bus& bus, std::uint32_t link) {
  // Descriptors in local memory are not modelled: the chain fails.
  if ((link & kLinkInPciSpace) == 0) {
    fail();
    return false;
  }
  std::array<std::uint8_t, kDescriptorBytes> bytes{};
  if (!bus.readHostMemory(link & kLinkAddressMask, bytes)) {
    fail();
    return false;
  }
  currentAddress_ = dword(bytes, 0);
  // Dword 1 is skipped; only the address, count and link are used.
  currentCount_ = dword(bytes, 2);
  currentLink_ = dword(bytes, 3);
  return true;
}

void BridgeDmaChannel::finish() {
  running_ = false;
  done_ = true;
  if ((mode_ & kModeDoneInterrupt) != 0) interruptPending_ = true;
}

void BridgeDmaChannel::fail() {
  running_ = false;
  done_ = true;
  failed_ = true;
}

// Past the end of the current block: interrupt, end of chain or the next
// descriptor. False when the channel stopped.
bool BridgeDmaChannel::nextBlock(Bus& bus) {
  // Tested before the end of the chain, so a last block can interrupt as well.
  if ((currentLink_ & kLinkInterrupt) != 0) interruptPending_ = true;
  if ((mode_ & kModeScatterGather) == 0 || (currentLink_ & kLinkEndOfChain) != 0) {
    finish();
    return false;
  }
  return loadDescriptor(bus, currentLink_);
}

std::optional<std::size_t> BridgeDmaChannel::bytesToInterrupt(Bus& bus, int lookahead) const {
  if (!running_ || interruptPending_ || (mode_ & kModeScatterGather) == 0) return std::nullopt;
  if (toInterrupt_) return *toInterrupt_;
  // Caches "none found" first, so that a fruitless scan is not repeated either.
  toInterrupt_ = std::optional<std::size_t>{};
  // With 100 bytes left here and a next block of 50 whose link has the interrupt bit, the result
  // is 150.
  std::size_t bytes = currentCount_;
  std::uint32_t link = currentLink_;
  for (int i = 0; i < lookahead; ++i) {
    if ((link & kLinkInterrupt) != 0) {
      toInterrupt_ = std::optional<std::size_t>{bytes};
      break;
    }
    if ((link & kLinkEndOfChain) != 0 || (link & kLinkInPciSpace) == 0) break;
    std::array<std::uint8_t, kDescriptorBytes> descriptor{};
    if (!bus.readHostMemory(link & kLinkAddressMask, descriptor)) break;
    bytes += dword(descriptor, 2);
    link = dword(descriptor, 3);
  }
  return *toInterrupt_;
}

std::size_t BridgeDmaChannel::move(Bus& bus, std::size_t length, const Piece& piece) {
  toInterrupt_.reset();
  std::size_t moved = 0;
  int empty = 0;
  while (running_ && moved < length) {
    // Reached for a block whose count was zero from the outset.
    if (currentCount_ == 0) {
      if (++empty > kEmptyDescriptorLimit) {
        fail();
        break;
      }
      if (!nextBlock(bus)) break;
      continue;
    }
    empty = 0;
    // For a length of 100 over two blocks of 60, the parts are 60 and 40, leaving 20 for the next
    // call.
    const std::size_t part = std::min<std::size_t>(length - moved, currentCount_);
    if (!piece(currentAddress_, moved, part)) {
      fail();
      break;
    }
    moved += part;
    currentAddress_ += static_cast<std::uint32_t>(part);
    currentCount_ -= static_cast<std::uint32_t>(part);
    // Steps on at once, so completion and interrupts show with the block's last byte, not at the
    // next call.
    if (currentCount_ == 0) nextBlock(bus);
  }
  return moved;
}

}  // namespace sim::ostrane2000
