// A bus with host memory, a hand-driven clock and one Ostrane/2000 board,
// with the register accesses and sequences the driver makes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "fake_host_memory.h"
#include "sim/ostrane2000.h"

namespace sim::testing {

namespace reg = ostrane2000;

class BoardFixture : public ::testing::Test {
 public:
  static constexpr PciAddress kAddress{0, 5, 0};

  explicit BoardFixture(Ostrane2000Config config = {}) : memory(64 * 1024) {
    bus.setPhysicalMemory(&memory);
    bus.setInterruptSink([](std::uint32_t) {});
    config.address = kAddress;
    config.clock = [this] { return now.load(); };
    board = std::make_unique<Ostrane2000Board>(bus, config);
  }
  ~BoardFixture() override {
    board.reset();
    bus.setPhysicalMemory(nullptr);
  }

  std::uint32_t bridge(std::uint32_t offset, AccessWidth width = AccessWidth::Dword) {
    return bus.ReadMemory(board->barBase(reg::kBridgeBar) + offset, width);
  }
  void setBridge(std::uint32_t offset, std::uint32_t value, AccessWidth width = AccessWidth::Dword) {
    bus.WriteMemory(board->barBase(reg::kBridgeBar) + offset, width, value);
  }
  std::uint16_t fpga(std::uint32_t offset) {
    return static_cast<std::uint16_t>(bus.ReadMemory(board->barBase(reg::kFpgaBar) + offset, AccessWidth::Word));
  }
  void setFpga(std::uint32_t offset, std::uint32_t value, AccessWidth width = AccessWidth::Word) {
    bus.WriteMemory(board->barBase(reg::kFpgaBar) + offset, width, value);
  }
  void elapse(std::int64_t ticks) { now += ticks; }
  // Polls the output status until no busy bit shows, as the driver does
  // after each converter or EEPROM access; false when one never clears.
  bool settle() {
    for (int poll = 0; poll < 100; ++poll)
      if ((fpga(reg::kDacStatus) & 0xFE) == 0) return true;
    return false;
  }

  // Host memory by physical address.
  static constexpr PhysicalAddress kHost = FakeHostMemory::kBase;
  std::uint16_t hostSample(PhysicalAddress address) const {
    const std::size_t at = address - kHost;
    return static_cast<std::uint16_t>(memory.bytes[at] | memory.bytes[at + 1] << 8);
  }
  void putDword(PhysicalAddress address, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) memory.bytes[address - kHost + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }

  // A chain of descriptors at `table` covering `blocks` of `blockBytes` at
  // `buffer`, local address `local`, direction flag `direction`; circular
  // or ending. Returns the pointer for the descriptor-pointer register.
  std::uint32_t buildChain(PhysicalAddress table, PhysicalAddress buffer, int blocks, std::uint32_t blockBytes,
                           std::uint32_t local, std::uint32_t direction, bool circular) {
    const std::uint32_t flags = reg::kLinkInPciSpace | direction;
    for (int i = 0; i < blocks; ++i) {
      const PhysicalAddress at = table + static_cast<PhysicalAddress>(i) * reg::kDescriptorBytes;
      const bool last = i + 1 == blocks;
      const PhysicalAddress next = last ? table : at + reg::kDescriptorBytes;
      putDword(at, static_cast<std::uint32_t>(buffer + static_cast<PhysicalAddress>(i) * blockBytes));
      putDword(at + 4, local);
      putDword(at + 8, blockBytes);
      putDword(at + 12, static_cast<std::uint32_t>(next) | flags | (last && !circular ? reg::kLinkEndOfChain : 0));
    }
    return static_cast<std::uint32_t>(table) | flags;
  }

  // A bitstream file: a header of named fields, then the configuration
  // data from 0xFF 0x20 with its length count; `dataWords` words follow the sync.
  static std::vector<std::uint8_t> image(std::size_t dataWords) {
    const std::uint32_t lengthBits = static_cast<std::uint32_t>((2 + 2 * dataWords) * 8);
    std::vector<std::uint8_t> bytes = {0x00, 0x09, 0x0F, 0xF0, 'a',  0x00, 0x04, 't', 'o', 'p', 0x00, 0xFF,
                                       0xFF, 0x20, static_cast<std::uint8_t>(lengthBits >> 12),
                                       static_cast<std::uint8_t>(lengthBits >> 4),
                                       static_cast<std::uint8_t>((lengthBits & 0xF) << 4 | 0xF)};
    while (bytes.size() < 12 + 2 + 2 * dataWords) bytes.push_back(static_cast<std::uint8_t>(bytes.size()));
    return bytes;
  }

  // One pass of the driver's load: reset, reload, PROG pulse, then the words
  // from the sync on, each paced by the CPLD's ready bit when `paced`.
  // Returns whether DONE rose.
  bool loadPass(const std::vector<std::uint8_t>& bytes, bool paced) {
    for (std::uint32_t value : {0xC000767Eu, 0x8000767Eu, 0x8000767Eu, 0xA000767Eu, 0x8000767Eu, 0x8001767Eu,
                                0x8000767Eu})
      setBridge(reg::kBridgeControl, value);
    if ((fpga(reg::kCpldPort) & reg::kCpldAccepting) == 0) return false;
    std::size_t at = 0;
    while (at + 1 < bytes.size() && !(bytes[at] == 0xFF && bytes[at + 1] == 0x20)) ++at;
    auto send = [&](std::uint16_t word) {
      if (paced)
        for (int poll = 0; poll < 100 && (fpga(reg::kCpldPort) & reg::kCpldReady) == 0; ++poll) {
        }
      setFpga(reg::kCpldPort, word);
      return (fpga(reg::kCpldPort) & reg::kCpldAccepting) != 0;
    };
    if (!send(reg::kFpgaSyncWord)) return false;
    for (at += 2; at + 1 < bytes.size(); at += 2)
      if (!send(static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]))) return false;
    return (bridge(reg::kBridgeControl) & reg::kControlFpgaDone) != 0;
  }

  // One scan-list entry for single-ended board channel `channel` (gain 0,
  // bipolar), written as four words of two byte writes each.
  void loadSingleEnded(unsigned channel, bool last, std::uint16_t local = 0) {
    static constexpr std::uint16_t kMux[4] = {5, 6, 0x41, 0x42};
    loadEntry({0, static_cast<std::uint16_t>(last ? 4 : 0), static_cast<std::uint16_t>((channel & 3) << 6 | local),
               kMux[channel / 4]});
  }
  // One scan-list entry of words A, B, C, D.
  void loadEntry(const std::array<std::uint16_t, 4>& words) {
    for (std::uint16_t word : words) {
      setFpga(reg::kAcqScanListLoader, word & 0xFF);
      setFpga(reg::kAcqScanListLoader, word >> 8);
    }
  }

  // The driver's arm: scan list, pacer divisor, input DMA on channel 1
  // from `chain`, FIFO on; then a software start unless `start` is false.
  void armAcquisition(const std::vector<unsigned>& channels, std::uint64_t divisor, std::uint32_t chain,
                      bool start = true) {
    setFpga(reg::kAcqControl, reg::kAcqClearScanList);
    for (std::size_t i = 0; i < channels.size(); ++i) loadSingleEnded(channels[i], i + 1 == channels.size());
    armLoaded(divisor, chain, start);
  }
  // The same with the scan list already loaded.
  void armLoaded(std::uint64_t divisor, std::uint32_t chain, bool start = true) {
    setFpga(reg::kAcqControl, 0x60);
    setFpga(reg::kAcqPacerLow, static_cast<std::uint32_t>(divisor), AccessWidth::Dword);
    setFpga(reg::kAcqPacerHigh, static_cast<std::uint32_t>(divisor >> 32));
    setFpga(reg::kAcqControl, reg::kAcqResetFifo);
    const std::uint32_t dma = reg::kDmaChannelBase[1];
    setBridge(dma + reg::kDmaMode, 0x21AC1);
    setBridge(dma + reg::kDmaDescriptorPointer, chain);
    setBridge(reg::kDmaCommandStatus[1], reg::kDmaEnable | reg::kDmaStart | reg::kDmaClearInterrupt,
              AccessWidth::Byte);
    setFpga(reg::kDmaControl, reg::kDmaControlAcqOn);
    setFpga(reg::kAcqControl, reg::kAcqEnableFifo);
    ASSERT_EQ(fpga(reg::kAcqStatus) & 0x18, 0x10);
    if (start) setFpga(reg::kAcqControl, reg::kAcqSelectGroup | reg::kAcqSelectStart);
  }

  FakeHostMemory memory;
  Bus bus;
  std::atomic<std::int64_t> now{1'000'000};
  std::unique_ptr<Ostrane2000Board> board;
};

}  // namespace sim::testing

namespace sim::testing {

// A board whose FPGA is loaded.
class LoadedBoardFixture : public BoardFixture {
 public:
  void SetUp() override { ASSERT_TRUE(loadPass(image(200), true)); }
};

}  // namespace sim::testing
