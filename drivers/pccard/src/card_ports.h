// The card's eight byte ports from its I/O base, its commands and status
// bits, as the engine writes and reads them.
#pragma once

#include <bit>
#include <cstdint>

#include "kernel/port_io.h"

namespace drivers::pccard {

enum class Port : std::uint8_t { Data = 0, ScanList = 1, Control = 2, Digital = 3, Divisor = 4, Command = 7 };

namespace status_bit {
inline constexpr std::uint8_t kEmpty = 0x01;
inline constexpr std::uint8_t kThreshold = 0x02;
inline constexpr std::uint8_t kFull = 0x04;
inline constexpr std::uint8_t kScanReady = 0x10;
inline constexpr std::uint8_t kOverrun = 0x24;  // full or overrun, during a transfer
// Empty and full at once: no card drives the lines, which float high.
inline constexpr bool cardGone(std::uint8_t status) { return (status & (kEmpty | kFull)) == (kEmpty | kFull); }
}  // namespace status_bit

namespace control_bit {
inline constexpr std::uint8_t kRising = 0x01;
inline constexpr std::uint8_t kHardwareTrigger = 0x02;
inline constexpr std::uint8_t kInternalClock = 0x04;
inline constexpr std::uint8_t kThresholdIrq = 0x08;
inline constexpr std::uint8_t kScanIrq = 0x10;
inline constexpr std::uint8_t kFifoIrqs = kThresholdIrq | kScanIrq;
inline constexpr std::uint8_t kExpandedChannels = 0x60;
inline constexpr std::uint8_t kClockCode = 0xC0;
inline constexpr unsigned kClockShift = 6;
}  // namespace control_bit

namespace command {
inline constexpr std::uint8_t kReset = 0x01;
inline constexpr std::uint8_t kResetSecond = 0x11;
inline constexpr std::uint8_t kThresholdPrefix = 0x00;
inline constexpr std::uint8_t kThresholdOpen = 0x40;
inline constexpr std::uint8_t kScanListOpen = 0x21;
inline constexpr std::uint8_t kScanListClose = 0x41;
inline constexpr std::uint8_t kStart = 0x81;
inline constexpr std::uint8_t kStop = 0x20;
}  // namespace command

class CardPorts {
 public:
  void setBase(std::uint16_t base) { base_ = base; }
  std::uint16_t base() const { return base_; }

  std::uint8_t read(Port port) const { return READ_PORT_UCHAR(address(static_cast<unsigned>(port))); }
  std::uint8_t readOffset(unsigned offset) const { return READ_PORT_UCHAR(address(offset)); }
  void write(Port port, std::uint8_t value) const { WRITE_PORT_UCHAR(address(static_cast<unsigned>(port)), value); }
  void writeOffset(unsigned offset, std::uint8_t value) const { WRITE_PORT_UCHAR(address(offset), value); }
  void command(std::uint8_t value) const { write(Port::Command, value); }
  std::uint8_t status() const { return read(Port::Control); }
  // The reset pair, sent before most operations.
  void reset() const {
    command(command::kReset);
    command(command::kResetSecond);
  }
  // One sample: two data reads, low byte first, as the card delivers it.
  std::uint16_t readRaw() const {
    const std::uint8_t low = read(Port::Data);
    const std::uint8_t high = read(Port::Data);
    return static_cast<std::uint16_t>(low | high << 8);
  }
  // `count` samples by one string read of the data port (rep insb): two
  // bytes each, low byte first, which in memory are the samples themselves.
  void readRawBlock(std::uint16_t* samples, std::uint32_t count) const {
    static_assert(std::endian::native == std::endian::little, "the bytes land as little-endian words");
    READ_PORT_BUFFER_UCHAR(address(static_cast<unsigned>(Port::Data)), reinterpret_cast<PUCHAR>(samples), 2 * count);
  }
  void writeWord(std::uint16_t value) const {
    write(Port::Data, static_cast<std::uint8_t>(value));
    write(Port::Data, static_cast<std::uint8_t>(value >> 8));
  }

 private:
  PUCHAR address(unsigned offset) const {
    return reinterpret_cast<PUCHAR>(static_cast<std::uintptr_t>(static_cast<std::uint16_t>(base_ + offset)));
  }
  std::uint16_t base_ = 0;
};

}  // namespace drivers::pccard
