/*
 * Builds the collections a device owns for its analog inputs, analog outputs, counters and timer
 * outputs. Analog inputs get an ExpansionCollection, a Collection told its kind, class ID and
 * saved element name at construction; the other three factories hand straight over to the factory
 * of their own area. Each takes the owning device and answers through its out pointer.
 */
#include "devices/expansion_collections.h"

#include "analog_outputs/analog_outputs.h"
#include "base/collection.h"
#include "base/create.h"
#include "counters/counters.h"
#include "persist/persist_keys.h"
#include "timers/timer_output.h"

namespace quendo {

namespace {

template <class I>
class ExpansionCollection final : public Collection<I> {
 public:
  ExpansionCollection(CollectionType kind, const CLSID& classId, UINT nodeKey)
      : kind_(kind), classId_(classId), nodeKey_(nodeKey) {}

  const CLSID& ClassId() const noexcept override { return classId_; }
  HRESULT Init() override {
    // The base class depends on I, so its members are found only through this->.
    this->SetCollectionType(kind_);
    return S_OK;
  }
  // Saved under the collection's own element name, which the device's
  // reader looks for.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return this->WriteNamedNode(document, PersistKeyText(nodeKey_), node);
  }

  // The Add of each kind: no items yet.
  HRESULT Add(AnalogInputType, DeviceBaseChannel, VARIANT, IAnalogInput** out) { return NotYet(out); }
  // Written without override: of the three overloads, just the one whose signature matches I's own
  // Add takes its place, and the others stay plain members.
  HRESULT Add(AnalogOutputType, DeviceBaseChannel, VARIANT, IAnalogOutput** out) { return NotYet(out); }
  HRESULT Add(DeviceTimerType, DeviceTimerPosition, ITimerOutput** out) { return NotYet(out); }

 private:
  template <class T>
  static HRESULT NotYet(T** out) {
    if (!out) return VYX_E_NULL_POINTER;
    *out = nullptr;
    return E_NOTIMPL;
  }

  CollectionType kind_;
  // A reference, not a copy: the CLSID passed in must outlive the collection.
  const CLSID& classId_;
  UINT nodeKey_;
};

template <class I>
HRESULT Create(IUnknown* device, I** out, CollectionType kind, const CLSID& classId, UINT nodeKey) noexcept {
  return CreateChild<ExpansionCollection<I>>(device, out, kind, classId, nodeKey);
}

}  // namespace

HRESULT CreateAnalogInputs(IUnknown* device, IAnalogInputs** out) noexcept {
  return Create(device, out, ctAnalogInputs, CLSID_AnalogInputs, pkAnalogInputs);
}
HRESULT CreateAnalogOutputs(IUnknown* device, IAnalogOutputs** out) noexcept {
  return CreateAnalogOutputCollection(device, out);
}
HRESULT CreateCounters(IUnknown* device, ICounters** out) noexcept { return CreateCounterCollection(device, out); }
HRESULT CreateTimerOutputs(IUnknown* device, ITimerOutputs** out) noexcept {
  return CreateTimerOutputCollection(device, out);
}

}  // namespace quendo
