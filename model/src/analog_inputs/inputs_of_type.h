// A walk over a device's analog inputs of one type, in collection order.
#pragma once

#include "com/com_ptr.h"
#include "com/hresult.h"
#include "quendo/analog_io.h"

namespace quendo {

// Calls `visit(input)` for every input of `type` in `inputs`; a failure to
// read the collection or from `visit` ends the walk and is returned.
template <class Visit>
HRESULT ForEachInputOfType(IAnalogInputs* inputs, AnalogInputType type, Visit&& visit) {
  LONG count = 0;
  RETURN_IF_FAILED(inputs->get_Count(&count));
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IAnalogInput> input;
    RETURN_IF_FAILED(inputs->get_Item(i, &input));
    AnalogInputType inputType = aitUnknown;
    RETURN_IF_FAILED(input->get_AnalogInputType(&inputType));
    if (inputType != type) continue;
    RETURN_IF_FAILED(visit(input.Get()));
  }
  return S_OK;
}

}  // namespace quendo
