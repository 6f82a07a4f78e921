// The unit's trigger hardware as its registers and ports reach it: the
// level DAC's serial lines, the /512's trigger-mode register (7), the
// /516's trigger events (register 19), pulse time and window counter
// (20..22) and pattern comparator (8..12), the looks of the halted and of the running sample
// clock, and the trigger latch on the processor's flag-in pin.
#include "tremolux/unit_hardware.h"

namespace sim::tremolux {
namespace {

enum Register : unsigned {
  PatternMask = 8,
  Pattern = 10,
  PortConfig = 12,
  TriggerMode = 7,
  EventRegister = 19,
  PulseTime = 20
};
constexpr std::uint8_t kTwoWireIdle = 0xC0;  // register 7's EEPROM lines at rest
constexpr unsigned kComparisonShift = 3;

}  // namespace

// The /512 shifts its DAC through the front-end port's bits 12 (select),
// 14 (clock) and 13 (data); the /516 through port 0x3700's bits 5, 7 and 6.
DacLines UnitHardware::dacLines(TremoluxModel model) {
  return Tremolux::is516(model) ? DacLines{0x0020, 0x0080, 0x0040} : DacLines{0x1000, 0x4000, 0x2000};
}

std::uint16_t UnitHardware::dacPort() const { return Tremolux::is516(config.model) ? port::kTriggerDac : port::kFrontEnd; }

void UnitHardware::triggerRegister(unsigned index, std::uint8_t value) {
  const bool setting = (index >= PatternMask && index <= PortConfig) || (index >= PulseTime && index < PulseTime + 3);
  if (setting && Tremolux::is516(config.model)) startTrigger.setSettings(triggerSettings());
  if (index == TriggerMode && (value & kTwoWireIdle) == kTwoWireIdle) {
    forceAcquisition = (value & kForceAcquisition) != 0;
    autoRearm = (value & kAutoRearm) != 0;
  }
  if (Tremolux::is516(config.model)) {
    if (index == EventRegister) startTrigger.setEvent(TriggerEvent::from516(value));
  } else if (index == TriggerMode && (value & kTwoWireIdle) == kTwoWireIdle) {
    startTrigger.setEvent(TriggerEvent::from512(value));
  }
}

// The pulse time and the pattern comparator's mask, pattern and comparison.
TriggerSettings UnitHardware::triggerSettings() const {
  const auto word = [this](unsigned low) { return static_cast<std::uint16_t>(registers[low] | registers[low + 1] << 8); };
  return {.pulseTicks = static_cast<std::uint32_t>(word(PulseTime) | registers[PulseTime + 2] << 16),
          .patternMask = word(PatternMask),
          .pattern = word(Pattern),
          .comparison = static_cast<std::uint8_t>(registers[PortConfig] >> kComparisonShift & 7)};
}

TriggerInputs UnitHardware::triggerInputs() const {
  return {.atNs = unitNs,
          .input = triggerInput_,
          .levelA = triggerDac.code(false),
          .levelB = triggerDac.code(true),
          .port = portInput[0].value_or(dm[port::kDigital])};
}

// The halted clock's looks owed since the last host look; the one that
// fired starts the sample clock at its moment and raises the trigger event.
void UnitHardware::watchTrigger() {
  if (!startTrigger.watching() || startTrigger.runningWatch()) return;
  if (const std::optional<std::int64_t> fired = startTrigger.watch(pacer.nowNs(), frontEnd, triggerInputs())) {
    pacer.startAt(registers[0], *fired);
    startUnitTime();
    pendingIds_ |= kIdTrigger;
  }
}

// A look at a sample interrupt of the running clock, after its conversion:
// channel 1's input is what its latest conversion read.
void UnitHardware::lookAtInterrupt() {
  if (const std::optional<std::uint16_t> value = frontEnd.newestOf(StartTrigger::kWatchedChannel)) triggerInput_ = *value;
  if (startTrigger.lookRunning(triggerInputs())) latchTrigger();
  core.flagIn = startTrigger.triggered();
}

// The software trigger (register 5 = 1 with the clock running), or the
// processor's flag out when the program is the trigger's source.
void UnitHardware::latchTrigger() {
  startTrigger.fire();
  preTrigger_ = false;
  core.flagIn = true;
  pendingIds_ |= kIdTrigger;
}

// Register 5 = 0 with the clock halted: the trigger hardware takes over.
// A forced acquisition runs at once and leaves the trigger to the program;
// otherwise the hardware looks for its condition with the clock halted.
void UnitHardware::awaitTrigger() {
  if (forceAcquisition) {
    startClock();
    startTrigger.armRunning();
  } else if (startTrigger.watchable()) {
    frontEnd.restart();
    startTrigger.arm(pacer.nowNs(), pacer.periodNs(registers[0]));
    triggerInput_ = frontEnd.upcoming(StartTrigger::kWatchedChannel);
  }
}

// The program halted the sample clock at haltNs with the re-arm bit set:
// the trigger hardware looks for its next condition from that moment, the
// inputs going on where they were (no new start of the front end), and the
// next trigger starts the clock into the program's next block. A forced
// acquisition's clock runs on at once; the program decides its trigger.
void UnitHardware::rearmTrigger(std::int64_t haltNs) {
  core.flagIn = false;
  rearmed_ = true;
  if (forceAcquisition) {
    pacer.startAt(registers[0], haltNs);
    startUnitTime();
    startTrigger.armRunning();
  } else if (startTrigger.watchable()) {
    startTrigger.arm(haltNs, pacer.periodNs(registers[0]));
    triggerInput_ = frontEnd.upcoming(StartTrigger::kWatchedChannel);
  } else {
    startTrigger.cancel();
  }
}

// Register 5 = 2: the pre-trigger scans start at once while the hardware
// looks for its condition at each sample interrupt.
void UnitHardware::runBeforeTrigger() {
  startClock();
  startTrigger.armRunning();
  preTrigger_ = preCountPending_ = true;
  triggerInput_ = frontEnd.upcoming(StartTrigger::kWatchedChannel);
}

void UnitHardware::haltTrigger() {
  startTrigger.cancel();
  rearmed_ = false;
  preTrigger_ = preCountPending_ = false;
  core.flagIn = false;
}

}  // namespace sim::tremolux
