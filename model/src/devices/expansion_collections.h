// The device's editable collections: its analog inputs, analog outputs,
// counters and timer outputs. The classes of their items
// come with the expansion, counter and timer work; until then each
// collection is empty and its Add answers E_NOTIMPL.
#pragma once

#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"

namespace quendo {

HRESULT CreateAnalogInputs(IUnknown* device, IAnalogInputs** out) noexcept;
HRESULT CreateAnalogOutputs(IUnknown* device, IAnalogOutputs** out) noexcept;
HRESULT CreateCounters(IUnknown* device, ICounters** out) noexcept;
HRESULT CreateTimerOutputs(IUnknown* device, ITimerOutputs** out) noexcept;

}  // namespace quendo
