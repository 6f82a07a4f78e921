// A Tremolux unit on a simulated parallel port, driven by the drivers' own
// link operations, with the host's side of the mailbox requests written out
// here (header, bytes, one answer) so that tests see what the unit answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/log/log_ring.h"
#include "kernel/bus.h"
#include "sim/bus.h"
#include "sim/parallel_port.h"
#include "sim/tremolux.h"

namespace sim::testing {

namespace dc = drivers::common;

class TremoluxFixture {
 public:
  static constexpr std::uint32_t kBase = 0x378;
  static constexpr unsigned kStatus = 4, kControl = 5, kMailbox = 6, kTwoWire = 7;
  static constexpr std::uint8_t kForHost = 0x20, kMailboxFree = 0x10, kNotEmpty = 0x08, kHalfFull = 0x04,
                                kOverflow = 0x02;
  static constexpr int kPolls = 1000;

  explicit TremoluxFixture(const TremoluxConfig& config = {}) : port_(bus_, {}), unit_(config) {
    kernel::SetBus(&bus_);
    port_.attach(&unit_);
    for (std::size_t i = 0; i < dc::kPortRegisterCount; ++i) link_.portRegister[i] = kBase + dc::kPortRegisterOffsets[i];
    log_.setMask(0xFFFFFFFF & ~0xFu);
    link_.log = &log_;
  }
  ~TremoluxFixture() {
    dc::vyxProtocol(link_, dc::protocol::kNone);
    port_.attach(nullptr);
    kernel::SetBus(nullptr);
  }

  std::uint8_t status() { return dc::linkReadRegister(link_, kStatus); }

  // One mailbox byte each way, with the bounded waits on the status bits.
  void sendByte(std::uint8_t byte) {
    for (int i = 0; i < kPolls && !(status() & kMailboxFree); ++i) {
    }
    dc::linkWriteRegister(link_, kMailbox, byte);
  }
  std::uint8_t receiveByte() {
    for (int i = 0; i < kPolls && !(status() & kForHost); ++i) {
    }
    EXPECT_TRUE(status() & kForHost) << "the mailbox has no byte for the host";
    return dc::linkReadRegister(link_, kMailbox);
  }
  std::uint8_t request(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) sendByte(b);
    return receiveByte();
  }

  std::uint8_t writeDm(std::uint16_t address, std::uint16_t value) {
    return request({static_cast<std::uint8_t>(address >> 8 & 0x3F), static_cast<std::uint8_t>(address),
                    static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
  }
  std::uint8_t writePm(std::uint16_t address, std::uint32_t value) {
    return request({static_cast<std::uint8_t>(0x40 | (address >> 8 & 0x3F)), static_cast<std::uint8_t>(address),
                    static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value)});
  }
  std::uint8_t setPointer(std::uint16_t address) {
    return request({static_cast<std::uint8_t>(0x80 | (address >> 8 & 0x3F)), static_cast<std::uint8_t>(address)});
  }
  std::uint16_t readDm(std::uint16_t address) {
    setPointer(address);
    const std::uint8_t low = request({0xF8});
    return static_cast<std::uint16_t>(request({0xFA}) << 8 | low);
  }
  std::uint32_t readPm(std::uint16_t address) {
    setPointer(address);
    const std::uint8_t low = request({0xFB});
    const std::uint8_t middle = request({0xFD});
    return std::uint32_t{request({0xFE})} << 16 | middle << 8 | low;
  }
  // Writes a routine at `origin`, names it in DM 0x39E0 and returns its words' count.
  void upload(std::uint16_t origin, const std::vector<std::uint32_t>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) writePm(static_cast<std::uint16_t>(origin + i), words[i]);
    writeDm(0x39E0, origin);
  }
  // Runs the routine DM 0x39E0 names; its answer byte.
  std::uint8_t runRoutine() { return request({0xE0}); }

  std::vector<std::uint16_t> readFifo(std::size_t count) {
    std::vector<std::uint16_t> samples(count);
    dc::linkReadFifo(link_, samples);
    return samples;
  }
  // A FIFO command word: written to the FIFO port, then strobed.
  void fifoCommand(std::uint16_t word) {
    writeDm(0x3100, word);
    dc::linkWriteRegister(link_, kControl, 7);
    dc::linkWriteRegister(link_, kControl, 6);
  }

  dc::LinkContext& link() { return link_; }
  Tremolux& unit() { return unit_; }

  std::string logText() {
    std::string text(dc::LogRing::kCapacity, '\0');
    text.resize(log_.ring().take(text).copied);
    return text;
  }

 protected:
  Bus bus_;
  ParallelPort port_;
  Tremolux unit_;
  dc::DebugLog log_;
  dc::LinkContext link_;
};

}  // namespace sim::testing
