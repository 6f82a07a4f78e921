// The unit's side of the older parallel link (the Pelmora and Kelthorn
// units before the Pelmora/2000): the nibble and byte modes woken by their
// byte sequence on the data lines, EPP and ECP taken by IEEE 1284
// negotiation, each answering register cycles, link command bytes and FIFO
// reads the way these units do.
//
//   nibble, byte  command words a byte at a time, as the portable units'
//                 link (bank select, group read, value-carrying write); a
//                 byte with low nibble 0xE is a link command; identification
//                 group 0xB answers 0x30 (nibble) or 0x34 (byte); FIFO reads
//                 are register 1 then register 0 per sample
//   EPP           address reads answer 0xFF then 0x20; the address byte
//                 bank << 4 | group selects a register, group 0xB the
//                 identification 0x30; address 0x8C streams the FIFO (low
//                 byte first); 0x4E puts the unit to sleep; 0xCE and 0xDE
//                 are link commands
//   ECP           channel addresses name registers by index; data bytes
//                 write them (channel 0: a link command; 23: register 30),
//                 reverse transfers read them (22: the identification 0x30;
//                 23: register 31; 20: 2 x the count in registers 33:32
//                 FIFO bytes)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "sim/ieee1284_peripheral.h"
#include "sim/parallel_unit.h"
#include "sim/unit_link_mode.h"
#include "unit_register_file.h"

namespace sim::parallel_unit {

class OlderLink final : private Ieee1284Peripheral::Handler {
 public:
  static constexpr std::uint8_t kNibbleIdentity = 0x30;
  static constexpr std::uint8_t kByteIdentity = 0x34;

  // `command` receives the link command bytes.
  OlderLink(UnitRegisterFile& registers, std::function<void(std::uint8_t)> command)
      : registers_(registers), command_(std::move(command)), ieee_(*this) {}

  UnitLinkMode mode() const;
  // A unit that answers the identification with other bytes.
  void setWrongIdentity(bool on) { wrongIdentity_ = on; }

  void dataWritten(std::uint8_t data);
  void controlWritten(std::uint8_t control);
  std::uint8_t status();
  std::uint8_t controlLines(std::uint8_t written) const;
  std::optional<std::uint8_t> dataLines() const { return ieee_.dataLines(); }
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
  std::uint8_t identity(std::uint8_t value) const;
  std::optional<std::uint8_t> streamByte();
  void sleep();

  UnitRegisterFile& registers_;
  std::function<void(std::uint8_t)> command_;
  Ieee1284Peripheral ieee_;
  bool wrongIdentity_ = false;
  // Nibble and byte modes.
  Spp spp_ = Spp::Asleep;
  std::array<std::uint8_t, 7> recent_{};
  std::uint8_t control_ = 0;
  unsigned bank_ = 0;
  std::optional<unsigned> latchedGroup_;  // the group whose byte a 0xD read shows
  std::uint8_t latched_ = 0;
  std::optional<std::uint8_t> shown_;
  // EPP.
  std::uint8_t eppAddress_ = 0;
  unsigned idReads_ = 0;
  // EPP and ECP FIFO streams.
  std::optional<std::uint8_t> streamHigh_;
  // ECP.
  unsigned channel_ = 0;
  std::uint32_t reverseLeft_ = 0;
};

}  // namespace sim::parallel_unit
