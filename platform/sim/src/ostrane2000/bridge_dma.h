// One of the bridge's two DMA channels: block mode from its registers, or
// scatter-gather mode walking descriptors in host memory (four dwords: PCI
// address, local address, byte count, next link with flag bits). The local
// side is the FPGA's FIFO; the model moves what the FIFO offers or takes,
// demand mode or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "sim/bus.h"

namespace sim::ostrane2000 {

class BridgeDmaChannel {
 public:
  std::uint32_t readRegister(std::uint32_t offset) const;  // offset within the channel's block
  void writeRegister(std::uint32_t offset, std::uint32_t value);
  std::uint8_t commandStatus() const;
  void writeCommand(Bus& bus, std::uint8_t value);
  void reset();

  bool running() const { return running_; }
  bool failed() const { return failed_; }
  // An interrupt the channel wants on the PCI line.
  bool interruptAsserted() const { return interruptPending_ && (mode_ & kInterruptToPciBit) != 0; }

  // Moves up to `length` bytes; piece(host address, offset into the move,
  // bytes) does the host side and returns false when the memory is not the
  // host's, which stops the channel as failed. Returns the bytes moved.
  using Piece = std::function<bool(PhysicalAddress, std::size_t, std::size_t)>;
  std::size_t move(Bus& bus, std::size_t length, const Piece& piece);

  // Bytes the running channel moves until the end of the next descriptor
  // that asks for an interrupt, when its chain reaches one within
  // `lookahead` descriptors; nothing otherwise (block mode, a chain that
  // ends first, an interrupt already pending).
  std::optional<std::size_t> bytesToInterrupt(Bus& bus, int lookahead) const;

 private:
  static constexpr std::uint32_t kInterruptToPciBit = 1u << 17;
  bool loadDescriptor(Bus& bus, std::uint32_t link);
  bool nextBlock(Bus& bus);
  void finish();
  void fail();

  std::uint32_t mode_ = 0;
  std::uint32_t pciAddress_ = 0;
  std::uint32_t localAddress_ = 0;
  std::uint32_t byteCount_ = 0;
  std::uint32_t descriptorPointer_ = 0;
  std::uint8_t command_ = 0;  // enable bit as written
  bool running_ = false;
  bool done_ = true;
  bool failed_ = false;
  bool interruptPending_ = false;
  // The descriptor being worked.
  std::uint32_t currentAddress_ = 0;
  std::uint32_t currentCount_ = 0;
  std::uint32_t currentLink_ = 0;
  // bytesToInterrupt's last answer, until the channel moves or changes.
  mutable std::optional<std::optional<std::size_t>> toInterrupt_;
};

}  // namespace sim::ostrane2000
