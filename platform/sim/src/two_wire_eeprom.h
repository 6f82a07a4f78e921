// A serial EEPROM on a two-wire bus (clock and data, open drain), as the
// network unit carries it behind register 7: 2,048 bytes in eight blocks of
// 256, the block number in bits 1-3 of the device byte (0xA0 write, 0xA1
// read), one address byte, 16-byte pages that wrap on a write, and
// sequential reads for as long as the host acknowledges.
//
// Bits move on the clock: the device samples the data line while the clock
// is high and changes what it drives after the clock falls; a data edge
// while the clock is high is a start (falling) or a stop (rising).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace sim {

class TwoWireEeprom {
 public:
  static constexpr std::size_t kSize = 2048;
  static constexpr std::size_t kPage = 16;

  TwoWireEeprom() { memory_.fill(0xFF); }

  // The host's levels of the two lines (true = high / released).
  void drive(bool clock, bool data);
  // The data line as the host reads it: low when either side pulls it low.
  bool dataLine() const { return hostData_ && deviceData_; }

  void load(std::uint16_t address, std::span<const std::uint8_t> bytes);
  // A device in its internal write cycle acknowledges nothing.
  void setBusy(bool busy) { busy_ = busy; }
  bool busy() const { return busy_; }
  std::uint8_t byte(std::uint16_t address) const { return memory_[address % kSize]; }
  // Bytes the device has clocked out to the host since power-up.
  std::uint64_t bytesSent() const { return bytesSent_; }

 private:
  enum class Phase { Idle, Receive, AckOut, Send, AckIn };
  enum class Expect { Device, Address, Data };

  void start();
  void clockRose();
  void clockFell();
  void received(std::uint8_t value);  // a whole byte from the host, on its eighth clock

  std::array<std::uint8_t, kSize> memory_{};
  bool clock_ = true;
  bool hostData_ = true;
  bool deviceData_ = true;
  bool busy_ = false;
  Phase phase_ = Phase::Idle;
  Expect expect_ = Expect::Device;
  bool reading_ = false;
  bool hostAcked_ = false;
  int bit_ = 0;
  std::uint8_t shift_ = 0;
  std::uint16_t block_ = 0;    // of the last write device byte, in address bits 8-10
  std::uint16_t pointer_ = 0;  // the address counter
  std::uint64_t bytesSent_ = 0;
};

}  // namespace sim
