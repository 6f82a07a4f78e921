#include "drivers/portable/pelmora2000/engine.h"

namespace drivers::portable::pelmora2000 {

namespace {
constexpr std::uint16_t kInitialControl[kOutputCount] = {0x21, 0x31, 0x41, 0x51};
}  // namespace

Pelmora2000::Pelmora2000() {
  common::osMutexInit(registerMutex, common::OsForm::Kernel);
  KeInitializeEvent(&statusChange, NotificationEvent, FALSE);
  for (std::size_t i = 0; i < kOutputCount; ++i) output.channels[i].control = kInitialControl[i];
  output.staging.reserve(kOptionMemorySamples);
}

// The calibration memory refers to its hardware half: it goes first.
Pelmora2000::~Pelmora2000() {
  calibration.reset();
  calHardware.reset();
  common::osNoOp(registerMutex);
}

}  // namespace drivers::portable::pelmora2000
