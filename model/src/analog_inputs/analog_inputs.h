// AnalogInputs: the device's collection of analog-input expansions. Add
// creates the expansion class of the type (for direct inputs the class of
// the device's family) at a free place; removal also takes the expansion
// out of the acquisition's scan list.
#pragma once

#include "channels/expansion_collection.h"
#include "quendo/analog_io.h"

namespace quendo {

class AnalogInputs final
    : public ExpansionCollection<IAnalogInputs, _IIntAnalogInputs, &_IIntAnalogInputs::UpdateABCs> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_AnalogInputs; }
  HRESULT Init() override;

  // IAnalogInputs (modulePosition optional: position 0)
  HRESULT Add(AnalogInputType type, DeviceBaseChannel baseChannel, VARIANT modulePosition,
              IAnalogInput** input) override;
  // _IIntAnalogInputs
  HRESULT UpdateABCs() override;

  // IQvnPersist: element AnalogInputs; the reader adds each saved expansion
  // again and hands it its element.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;
};

// The device's analog-input collection, with `device` as its parent.
HRESULT CreateAnalogInputCollection(IUnknown* device, IAnalogInputs** out) noexcept;

}  // namespace quendo
