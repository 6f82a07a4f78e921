// Bring-up and teardown of a unit: link mode with its one retry in another
// EPP variant, the link test, the engine's initialisation in a fixed order
// of logged steps, and the teardown that leaves the port free.
#include "driver_contract/command_views.h"
#include "drivers/common/engine/acq_status.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_link_ops.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/option_cards.h"
#include "kernel/timing.h"

namespace drivers::portable::tremolux {
namespace {

using common::protocol::kNetwork;
using common::protocol::kNone;

constexpr std::uint32_t kBringUpLog = logcat::kUnitBringUp;                       // 0x10800
constexpr std::uint32_t kInitLog = logcat::kAcquisition | logcat::kBringUp;        // 0x100800
// The period handed to the event task is the run's own step period, so the two cannot drift apart.
constexpr std::uint32_t kEventPeriodMs = run::kStepPeriodMs;
constexpr std::uint16_t kFifoOverflowBit = 0x0002;
constexpr std::uint16_t kFifoCommandBit = 0x0008;

// Start values of the engine's fields (the extension is fresh at open, but
// a second initialisation must not see the first one's switches).
bool resetEngineFields(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  engine.inputMode = 0;
  engine.fifo.finiteMode = false;
  engine.dspFailure = false;
  engine.programVariant = 1;
  engine.triggerSwap = 0;
  engine.triggerPattern = 0;
  return true;
}

// Returns true, as the other steps without a result do, only to fit the function type that
// kInitSteps holds.
bool setOverflowShadow(Unit& unit) {
  adcFifoSetCmdShadow(unit, true, kFifoOverflowBit);
  return true;
}

// The task's callback keeps a reference to the unit, so the unit must outlive the task;
// entryUninitDevice destroys the task during teardown.
bool createEventTask(Unit& unit) {
  return unit.eventTask.create([&unit] { return adcEvent(unit); }, kEventPeriodMs, &unit.log());
}

bool logFamily(Unit& unit) {
  unit.log().print(kInitLog, engineOf(unit).family516() ? "Tremolux516 type" : "Tremolux512 type");
  return true;
}

bool resetFifo(Unit& unit) {
  adcFifoReset(unit, kFifoCommandBit);
  return true;
}

// The /516's own registers at bring-up: port, clock and front-end set-up,
// then the main image's serial-line and front-end calibration bytes.
namespace setup516 {
constexpr std::uint32_t kPortConfig = 12, kClockSetup = 15, kClockSource = 18, kMode = 14, kFrontEnd = 28;
constexpr std::uint32_t kFrontEndCalibration = 29;  // 29..31
constexpr std::uint8_t kModeValue = 4, kFrontEndReset = 0x80;
constexpr std::size_t kFrontEndBytes = 64;  // 64..66 of the main image
// One calibrated value: a nominal base and the index of the main image byte that holds its signed
// correction.
struct SerialWord {
  std::uint32_t base;
  std::size_t imageByte;
};
constexpr SerialWord kSerialWords[] = {{384, 59}, {640, 58}, {896, 60}};
}  // namespace setup516

// Does nothing on the other family and still reports success. It reads the main image, so it has
// to come after the nvrInitMainEEPROM step in kInitSteps.
bool setUp516(Unit& unit) {
  using namespace setup516;
  Tremolux& engine = engineOf(unit);
  if (!engine.family516()) return true;
  writeRegister(unit, kPortConfig, 0);
  // Keeps the engine's copy equal to the port configuration just written to the register.
  engine.digital.portConfig = 0;
  writeRegister(unit, kClockSetup, 0);
  engine.externalClockSetting = 1;
  writeRegister(unit, kClockSource, 0);
  writeRegister(unit, kMode, kModeValue);
  writeRegister(unit, kFrontEnd, kFrontEndReset);
  // Main card type 17 gets 8 and the others 24. The choice is kept in the engine and written over
  // the reset value the same register was given just before.
  engine.frontEndSetting = engine.mainCardType == 17 ? 8 : 24;
  writeRegister(unit, kFrontEnd, engine.frontEndSetting);
  const Image& image = engine.images.images[0][0];
  for (const SerialWord& word : kSerialWords) {
    // The image byte is a signed offset from the base: 0xFB reads as -5, so base 384 gives 379.
    // Without the int8_t cast it would add 251 instead.
    const auto calibration = static_cast<std::int8_t>(image[word.imageByte]);
    Record request = Record::with({{driver_contract::DspMemoryCommand::subCommand, 2},
                                   {driver_contract::DspMemoryCommand::selector, 0},
                                   {driver_contract::DspMemoryCommand::value,
                                    static_cast<std::uint32_t>(static_cast<std::int32_t>(word.base) + calibration)}});
    // The value goes out through the DSP command handler as a locally built record, whose error
    // code is not examined here.
    devDspCmds(unit, request);
    flushingRead(unit);
  }
  // Image bytes 64, 65 and 66 go to registers 29, 30 and 31 in that order.
  for (std::uint32_t k = 0; k < 3; ++k) writeRegister(unit, kFrontEndCalibration + k, image[kFrontEndBytes + k]);
  unit.log().print(kInitLog, "516 series specific - done");
  return true;
}

bool disarm(Unit& unit) {
  adcDisarm(unit);
  return true;
}

// One step of initializeAdc: its text when it completes, and the text that
// fails the bring-up (none: the step's result is ignored or it cannot fail).
struct InitStep {
  bool (*run)(Unit&);
  const char* done;
  const char* failure;
};
// Run from top to bottom by initializeAdc. Only the steps with a failure text can stop the
// bring-up: creating the event task and the first nvrInitMainEEPROM call. For the rest, a false
// result is ignored and the done text is logged regardless, so "complete" in the log does not
// prove success.
constexpr InitStep kInitSteps[] = {
    {&resetEngineFields, nullptr, nullptr},
    {&setOverflowShadow, "adcFifoSetCmdShadow - complete", nullptr},
    {&createEventTask, "adcCreateAdcEventTask - passed", "adcCreateAdcEventTask - FAILURE"},
    {[](Unit& unit) { return nvrInitMainEEPROM(unit, false) == 0; }, "nvrInitMainEEPROM - passed",
     "nvrInitMainEEPROM - FAILURE"},
    {&logFamily, nullptr, nullptr},
    {[](Unit& unit) { return armInitDSPxxx(unit) == 0; }, "armInitDSPxxx - complete", nullptr},
    {[](Unit& unit) { return adcFifoTypeAndSize(unit), true; }, "adcFifoTypeAndSize - complete", nullptr},
    {&resetFifo, "adcFifoReset - complete", nullptr},
    {&setUp516, nullptr, nullptr},
    {[](Unit& unit) { return armInitFifoHalfFull(unit, false, false) == 0; }, "armInitFifoHalfFull - complete",
     nullptr},
    {[](Unit& unit) { return nvrInitMainEEPROM(unit, true) == 0; }, "nvrInitMainEEPROM option - complete", nullptr},
    {[](Unit& unit) { return nvrInitChanOptions(unit, 0), true; }, "nvrInitChanOptions main - complete", nullptr},
    {[](Unit& unit) { return nvrInitExpEEPROM(unit), true; }, "nvrInitExpEEPROM - complete", nullptr},
    {&disarm, "adcDisarm - complete", nullptr},
};

// Must run before the first vyxProtocol call, which uses the link prepared here. For a network
// unit it also creates the NetLink, which the engine owns and which shares the link's transport
// mutex, and installs it into the link.
void prepareEngine(Unit& unit) {
  common::LinkContext& link = unit.link;
  link.log = &unit.log();
  Tremolux& engine = engineOf(unit);
  if (link.configuredProtocol == kNetwork) {
    link.portPairIndex = networkPortPair(link.portPairIndex, unit.identity.unitNumber);
    engine.net = std::make_unique<common::NetLink>(link.transportMutex, &unit.log());
    common::installNetworkLink(link, *engine.net);
  }
}

}  // namespace

// A non-zero interrupt level wins; zero falls back to the unit number. Level 5 with unit 3 gives
// 5, level 0 with unit 3 gives 3. prepareEngine stores the result back in the field it came from,
// so a non-zero result is returned unchanged if it is called again.
std::uint32_t networkPortPair(std::uint32_t interruptLevel, std::uint32_t unitNumber) {
  return interruptLevel != 0 ? interruptLevel : unitNumber;
}

// Sets up the status block first, then walks kInitSteps. It returns false when the status block
// cannot be set up, which logs no failure text here, or at the first failing step that has a
// failure text; the steps after that one are not run.
bool initializeAdc(Unit& unit) {
  unit.log().print(kInitLog, "initializeAdc - START");
  if (!common::adcStatusInit(unit.status, unit.link.os)) return false;
  for (const InitStep& step : kInitSteps) {
    if (!step.run(unit) && step.failure != nullptr) {
      unit.log().print(kInitLog, "%s", step.failure);
      return false;
    }
    if (step.done != nullptr) unit.log().print(kInitLog, "%s", step.done);
  }
  unit.log().print(kInitLog, "initializeAdc - Done");
  return true;
}

// Each attempt sets the link mode, tests the link and then initialises the engine, and the first
// attempt to pass all three ends the loop. True means the unit is up; false means no attempt got
// through.
bool entryInitDevice(Unit& unit) {
  common::LinkContext& link = unit.link;
  unit.log().attach(unit.Flags, true);
  prepareEngine(unit);
  // A network link gets one attempt, any other protocol two.
  const int attempts = link.configuredProtocol == kNetwork ? 1 : 2;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (common::vyxProtocol(link, link.configuredProtocol) != kNone) {
      unit.log().print(kBringUpLog, "vyxProtocol passed");
      if (testcomm(unit, false) == 0) {
        unit.log().print(kBringUpLog, "testcomm passed");
        if (initializeAdc(unit)) {
          unit.log().print(kBringUpLog, "initializeAdc passed");
          common::CompleteGlobalDelay(unit.globalDelay, unit.link.os, &unit.log());
          unit.log().attach(unit.Flags, false);
          return true;
        }
      }
      // Reached when the mode was set but the link test or the initialisation failed: the link
      // mode is dropped again before the next attempt or the final return.
      common::vyxProtocol(link, kNone);
    }
    // A first attempt in kEpp makes the second one use kEpp8, and the field keeps that value
    // afterwards. Any other port protocol is simply tried again unchanged.
    if (link.configuredProtocol == common::protocol::kEpp) link.configuredProtocol = common::protocol::kEpp8;
  }
  unit.log().print(kBringUpLog, "entryInitDevice: failed");
  return false;
}

// Undoes the bring-up while the link still works: the register write and the expansion bus reset
// need it, so the link mode is released last.
void entryUninitDevice(Unit& unit) {
  {
    // Disarm and stop run under the run lock, as the client's own stop does. adcStop also unlocks
    // the caller's buffer if a transfer still held one.
    std::lock_guard guard(engineOf(unit).run.lock);
    adcDisarm(unit);
    adcStop(unit, false);
  }
  // Done after the run lock is released, because the task's step takes that lock, and before the
  // status block is freed, so that no step is left to publish into it.
  unit.eventTask.destroy();
  writeRegister(unit, reg::kTriggerPolarity, 0);
  resetExpansionBus(unit);
  common::adcStatusFree(unit.status);
  common::vyxProtocol(unit.link, kNone);
}

}  // namespace drivers::portable::tremolux
