// The acquisition's element of a saved-acquisition file: its name and the
// elements of its children.
#include <array>

#include "acquisition/acq.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "persist/load_refusal.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "quendo/digital_io.h"

namespace quendo {

namespace {

struct PersistedChild {
  UINT key;  // the child's element
  IUnknown* child;
};

// The child's own element, appended to `parent`.
HRESULT AppendChildNode(IUnknown* document, IUnknown* child, IQvnPersistNode* parent) {
  if (!child) return VYX_E_NULL_POINTER;
  CComPtr<IQvnPersist> persist;
  RETURN_IF_FAILED(child->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist)));
  CComPtr<IQvnPersistNode> node;
  RETURN_IF_FAILED(persist->CreateOwnNode(document, &node));
  return parent->AppendNode(node);
}

// Hands the child element named `key` to `child`; its failure, or a missing
// or repeated element, is the acquisition's (the file does not load whole).
HRESULT ConsumeChildNode(IQvnPersistNode* node, const PersistedChild& entry) {
  CComPtr<IQvnPersistNode> element;
  RETURN_IF_FAILED(SavedElement(node, CLSID_Acq, IQvnPersist::iid).ReadChild(entry.key, &element));
  if (!entry.child) return VYX_E_NULL_POINTER;
  CComPtr<IQvnPersist> persist;
  RETURN_IF_FAILED(entry.child->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist)));
  return persist->ConsumeOwnNode(element);
}

HRESULT ChannelsOf(IAnalogInput* input, IInputChannels** channels) { return input->get_Channels(channels); }
HRESULT ChannelsOf(IDigitalIO* card, IPorts** ports) { return card->get_Ports(ports); }
HRESULT ChannelsOf(ICounter* counter, ICounterChannels** channels) { return counter->get_Channels(channels); }

// Channel `channelIndex` of expansion `expansionIndex` in one of the device's
// expansion collections, as a scannable channel.
template <class Expansions, class Channels>
HRESULT FindChannel(IDevice* device, HRESULT (IDevice::*expansionsOf)(Expansions**), LONG expansionIndex,
                    LONG channelIndex, IScannable** channel) {
  CComPtr<Expansions> expansions;
  RETURN_IF_FAILED((device->*expansionsOf)(&expansions));
  CComPtr<typename Expansions::ItemType> expansion;
  RETURN_IF_FAILED(expansions->get_Item(expansionIndex, &expansion));
  CComPtr<Channels> channels;
  RETURN_IF_FAILED(ChannelsOf(expansion.Get(), &channels));
  CComPtr<typename Channels::ItemType> item;
  RETURN_IF_FAILED(channels->get_Item(channelIndex, &item));
  return item->QueryInterface(IScannable::iid, reinterpret_cast<void**>(channel));
}

}  // namespace

HRESULT Acq::FindScannable(ObjectType type, LONG deviceIndex, LONG expansionIndex, LONG channelIndex,
                           IScannable** channel) {
  if (!channel) return VYX_E_NULL_POINTER;
  *channel = nullptr;
  const HRESULT hr = com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    if (!devices_) return VYX_E_NAME_NOT_FOUND;
    CComPtr<IDevice> device;
    RETURN_IF_FAILED(devices_->get_Item(deviceIndex, &device));
    switch (type) {
      case otInputChannel:
        return FindChannel<IAnalogInputs, IInputChannels>(device, &IDevice::get_AnalogInputs, expansionIndex,
                                                          channelIndex, channel);
      case otPort:
        return FindChannel<IDigitalIOs, IPorts>(device, &IDevice::get_DigitalIOs, expansionIndex, channelIndex,
                                                channel);
      case otCounterChannel:
        return FindChannel<ICounters, ICounterChannels>(device, &IDevice::get_Counters, expansionIndex,
                                                        channelIndex, channel);
      default:
        return VYX_E_NAME_NOT_FOUND;
    }
  });
  if (SUCCEEDED(hr) && *channel) return S_OK;
  // Whatever stood in the way, the caller learns only that there is no such
  // channel; the collections' index errors are not its concern.
  SetErrorInfo(0, nullptr);
  return VYX_E_NAME_NOT_FOUND;
}

HRESULT Acq::CreateOwnNode(IUnknown* document, IQvnPersistNode** node) {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(CreateKeyNode(document, pkAcquisition, &own));
    RETURN_IF_FAILED(WriteKeyProperty(own, pkName, CComVariant(Name())));
    const std::array<IUnknown*, 5> children{devices_ ? devices_->GetUnknown() : nullptr,
                                            starts_ ? starts_->GetUnknown() : nullptr,
                                            stops_ ? stops_->GetUnknown() : nullptr, dataStore_.Get(), config_.Get()};
    for (IUnknown* child : children) RETURN_IF_FAILED(AppendChildNode(document, child, own));
    *node = own.Detach();
    return S_OK;
  });
}

HRESULT Acq::ConsumeOwnNode(IUnknown* node) {
  return com::Guarded(CLSID_Acq, IAcq::iid, [&]() -> HRESULT {
    if (!node) return VYX_E_NULL_POINTER;
    CComPtr<IQvnPersistNode> own;
    RETURN_IF_FAILED(node->QueryInterface(IQvnPersistNode::iid, reinterpret_cast<void**>(&own)));
    CComBSTR name;
    RETURN_IF_FAILED(SavedElement(own, CLSID_Acq, IQvnPersist::iid).ReadText(pkName, &name));
    RETURN_IF_FAILED(SetName(name.View()));
    // The devices come first so that the configuration, read last, finds the
    // channels it names.
    const PersistedChild children[] = {
        {pkDevices, devices_ ? devices_->GetUnknown() : nullptr},
        {pkDataStore, dataStore_.Get()},
        {pkStops, stops_ ? stops_->GetUnknown() : nullptr},
        {pkStarts, starts_ ? starts_->GetUnknown() : nullptr},
        {pkConfig, config_.Get()},
    };
    for (const PersistedChild& child : children) RETURN_IF_FAILED(ConsumeChildNode(own, child));
    return S_OK;
  });
}

}  // namespace quendo
