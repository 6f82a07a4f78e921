// The ECP part of the parallel port: extended control register, FIFO and
// configuration registers.
#include <array>

#include "sim/parallel_port.h"

namespace sim {
namespace {

using lpt::EcrMode;

// Configuration A: an 8-bit implementation, interrupts pulsed (ISA).
constexpr std::uint8_t kConfigA = 0x10;
constexpr std::uint8_t kEcrWritableFlags = 0x1C;

struct Code {
  std::uint32_t resource;
  std::uint8_t code;
};
// How configuration B reports the port's interrupt and DMA channel; 0 means
// "set by jumpers" for anything else.
constexpr std::array<Code, 7> kIrqCodes{{{7, 1}, {9, 2}, {10, 3}, {11, 4}, {14, 5}, {15, 6}, {5, 7}}};
constexpr std::array<Code, 6> kDmaCodes{{{1, 1}, {2, 2}, {3, 3}, {5, 5}, {6, 6}, {7, 7}}};

template <std::size_t N>
std::uint8_t codeOf(const std::array<Code, N>& table, std::uint32_t resource) {
  for (const Code& entry : table) {
    if (entry.resource == resource) return entry.code;
  }
  return 0;
}

}  // namespace

std::uint8_t ParallelPort::configB() const {
  std::uint8_t value = static_cast<std::uint8_t>(codeOf(kIrqCodes, config_.irq) << 3);
  if (config_.dmaChannel) value |= codeOf(kDmaCodes, *config_.dmaChannel);
  if (config_.irq != 0 && bus_.interruptRaised(config_.irq)) value |= 0x40;
  return value;
}

std::uint8_t ParallelPort::readEcp(std::uint32_t offset) {
  switch (offset) {
    case lpt::kEcpFifo:
      if (mode_ == EcrMode::Config) return kConfigA;
      if (mode_ == EcrMode::ParallelFifo || mode_ == EcrMode::Ecp || mode_ == EcrMode::FifoTest) {
        if (fifo_.empty()) return 0xFF;
        const std::uint8_t value = fifo_.front().value;
        fifo_.pop_front();
        return value;
      }
      return 0xFF;
    case lpt::kEcpConfigB:
      return mode_ == EcrMode::Config ? configB() : 0xFF;
    case lpt::kEcr:
      return static_cast<std::uint8_t>(lpt::ecrModeBits(mode_) | ecrFlags_ |
                                       (fifo_.size() == kFifoDepth ? lpt::kEcrFull : 0) |
                                       (fifo_.empty() ? lpt::kEcrEmpty : 0));
    default:
      return 0xFF;
  }
}

void ParallelPort::writeEcp(std::uint32_t offset, std::uint8_t value) {
  if (offset == lpt::kEcr) {
    writeEcr(value);
  } else if (offset == lpt::kEcpFifo &&
             (mode_ == EcrMode::ParallelFifo || mode_ == EcrMode::Ecp || mode_ == EcrMode::FifoTest)) {
    pushFifo(value, false);
  }
}

void ParallelPort::writeEcr(std::uint8_t value) {
  const auto mode = static_cast<EcrMode>(value >> 5);
  const bool wasFifoMode = fifoMode();
  ecrFlags_ = value & kEcrWritableFlags;
  if (mode == mode_) return;
  mode_ = mode;
  // Entering the standard or byte mode abandons what the FIFO holds.
  if (mode_ == EcrMode::Spp || mode_ == EcrMode::Byte) fifo_.clear();
  // The hardware takes over strobe and auto-feed as the host left them.
  if (!wasFifoMode && fifoMode()) heldLines_ = control_ & (lpt::kControlStrobe | lpt::kControlAutoFeed);
  if (linked()) tellControl();
}

void ParallelPort::pushFifo(std::uint8_t value, bool command) {
  if (fifo_.size() < kFifoDepth) fifo_.push_back(FifoByte{value, command});
}

// Settles the FIFO's transfers with the unit: forward it drains into the
// unit as far as the unit takes bytes; reverse it fills from the unit.
void ParallelPort::serviceFifo() {
  if (!fifoMode() || !linked()) return;
  if (!reverse()) {
    while (!fifo_.empty() && unit_->ecpForward(fifo_.front().value, fifo_.front().command)) fifo_.pop_front();
  } else if (mode_ == EcrMode::Ecp) {
    while (fifo_.size() < kFifoDepth) {
      const auto value = unit_->ecpReverse();
      if (!value) break;
      fifo_.push_back(FifoByte{*value, false});
    }
  }
}

}  // namespace sim
