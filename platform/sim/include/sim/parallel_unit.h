// What hangs on a parallel port's cable: the unit model's side of the port.
//
// Lines are given in the host's register view, the port's inverters already
// applied: control bits 0-3 as the host wrote them (bit 5 set while the host
// does not drive the data lines), status bits 3-7 as the host reads them.
// The port calls the unit on the host's thread while it holds the port's
// lock; a unit answers at once and never waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim {

class ParallelPort;

// Register bits of the PC parallel port, as the host sees them.
namespace lpt {
inline constexpr std::uint8_t kStatusTimeout = 0x01;  // EPP cycle not answered; cleared by writing 1
inline constexpr std::uint8_t kStatusError = 0x08;    // nFault line
inline constexpr std::uint8_t kStatusSelect = 0x10;
inline constexpr std::uint8_t kStatusPaperEnd = 0x20;
inline constexpr std::uint8_t kStatusAck = 0x40;      // nAck line
inline constexpr std::uint8_t kStatusNotBusy = 0x80;  // Busy line, inverted

inline constexpr std::uint8_t kControlStrobe = 0x01;    // nStrobe line, inverted
inline constexpr std::uint8_t kControlAutoFeed = 0x02;  // nAutoFd line, inverted
inline constexpr std::uint8_t kControlInit = 0x04;      // nInit line
inline constexpr std::uint8_t kControlSelectIn = 0x08;  // nSelectIn line, inverted
inline constexpr std::uint8_t kControlIrqEnable = 0x10;
inline constexpr std::uint8_t kControlReverse = 0x20;  // host's data drivers off

// Register offsets from the port's base.
inline constexpr std::uint32_t kData = 0;
inline constexpr std::uint32_t kStatus = 1;
inline constexpr std::uint32_t kControl = 2;
inline constexpr std::uint32_t kEppAddress = 3;
inline constexpr std::uint32_t kEppData = 4;      // 4 to 7
inline constexpr std::uint32_t kEcpFifo = 0x400;  // configuration A in configuration mode
inline constexpr std::uint32_t kEcpConfigB = 0x401;
inline constexpr std::uint32_t kEcr = 0x402;

// Extended control register: mode in bits 7-5, FIFO full bit 1, empty bit 0.
enum class EcrMode : std::uint8_t {
  Spp = 0,           // standard: data lines always driven
  Byte = 1,          // bidirectional: control bit 5 turns the data lines round
  ParallelFifo = 2,  // forward FIFO with hardware handshake
  Ecp = 3,           // ECP with hardware handshake, both directions
  Epp = 4,
  FifoTest = 6,  // FIFO reachable by the host only
  Config = 7,    // configuration registers A and B
};
inline constexpr std::uint8_t kEcrFull = 0x02;
inline constexpr std::uint8_t kEcrEmpty = 0x01;
inline constexpr std::uint8_t ecrModeBits(EcrMode mode) { return static_cast<std::uint8_t>(mode) << 5; }

// Status lines of a ready printer in compatibility mode: not busy, no
// acknowledge, paper present, selected, no fault.
inline constexpr std::uint8_t kIdleStatus = kStatusNotBusy | kStatusAck | kStatusSelect | kStatusError;
}  // namespace lpt

enum class EppRegister : std::uint8_t { Address, Data };

class ParallelUnit {
 public:
  virtual ~ParallelUnit() = default;

  // Plugged into a port (or unplugged: nullptr). The unit may keep the port
  // to pulse its acknowledge line (ParallelPort::pulseAck) or to hold a
  // request on it (ParallelPort::requestAck).
  virtual void connected(ParallelPort* port) { (void)port; }

  // The host drove new data onto the lines, or changed the control lines.
  // Both come once when the unit is plugged in, with the lines as they are.
  virtual void dataWritten(std::uint8_t data) { (void)data; }
  virtual void controlWritten(std::uint8_t control) { (void)control; }

  // Sampled at every host read.
  virtual std::uint8_t status() { return lpt::kIdleStatus; }
  // The control lines' bits 0-3 as the host reads them back: the written
  // value, unless the unit pulls some lines.
  virtual std::uint8_t controlLines(std::uint8_t written) { return written; }
  // What the unit drives onto the data lines while the host does not;
  // nullopt: nothing (the lines float high).
  virtual std::optional<std::uint8_t> dataLines() { return std::nullopt; }

  // One EPP cycle. A unit that does not complete the handshake answers
  // false or nullopt; the port then sets its time-out bit.
  virtual bool eppWrite(EppRegister reg, std::uint8_t value) {
    (void)reg;
    (void)value;
    return false;
  }
  virtual std::optional<std::uint8_t> eppRead(EppRegister reg) {
    (void)reg;
    return std::nullopt;
  }
  // Consecutive EPP read cycles of one register (a string read of the EPP
  // data port): fills `out` from its start and returns how many cycles the
  // unit completed; it stops at the first it does not. By default that many
  // eppRead calls.
  virtual std::size_t eppReadMany(EppRegister reg, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    for (; done < out.size(); ++done) {
      const std::optional<std::uint8_t> value = eppRead(reg);
      if (!value) break;
      out[done] = *value;
    }
    return done;
  }

  // Transfers the port's hardware runs in its FIFO modes. Forward: one byte
  // from the FIFO (a command byte in ECP's address FIFO, else data); false
  // leaves it in the FIFO. Reverse: the next byte for the FIFO, nullopt
  // when the unit has none now.
  virtual bool ecpForward(std::uint8_t byte, bool command) {
    (void)byte;
    (void)command;
    return false;
  }
  virtual std::optional<std::uint8_t> ecpReverse() { return std::nullopt; }
};

}  // namespace sim
