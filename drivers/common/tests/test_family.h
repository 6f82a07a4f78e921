// A small engine that plays a portable-unit family ("Tremolux", "TRMLUX",
// not-supported 67) so the shell can be tested without a real engine.
//
// Commands it serves:
//   REG_READ     index below 128: value = commands run since open, space =
//                the unit's Flags; else errorCode 4
//   ADC_ARM      arms: publishes AcqArmed and starts the event task with the
//                transfer not active
//   ADC_START    starts the transfer and the event task
//   ADC_STOP     ends acquisition and transfer, stops the task
//   ADC_STATUS   errorCode the kept error (cleared as it is read),
//                transferred the steps run, status the status bits
//   VYX_TEST     test: an acquisition error to keep
//   DEBUG_LOG    the driver log
#pragma once

#include <atomic>

#include "drivers/common/shell/unit_family.h"

namespace drivers::common::testing {

inline constexpr char kTestUnitService[] = "TRMLUXTEST";

struct TestEngineKnobs {
  std::atomic<bool> initSucceeds{true};
  std::atomic<int> inits{0};
  std::atomic<int> uninits{0};
  std::atomic<int> stepsRun{0};
};
TestEngineKnobs& testEngineKnobs();

const UnitFamily& testFamily();

}  // namespace drivers::common::testing
