#include "test_family.h"

#include "driver_contract/command_views.h"
#include "drivers/common/engine/acq_status.h"
#include "drivers/common/log/log_categories.h"
#include "drivers/common/shell/unit_context.h"
#include "drivers/common/shell/unit_shell.h"
#include "kernel/driver.h"

namespace drivers::common::testing {

using driver_contract::Command;
using driver_contract::commandLogName;
using driver_contract::CommandRecord;
using driver_contract::kFirstCommandCode;
using namespace driver_contract::record_views;

namespace {

constexpr std::uint32_t kNotSupported = 67;

struct TestEngine : EnginePart {
  std::uint32_t commandsRun = 0;
  StatusWords working{};
};

TestEngine& engineOf(UnitDeviceContext& unit) { return unit.enginePart<TestEngine>(); }

void publish(UnitDeviceContext& unit) { adcStatusPublish(unit.status, engineOf(unit).working); }

void regRead(UnitDeviceContext& unit, CommandRecord& record) {
  if (record[RegisterAccess::index] >= 128) {
    record.errorCode() = 4;
    return;
  }
  record[RegisterAccess::value] = engineOf(unit).commandsRun;
  record[RegisterAccess::space] = unit.Flags;  // the unit's Flags, for the tests of per-unit state
}

void adcArm(UnitDeviceContext& unit, CommandRecord&) {
  std::uint32_t& bits = engineOf(unit).working[kStatusBits];
  adcStatusSetBits(bits, true, acqbit::kAcqArmed);
  publish(unit);
  unit.eventTask.start(adcStatusTest(bits, acqbit::kAcqActive), adcStatusTest(bits, acqbit::kTransferActive));
}

void adcStart(UnitDeviceContext& unit, CommandRecord&) {
  std::uint32_t& bits = engineOf(unit).working[kStatusBits];
  adcStatusSetBits(bits, true, acqbit::kTransferActive);
  publish(unit);
  unit.eventTask.start(adcStatusTest(bits, acqbit::kAcqActive), adcStatusTest(bits, acqbit::kTransferActive));
}

void adcStop(UnitDeviceContext& unit, CommandRecord&) {
  std::uint32_t& bits = engineOf(unit).working[kStatusBits];
  adcStatusSetBits(bits, false, acqbit::kAcqArmed | acqbit::kTransferActive);
  publish(unit);
  unit.eventTask.stop(false, false, true);
}

void adcStatus(UnitDeviceContext& unit, CommandRecord& record) {
  const StatusWords words = adcStatusFetch(unit.status, true);
  record.errorCode() = words[kStatusError];
  record[AdcStatus::transferred] = static_cast<std::uint32_t>(unit.eventTask.steps());
  record[AdcStatus::status] = words[kStatusBits];
}

void vyxTest(UnitDeviceContext& unit, CommandRecord& record) {
  engineOf(unit).working[kStatusError] = record[VyxTest::test];
  publish(unit);
  engineOf(unit).working[kStatusError] = 0;
}

void debugLog(UnitDeviceContext& unit, CommandRecord& record) { unit.log().ioctl(record); }

constexpr CommandRow<UnitDeviceContext> kTable[] = {
    {Command::REG_READ, &regRead},
    {Command::ADC_ARM, &adcArm},
    {Command::ADC_START, &adcStart},
    {Command::ADC_STOP, &adcStop},
    {Command::ADC_STATUS, &adcStatus},
    {Command::VYX_TEST, &vyxTest},
    {Command::DEBUG_LOG, &debugLog},
};

std::unique_ptr<EnginePart> newEngine() { return std::make_unique<TestEngine>(); }

bool initDevice(UnitDeviceContext& unit) {
  ++testEngineKnobs().inits;
  unit.log().attach(unit.Flags, true);
  if (!adcStatusInit(unit.status, unit.link.os)) return false;
  // The step goes on while the transfer is active.
  const bool created = unit.eventTask.create(
      [&unit] {
        ++testEngineKnobs().stepsRun;
        return adcStatusTestShared(unit.status, acqbit::kTransferActive);
      },
      2, &unit.log());
  if (!created || !testEngineKnobs().initSucceeds) return false;
  unit.link.online = true;
  unit.log().attach(unit.Flags, false);
  return true;
}

void ioctl(UnitDeviceContext& unit, std::uint32_t code, CommandRecord& record) {
  unit.log().print(logcat::kCommandDispatch, "io: %.*s",
                   static_cast<int>(commandLogName((code - kFirstCommandCode) / 4).size()),
                   commandLogName((code - kFirstCommandCode) / 4).data());
  if (runCommand(kTable, kNotSupported, unit, code, record)) ++engineOf(unit).commandsRun;
}

void uninitDevice(UnitDeviceContext& unit) {
  ++testEngineKnobs().uninits;
  unit.eventTask.destroy();
  adcStatusFree(unit.status);
  unit.link.protocol = 0;
}

const UnitFamily kFamily = {"TRMLUX", "Tremolux", kNotSupported, &newEngine, &initDevice, &ioctl, &uninitDevice};

NTSTATUS entry(DRIVER_OBJECT* driver, UNICODE_STRING*) { return UnitShellDriverEntry(driver, kFamily); }

}  // namespace

TestEngineKnobs& testEngineKnobs() {
  static TestEngineKnobs knobs;
  return knobs;
}

const UnitFamily& testFamily() { return kFamily; }

}  // namespace drivers::common::testing

KERNEL_DRIVER_ENTRY(drivers::common::testing::kTestUnitService, drivers::common::testing::entry)
