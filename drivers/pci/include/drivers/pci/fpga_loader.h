// Loading the FPGA through the CPLD port, and the image the driver carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "drivers/pci/board_registers.h"
#include "kernel/ntstatus.h"

namespace drivers::pci {

inline constexpr std::size_t kFpgaImageBytes = 41'236;
inline constexpr unsigned kFpgaLoadPasses = 3;

// The bitstream this driver carries: a header of named fields, then the
// configuration data from its sync bytes 0xFF 0x20 on.
std::span<const std::uint8_t> fpgaImage();

// The index of the 0xFF that the sync 0x20 directly follows; nullopt when
// the image has none.
std::optional<std::size_t> findFpgaSync(std::span<const std::uint8_t> image);

// Bridge control sequences, each write followed by a 20 ms pause.
void resetLocalBus(const BoardRegisters& registers);
void reloadPLX(const BoardRegisters& registers);
void pulseProgPin(const BoardRegisters& registers);
// STATUS_SUCCESS, or STATUS_DEVICE_DOES_NOT_EXIST without the bridge EEPROM.
NTSTATUS checkForEEPROM(const BoardRegisters& registers);

// Up to three passes; STATUS_SUCCESS or STATUS_DEVICE_CONFIGURATION_ERROR.
NTSTATUS loadFpga(const BoardRegisters& registers, std::span<const std::uint8_t> image = fpgaImage());

}  // namespace drivers::pci
