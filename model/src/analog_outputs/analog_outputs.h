// AnalogOutputs: the device's collection of output expansions. Add places
// the output, then initialises it (it is in the collection by then);
// removal does not concern the scan list (outputs are never in it).
#pragma once

#include "channels/expansion_collection.h"
#include "quendo/analog_io.h"

namespace quendo {

class AnalogOutputs final
    : public ExpansionCollection<IAnalogOutputs, _IIntAnalogOutputs, &_IIntAnalogOutputs::UpdateABCs> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_AnalogOutputs; }
  HRESULT Init() override;

  // IAnalogOutputs (modulePosition optional: position 0)
  HRESULT Add(AnalogOutputType type, DeviceBaseChannel baseChannel, VARIANT modulePosition,
              IAnalogOutput** output) override;
  // IVyxCollFull: RemoveByName checks every item before it removes the
  // named one with the collection's own lookup; then UpdateABCs.
  HRESULT RemoveByName(BSTR name);
  // _IIntAnalogOutputs
  HRESULT UpdateABCs() override;

  // IQvnPersist: element AnalogOutputs; the reader adds each saved output
  // again and hands it its element, passing over those that fail.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 protected:
  // Outputs are never in the scan list.
  HRESULT LeaveScanList(IExpansion*) override { return S_OK; }
};

// The device's analog-output collection, with `device` as its parent.
HRESULT CreateAnalogOutputCollection(IUnknown* device, IAnalogOutputs** out) noexcept;

}  // namespace quendo
