// The processor's view of its memories: plain program and data memory, the
// boot flash in program memory while its window is open, and the ports in
// data memory.
#include <utility>

#include "tremolux/unit_hardware.h"

namespace sim::tremolux {
namespace {

bool isDigitalPort(std::uint16_t address) { return address >= port::kDigital && address <= port::kDigitalLast; }

bool isRecordedPort(std::uint16_t address) {
  return address == port::kFrontEnd || address == port::kOutputA || address == port::kOutputB ||
         address == port::kTriggerDac || isDigitalPort(address);
}

}  // namespace

// The /516's converter and its ADC flash share DM 0x2300: reads give the
// conversion unless the flash is selected (unit register 13, bit 7).
bool UnitHardware::converterAtFlashPort() const { return Tremolux::is516(config.model) && !adcFlash.selected(); }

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
  if (address == port::kAdcFlashCommand) return converterAtFlashPort() ? frontEnd.read() : adcFlash.read();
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
  if (isRecordedPort(address)) {
    std::vector<std::uint16_t>& history = portHistory[address];
    if (history.size() < kPortWritesKept) history.push_back(value);
  }
  if (address == optionLines.port()) optionLines.write(value);
  if (address == dacPort()) triggerDac.write(value);
  switch (address) {
    case port::kFifo:
      fifo.write(value);
      if (pacer.running()) {
        ++samplesStored;
        if (storeTimes.size() < kStoreTimesKept) storeTimes.push_back(unitNs);
      }
      unitNs += storeExtraNs();
      break;
    case port::kFrontEnd: frontEnd.select(value); break;
    case port::kOutputB: runStrobe(); break;
    case port::kBootFlashControl: bootFlash.control(value); break;
    case port::kAdcFlashCommand: adcFlash.command(value); break;
    case port::kAdcFlashAddress: adcFlash.setAddress(value); break;
    default: break;
  }
}

// The run strobe at port 0x3300. On the /512 a program strobes it once, when
// its run is over, and a mode-3 program once more as its PreCount scans end
// (the clock runs on into the scans waiting for the trigger). The /516
// programs strobe it in pairs: as a phase begins (the settled start before
// the auto-zero, the last post-trigger scan) and as it ends (scanning about
// to begin, the final state); the sample clock halts at the closing strobe
// of each pair, so the auto-zero pass stops with its result stored and the
// acquisition stops after its last scan. The /512's strobe stops its pacer
// starting conversions, but the one in flight still ends with its interrupt:
// a program whose scans leave no idle interval stores its last sample there.
void UnitHardware::runStrobe() {
  if (Tremolux::is516(config.model)) {
    if (++runStrobes_ % 2 == 0) pacer.stop();
    return;
  }
  if (std::exchange(preCountPending_, false)) return;
  pacer.stopAfterNextInterrupt();
}

}  // namespace sim::tremolux
