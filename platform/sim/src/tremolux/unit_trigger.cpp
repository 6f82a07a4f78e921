// The unit's start-trigger hardware as its registers and ports reach it:
// the level DAC's serial lines, the /512's trigger-mode register (7) and
// the /516's trigger events (register 19), and the comparator's watch.
#include "tremolux/unit_hardware.h"

namespace sim::tremolux {
namespace {

enum Register : unsigned { TriggerMode = 7, TriggerEvent = 19 };
constexpr std::uint8_t kTwoWireIdle = 0xC0;  // register 7's EEPROM lines at rest

}  // namespace

// The /512 shifts its DAC through the front-end port's bits 12 (select),
// 14 (clock) and 13 (data); the /516 through port 0x3700's bits 5, 7 and 6.
DacLines UnitHardware::dacLines(TremoluxModel model) {
  return Tremolux::is516(model) ? DacLines{0x0020, 0x0080, 0x0040} : DacLines{0x1000, 0x4000, 0x2000};
}

std::uint16_t UnitHardware::dacPort() const { return Tremolux::is516(config.model) ? port::kTriggerDac : port::kFrontEnd; }

void UnitHardware::triggerRegister(unsigned index, std::uint8_t value) {
  if (index == TriggerMode && (value & kTwoWireIdle) == kTwoWireIdle) forceAcquisition = (value & kForceAcquisition) != 0;
  if (Tremolux::is516(config.model)) {
    if (index == TriggerEvent && StartTrigger::isPrimaryEvent(value))
      startTrigger.setCondition(StartTrigger::fromEvent516(value));
  } else if (index == TriggerMode && (value & kTwoWireIdle) == kTwoWireIdle) {
    startTrigger.setCondition(StartTrigger::fromMode512(value));
  }
}

// The comparator's looks owed since the last host look; the one that fired
// starts the sample clock at its moment and raises the trigger event.
void UnitHardware::watchTrigger() {
  if (!startTrigger.watching()) return;
  if (const std::optional<std::int64_t> fired = startTrigger.watch(pacer.nowNs(), frontEnd, triggerDac.code())) {
    pacer.startAt(registers[0], *fired);
    pendingIds_ |= kIdTrigger;
  }
}

}  // namespace sim::tremolux
