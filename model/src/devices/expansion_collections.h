// The device's editable collections: its analog inputs, analog outputs,
// counters, timer outputs and digital I/O cards. Each kind has its own
// area's collection class (analog_outputs/, counters/, digital_io/, timers/).
#pragma once

#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"

namespace quendo {

HRESULT CreateAnalogInputs(IUnknown* device, IAnalogInputs** out) noexcept;
HRESULT CreateAnalogOutputs(IUnknown* device, IAnalogOutputs** out) noexcept;
HRESULT CreateCounters(IUnknown* device, ICounters** out) noexcept;
HRESULT CreateTimerOutputs(IUnknown* device, ITimerOutputs** out) noexcept;

}  // namespace quendo
