// The processor's view of its memories: plain program and data memory, the
// boot flash in program memory while its window is open, and the ports in
// data memory.
#include "tremolux/unit_hardware.h"

namespace sim::tremolux {
namespace {

bool isDigitalPort(std::uint16_t address) { return address >= port::kDigital && address <= port::kDigitalLast; }

bool isRecordedPort(std::uint16_t address) {
  return address == port::kFrontEnd || address == port::kOutputA || address == port::kOutputB ||
         address == port::kTriggerDac || isDigitalPort(address);
}

}  // namespace

std::uint32_t UnitHardware::readPm(std::uint16_t address) {
  address &= 0x3FFF;
  return bootFlash.windowOpen() ? bootFlash.read(address) : pm[address];
}

void UnitHardware::writePm(std::uint16_t address, std::uint32_t value) {
  address &= 0x3FFF;
  if (bootFlash.windowOpen()) bootFlash.write(address, value);
  else pm[address] = value & 0xFFFFFF;
}

std::uint16_t UnitHardware::readDm(std::uint16_t address) {
  address &= 0x3FFF;
  if (address == port::kAdcFlashCommand) return adcFlash.read();
  if (address == port::kFrontEnd) return frontEnd.read();
  if (isDigitalPort(address)) {
    const std::optional<std::uint16_t> input = portInput[address - port::kDigital];
    return input.value_or(dm[address]);
  }
  return dm[address];
}

void UnitHardware::writeDm(std::uint16_t address, std::uint16_t value) {
  address &= 0x3FFF;
  dm[address] = value;
  if (isRecordedPort(address)) portHistory[address].push_back(value);
  if (address == optionLines.port()) optionLines.write(value);
  switch (address) {
    case port::kFifo: fifo.write(value); break;
    case port::kFrontEnd: frontEnd.select(value); break;
    case port::kOutputB: pacer.stop(); break;  // the program's end of the run
    case port::kBootFlashControl: bootFlash.control(value); break;
    case port::kAdcFlashCommand: adcFlash.command(value); break;
    case port::kAdcFlashAddress: adcFlash.setAddress(value); break;
    default: break;
  }
}

}  // namespace sim::tremolux
