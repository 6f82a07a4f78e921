// The device's editable collections: its analog inputs, analog outputs,
// counters, timer outputs and digital I/O cards. The analog outputs and the
// timer outputs are their own areas' collections; the others stay empty
// until their items come, and their Add answers E_NOTIMPL.
#pragma once

#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"

namespace quendo {

HRESULT CreateAnalogInputs(IUnknown* device, IAnalogInputs** out) noexcept;
HRESULT CreateAnalogOutputs(IUnknown* device, IAnalogOutputs** out) noexcept;
HRESULT CreateCounters(IUnknown* device, ICounters** out) noexcept;
HRESULT CreateTimerOutputs(IUnknown* device, ITimerOutputs** out) noexcept;
HRESULT CreateDigitalIOs(IUnknown* device, IDigitalIOs** out) noexcept;

}  // namespace quendo
