#include "fake_board.h"

#include <array>

#include "drivers/common/calibration/calibration_image.h"
#include "drivers/pci/fpga_loader.h"
#include "drivers/pci/registers.h"

namespace drivers::pci::testing {
namespace {

std::uint32_t expectedWords() {
  const auto image = fpgaImage();
  const std::size_t sync = *findFpgaSync(image);
  return static_cast<std::uint32_t>((image.size() - sync - 2) / 2);
}

}  // namespace

FakeBoard::FakeBoard(sim::Bus& bus, const FakeBoardSettings& settings)
    : sim::PciDevice(bus, "fake-ostrane",
                     sim::PciIdentity{kVendorId, settings.deviceId, 1, 0x118000, kVendorId, settings.subsystemId},
                     std::array<sim::PciBar, kBars>{sim::PciBar{sim::PciBar::Kind::Memory, 256}, sim::PciBar{},
                                                    sim::PciBar{sim::PciBar::Kind::Memory, 8192}, sim::PciBar{},
                                                    sim::PciBar{}, sim::PciBar{}}),
      settings_(settings) {
  plug(sim::PciAddress{settings.bus, settings.device, 0}, {settings.bridgeBase, 0, settings.fpgaBase, 0, 0, 0}, 11);
}

std::uint16_t FakeBoard::fpgaRegister(std::uint32_t offset) {
  std::lock_guard guard(lock_);
  return static_cast<std::uint16_t>(registers_[offset]);
}

void FakeBoard::setFpgaRegister(std::uint32_t offset, std::uint16_t value) {
  std::lock_guard guard(lock_);
  registers_[offset] = value;
}

void FakeBoard::storeBoardInfo(std::uint32_t serialNumber, std::uint32_t deviceType, bool goodChecksum) {
  common::calibration::BoardInfoBlock block;
  block.set(common::calibration::kBoardInfoGuard, serialNumber, deviceType);
  block.seal();
  if (!goodChecksum) ++block.bytes[31];
  std::lock_guard guard(lock_);
  for (std::size_t i = 0; i < 16; ++i) eeprom_.words[0xFE0 + i] = block.word(i);
}

std::uint32_t FakeBoard::readRegister(int bar, std::uint64_t offset, sim::AccessWidth width) {
  std::lock_guard guard(lock_);
  if (bar == 0) return readBridge(offset);
  if (bar == 2) return readFpga(offset, width);
  return 0xFFFFFFFF;
}

void FakeBoard::writeRegister(int bar, std::uint64_t offset, sim::AccessWidth width, std::uint32_t value) {
  std::lock_guard guard(lock_);
  if (bar == 0) writeBridge(offset, value);
  if (bar == 2) writeFpga(offset, width, value);
}

std::uint32_t FakeBoard::readBridge(std::uint64_t offset) {
  if (offset != bridge::kControl) return 0;
  std::uint32_t value = control_ & ~(bridge::kFpgaDone | bridge::kEepromFitted);
  if (done_) value |= bridge::kFpgaDone;
  if (settings_.eepromFitted) value |= bridge::kEepromFitted;
  return value;
}

void FakeBoard::writeBridge(std::uint64_t offset, std::uint32_t value) {
  if (offset != bridge::kControl) return;
  // A rising program pin clears the FPGA and starts a configuration pass.
  if ((value & bridge::kProgramPin) != 0 && (control_ & bridge::kProgramPin) == 0) {
    ++pass_;
    synced_ = false;
    done_ = false;
    words_ = 0;
  }
  control_ = value;
}

std::uint32_t FakeBoard::readFpga(std::uint64_t offset, sim::AccessWidth) {
  switch (offset) {
    case fpga::kCpld:
      return settings_.cpldVersion << 12 | (pass_ > 0 ? cpld::kAccepting | cpld::kReady : 0);
    case fpga::kDacStatus:
      return 0;
    case fpga::kCalEepromData:
      return eeprom_.read();
    default:
      return registers_[static_cast<std::uint32_t>(offset)];
  }
}

void FakeBoard::writeFpga(std::uint64_t offset, sim::AccessWidth, std::uint32_t value) {
  switch (offset) {
    case fpga::kCpld:
      if (!synced_) {
        synced_ = value == 0xFF20;
      } else if (++words_ == expectedWords() && pass_ >= settings_.donePass) {
        done_ = true;
      }
      return;
    case fpga::kCalEepromControl:
      eeprom_.phase(static_cast<std::uint16_t>(value));
      return;
    case fpga::kCalEepromData:
      eeprom_.data(static_cast<std::uint16_t>(value));
      return;
    default:
      registers_[static_cast<std::uint32_t>(offset)] = value;
  }
}

}  // namespace drivers::pci::testing
