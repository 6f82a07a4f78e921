// A Pelmora/2000 unit on a simulated parallel port, driven by the drivers'
// own link operations, so that every cycle the unit sees is one the host
// really produces. The unit's clock is the test's: time moves only when a
// test moves it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/log/log_ring.h"
#include "kernel/bus.h"
#include "sim/bus.h"
#include "sim/parallel_port.h"
#include "sim/pelmora2000.h"

namespace sim::testing {

namespace dc = drivers::common;

// One analog scan entry as the engine words it: single-ended unit channel,
// gain code 0, bipolar.
inline std::vector<std::uint16_t> scanEntryWords(unsigned channel, bool last) {
  static constexpr std::uint16_t kMux[4] = {5, 6, 0x41, 0x42};
  return {0, static_cast<std::uint16_t>(last ? 4 : 0), static_cast<std::uint16_t>((channel & 3) << 6),
          kMux[(channel >> 2) & 3]};
}

class PelmoraFixture {
 public:
  static constexpr std::uint32_t kBase = 0x378;
  static constexpr std::int64_t kTicksPerMs = 10'000;

  explicit PelmoraFixture(Pelmora2000Config config = {}) : port_(bus_, {}), unit_(withClock(config)) {
    kernel::SetBus(&bus_);
    port_.attach(&unit_);
    for (std::size_t i = 0; i < dc::kPortRegisterCount; ++i) link_.portRegister[i] = kBase + dc::kPortRegisterOffsets[i];
    log_.setMask(0xFFFFFFFF & ~0xFu);
    link_.log = &log_;
  }
  ~PelmoraFixture() {
    dc::vyxProtocol(link_, dc::protocol::kNone);
    port_.attach(nullptr);
    kernel::SetBus(nullptr);
  }

  void advanceMs(std::int64_t ms) { now_ += ms * kTicksPerMs; }

  // 16-bit registers take two byte transfers on one command word, low byte first.
  void writeWord(unsigned reg, std::uint16_t value) {
    dc::linkWriteRegister(link_, reg, static_cast<std::uint8_t>(value));
    if (reg < 120) dc::linkWriteRegister(link_, reg, static_cast<std::uint8_t>(value >> 8));
  }
  std::uint16_t readWord(unsigned reg) {
    const std::uint8_t low = dc::linkReadRegister(link_, reg);
    const std::uint8_t high = reg < 120 ? dc::linkReadRegister(link_, reg) : 0;
    return static_cast<std::uint16_t>(high << 8 | low);
  }
  // Loads a scan list of unit channels and starts the internal pacer at
  // periodUs per scan.
  void startScanning(const std::vector<unsigned>& channels, std::uint64_t periodUs) {
    writeWord(0, 7);
    writeWord(0, 0);
    for (std::size_t i = 0; i < channels.size(); ++i) {
      for (std::uint16_t word : scanEntryWords(channels[i], i + 1 == channels.size())) {
        writeWord(1, word & 0xFF);
        writeWord(1, word >> 8);
      }
    }
    const std::uint64_t divisor = periodUs - 1;
    writeWord(2, static_cast<std::uint16_t>(divisor));
    writeWord(3, static_cast<std::uint16_t>(divisor >> 16));
    writeWord(5, static_cast<std::uint16_t>(divisor >> 32));
    writeWord(127, 0x80);
    writeWord(0, 0x31);
  }
  std::vector<std::uint16_t> readFifo(std::size_t count) {
    std::vector<std::uint16_t> samples(count);
    dc::linkReadFifo(link_, samples);
    return samples;
  }
  std::string logText() {
    std::string text(dc::LogRing::kCapacity, '\0');
    text.resize(log_.ring().take(text).copied);
    return text;
  }

 protected:
  Pelmora2000Config withClock(Pelmora2000Config config) {
    config.clock = [this] { return now_.load(); };
    return config;
  }

  std::atomic<std::int64_t> now_{1'000'000};
  Bus bus_;
  ParallelPort port_;
  Pelmora2000 unit_;
  dc::DebugLog log_;
  dc::LinkContext link_;
};

}  // namespace sim::testing
