// A loopback unit for the port tests: it records what the host drives and
// echoes it back on the lines the host reads, answers EPP cycles from a
// register file, and echoes ECP forward data bytes back in reverse.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "sim/parallel_unit.h"

namespace sim::testing {

class LoopbackUnit : public ParallelUnit {
 public:
  // Standard port: status bits 7-3 and the pulled control nibble echo the
  // last data byte; in reverse the unit drives its complement.
  std::vector<std::uint8_t> dataSeen;
  std::vector<std::uint8_t> controlSeen;
  ParallelPort* port = nullptr;

  void connected(ParallelPort* to) override { port = to; }
  void dataWritten(std::uint8_t data) override { dataSeen.push_back(data); }
  void controlWritten(std::uint8_t control) override { controlSeen.push_back(control); }
  std::uint8_t status() override { return dataSeen.empty() ? lpt::kIdleStatus : (dataSeen.back() & 0xF8); }
  std::uint8_t controlLines(std::uint8_t written) override {
    return dataSeen.empty() ? written : (dataSeen.back() & 0x0F);
  }
  std::optional<std::uint8_t> dataLines() override {
    if (dataSeen.empty()) return std::nullopt;
    return static_cast<std::uint8_t>(~dataSeen.back());
  }

  // EPP: the address register selects one of 256 registers.
  bool answersEpp = true;
  std::uint8_t eppAddress = 0;
  std::array<std::uint8_t, 256> registers{};
  std::vector<std::pair<EppRegister, std::uint8_t>> eppWrites;
  int eppReads = 0;

  bool eppWrite(EppRegister reg, std::uint8_t value) override {
    if (!answersEpp) return false;
    eppWrites.emplace_back(reg, value);
    if (reg == EppRegister::Address) {
      eppAddress = value;
    } else {
      registers[eppAddress] = value;
    }
    return true;
  }
  std::optional<std::uint8_t> eppRead(EppRegister reg) override {
    if (!answersEpp) return std::nullopt;
    ++eppReads;
    return reg == EppRegister::Address ? eppAddress : registers[eppAddress];
  }

  // ECP hardware transfers: forward bytes are logged (while accepting), data
  // bytes queue up to come back in reverse.
  bool acceptsForward = true;
  std::vector<std::pair<std::uint8_t, bool>> forwardSeen;
  std::deque<std::uint8_t> reverseQueue;

  bool ecpForward(std::uint8_t byte, bool command) override {
    if (!acceptsForward) return false;
    forwardSeen.emplace_back(byte, command);
    if (!command) reverseQueue.push_back(byte);
    return true;
  }
  std::optional<std::uint8_t> ecpReverse() override {
    if (reverseQueue.empty()) return std::nullopt;
    const std::uint8_t byte = reverseQueue.front();
    reverseQueue.pop_front();
    return byte;
  }
};

}  // namespace sim::testing
