// A unit for the link tests: 128 byte registers and a sample FIFO behind the
// cable, reachable in every parallel mode.
//
// 4-bit and 8-bit: woken by its byte sequence on the data lines, it reads
// command words from them and answers a read with a nibble on the status
// lines, or a byte over the status and control lines. EPP and ECP: it takes
// the mode by IEEE 1284 negotiation and answers EPP cycles or ECP
// handshakes. FIFO windows: in the nibble and byte modes register 1 shows
// the head sample's high byte and register 0 its low byte, reading it takes
// the sample; in EPP and ECP registers 0 and 2 stream the samples' bytes, low
// byte first. In ECP registers 33 and 32 hold the byte count of a read.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "sim/ieee1284_peripheral.h"
#include "sim/parallel_unit.h"

namespace drivers::common::testing {

class LinkTestUnit final : public sim::ParallelUnit, private sim::Ieee1284Peripheral::Handler {
 public:
  enum class SppMode : std::uint8_t { Asleep, Nibble, Byte };

  LinkTestUnit() : ieee_(*this) {}

  std::array<std::uint8_t, 128> registers{};
  // Knobs.
  bool acceptsNegotiation = true;
  std::optional<std::uint8_t> wrongId;  // answered instead of the identification

  void loadSamples(std::span<const std::uint16_t> samples);
  std::size_t fifoBytesLeft() const { return fifo_.size(); }
  SppMode sppMode() const { return spp_; }
  sim::Ieee1284Peripheral::Phase phase() const { return ieee_.phase(); }

  // sim::ParallelUnit
  void dataWritten(std::uint8_t data) override;
  void controlWritten(std::uint8_t control) override;
  std::uint8_t status() override;
  std::uint8_t controlLines(std::uint8_t written) override;
  std::optional<std::uint8_t> dataLines() override { return ieee_.dataLines(); }
  bool eppWrite(sim::EppRegister reg, std::uint8_t value) override;
  std::optional<std::uint8_t> eppRead(sim::EppRegister reg) override;
  bool ecpForward(std::uint8_t byte, bool command) override { return ieee_.hardwareForward(byte, command); }
  std::optional<std::uint8_t> ecpReverse() override { return ieee_.hardwareReverse(); }

 private:
  // sim::Ieee1284Peripheral::Handler
  bool acceptMode(std::uint8_t) override { return acceptsNegotiation; }
  void ecpReceived(std::uint8_t byte, bool command) override;
  std::optional<std::uint8_t> ecpSend() override;

  bool matchWakeUp(std::uint8_t data);
  void sppByte(std::uint8_t data);
  std::uint8_t sppRead(std::uint8_t group);
  // A register as EPP and ECP read it (FIFO windows stream).
  std::uint8_t streamRead(std::uint8_t reg);
  std::uint8_t takeFifoByte();

  sim::Ieee1284Peripheral ieee_;
  std::deque<std::uint8_t> fifo_;
  // Nibble and byte modes.
  SppMode spp_ = SppMode::Asleep;
  std::array<std::uint8_t, 7> recent_{};
  std::uint8_t control_ = 0;
  std::uint8_t bank_ = 0;
  std::optional<std::uint8_t> latchedRegister_;
  std::uint8_t latched_ = 0;
  std::optional<std::uint8_t> shown_;  // the nibble or byte on the lines
  // EPP.
  std::uint8_t eppAddress_ = 0;
  unsigned idReads_ = 0;
  // ECP.
  std::uint8_t channel_ = 0;
  std::uint32_t reverseLeft_ = 0;
};

}  // namespace drivers::common::testing
