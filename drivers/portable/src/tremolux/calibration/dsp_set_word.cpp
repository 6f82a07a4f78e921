// DEV_DSP_CMDS 2: a 16-bit word for the main unit's option-card serial
// lines (selector 0 or 1, the line set), or one of the calibration
// overrides (3 the reference DAC, 4 the option DAC constant).
#include <array>

#include "driver_contract/command_views.h"
#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/engine.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/memory_commands.h"

namespace drivers::portable::tremolux {
namespace {

using View = driver_contract::DspMemoryCommand;
enum Selector : std::uint32_t { kLineSet0 = 0, kLineSet1 = 1, kTriggerLevelDac = 2, kReferenceDac = 3, kOptionDac = 4 };

}  // namespace

void devDspSetWord(Unit& unit, Record& record) {
  const std::uint32_t value = record[View::value];
  CalibrationSwitches& switches = engineOf(unit).calibration;
  switch (record[View::selector]) {
    case kLineSet0:
    case kLineSet1: {
      const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
      optionSerialWrite(unit, 0, bytes, record[View::selector]);
      break;
    }
    case kReferenceDac:
      switches.referenceDacValue = static_cast<std::uint16_t>(value);
      switches.referenceDacKey = static_cast<std::uint16_t>(value >> 16);
      switches.referenceDacSet = true;
      break;
    case kOptionDac: switches.dacOverride = value; break;
    case kTriggerLevelDac:  // the trigger-level DAC is loaded by the trigger set-up, not served here
      record.errorCode() = err::kRefused;
      break;
    default: break;
  }
}

}  // namespace drivers::portable::tremolux
