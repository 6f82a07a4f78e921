// The unit's side of the parallel link that the portable units share: the
// nibble and byte modes woken by their byte sequence on the data lines, EPP
// and ECP taken by IEEE 1284 negotiation. It turns the host's cycles into
// byte transfers of the unit's registers and FIFO reads (UnitRegisterFile).
//
// FIFO reads and register-0 reads: in the nibble and byte modes a FIFO read
// opens with a read of the high-byte window (register 1) after the bank
// select, so a register-0 read inside that window takes a sample and one
// outside it reads the register. In EPP and ECP a FIFO read opens with the
// very cycle that reads register 0's first byte; the unit answers it with
// the head sample's low byte while the FIFO holds one and settles it at the
// next step: EPP address 0x02, or ECP channel 2 after the count registers,
// makes it the FIFO read it began; anything else a register read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "sim/ieee1284_peripheral.h"
#include "sim/parallel_unit.h"
#include "sim/unit_link_mode.h"
#include "unit_register_file.h"

namespace sim {

class UnitParallelLink final : private Ieee1284Peripheral::Handler {
 public:
  explicit UnitParallelLink(UnitRegisterFile& fpga) : fpga_(fpga), ieee_(*this) {}

  UnitLinkMode mode() const;
  // A unit that answers the identification cycles with other bytes.
  void setWrongIdentity(bool on) { wrongIdentity_ = on; }

  void dataWritten(std::uint8_t data);
  void controlWritten(std::uint8_t control);
  std::uint8_t status();
  std::uint8_t controlLines(std::uint8_t written) const;
  std::optional<std::uint8_t> dataLines() const;
  bool eppWrite(EppRegister reg, std::uint8_t value);
  std::optional<std::uint8_t> eppRead(EppRegister reg);
  bool ecpForward(std::uint8_t byte, bool command) { return ieee_.hardwareForward(byte, command); }
  std::optional<std::uint8_t> ecpReverse() { return ieee_.hardwareReverse(); }

 private:
  enum class Spp : std::uint8_t { Asleep, Nibble, Byte };

  // Ieee1284Peripheral::Handler
  bool acceptMode(std::uint8_t) override { return true; }
  void ecpReceived(std::uint8_t byte, bool command) override;
  std::optional<std::uint8_t> ecpSend() override;

  bool matchWakeUp(std::uint8_t data);
  void sppByte(std::uint8_t data);
  std::uint8_t sppRead(unsigned reg);
  // Register 0's first byte in EPP or ECP, left open (see above).
  std::uint8_t openZeroRead();
  void settleZeroRead(bool fifo);
  std::optional<std::uint8_t> streamByte();

  UnitRegisterFile& fpga_;
  Ieee1284Peripheral ieee_;
  // Nibble and byte modes.
  Spp spp_ = Spp::Asleep;
  std::array<std::uint8_t, 7> recent_{};
  std::uint8_t control_ = 0;
  unsigned bank_ = 0;
  bool fifoWindow_ = false;
  std::optional<unsigned> latchedRegister_;
  std::uint8_t latched_ = 0;
  std::optional<std::uint8_t> shown_;
  // EPP and ECP.
  std::uint8_t eppAddress_ = 0;
  unsigned idReads_ = 0;
  bool zeroOpen_ = false;
  bool streaming_ = false;
  std::optional<std::uint8_t> streamHigh_;  // the taken sample's high byte, next in the stream
  unsigned channel_ = 0;
  std::uint16_t count_ = 0;  // ECP registers 33:32
  std::uint32_t reverseLeft_ = 0;
  bool wrongIdentity_ = false;
};

}  // namespace sim
