// The device's editable collections: its analog inputs, analog outputs,
// counters, timer outputs and digital I/O cards. Counters and digital I/O
// cards have their own collection classes (counters/counters.h,
// digital_io/digital_ios.h); each other collection is empty until its item
// classes come, and its Add answers E_NOTIMPL.
#pragma once

#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"

namespace quendo {

HRESULT CreateAnalogInputs(IUnknown* device, IAnalogInputs** out) noexcept;
HRESULT CreateAnalogOutputs(IUnknown* device, IAnalogOutputs** out) noexcept;
HRESULT CreateCounters(IUnknown* device, ICounters** out) noexcept;
HRESULT CreateTimerOutputs(IUnknown* device, ITimerOutputs** out) noexcept;

}  // namespace quendo
