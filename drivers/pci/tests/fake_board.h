// A stand-in Ostrane/2000 board for the driver's tests: the bridge's
// control register, the FPGA's register file, the CPLD that takes the
// bitstream and the calibration EEPROM.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "fake_cal_eeprom.h"
#include "sim/pci_device.h"

namespace drivers::pci::testing {

struct FakeBoardSettings {
  std::uint8_t bus = 0;
  std::uint8_t device = 0;
  std::uint16_t deviceId = 0x2000;
  std::uint16_t subsystemId = 0x5000;
  std::uint64_t bridgeBase = 0xF0000000;
  std::uint64_t fpgaBase = 0xF0008000;
  unsigned cpldVersion = 4;
  unsigned donePass = 1;  // the pass (from 1) on which DONE comes
  bool eepromFitted = true;
};

class FakeBoard final : public sim::PciDevice {
 public:
  FakeBoard(sim::Bus& bus, const FakeBoardSettings& settings);

  FakeCalEeprom& eeprom() { return eeprom_; }
  std::uint16_t fpgaRegister(std::uint32_t offset);
  void setFpgaRegister(std::uint32_t offset, std::uint16_t value);
  unsigned passes() const { return pass_; }
  std::uint32_t wordsReceived() const { return words_; }
  std::uint64_t fpgaBase() const { return settings_.fpgaBase; }
  std::uint64_t bridgeBase() const { return settings_.bridgeBase; }
  // Writes a valid board-information block with this serial number.
  void storeBoardInfo(std::uint32_t serialNumber, std::uint32_t deviceType, bool goodChecksum = true);

 protected:
  std::uint32_t readRegister(int bar, std::uint64_t offset, sim::AccessWidth width) override;
  void writeRegister(int bar, std::uint64_t offset, sim::AccessWidth width, std::uint32_t value) override;

 private:
  std::uint32_t readBridge(std::uint64_t offset);
  void writeBridge(std::uint64_t offset, std::uint32_t value);
  std::uint32_t readFpga(std::uint64_t offset, sim::AccessWidth width);
  void writeFpga(std::uint64_t offset, sim::AccessWidth width, std::uint32_t value);

  FakeBoardSettings settings_;
  std::mutex lock_;
  std::uint32_t control_ = 0x8000767E;
  std::map<std::uint32_t, std::uint32_t> registers_;
  FakeCalEeprom eeprom_;
  unsigned pass_ = 0;
  bool synced_ = false;
  bool done_ = false;
  std::uint32_t words_ = 0;
};

}  // namespace drivers::pci::testing
