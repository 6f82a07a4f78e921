/*
 * Picks the channel class for an analog input, makes and initialises the channel, and saves and
 * restores a whole channel collection. For direct inputs the device family decides the class, for
 * cards the card type alone. Creation has two results: the returned one says whether there is a
 * channel at all, initResult whether its Init succeeded. Saving writes the channels in collection
 * order, and loading hands the existing channels back to the shared reader, so the order must stay
 * the same between the two.
 */
#include "analog_inputs/input_channels.h"

#include <new>

#include "analog_inputs/direct_channel.h"
#include "analog_inputs/pxm80_channel.h"
#include "cards/card_channels.h"
#include "cards/thermocouple_channels.h"
#include "channels/fixed_collection_persist.h"
#include "com/error_info.h"
#include "conditions/condition_persist.h"
#include "errors/device_types.h"
#include "errors/report.h"
#include "persist/persist_io.h"
#include "cards/kelthorn_channels.h"
#include "modules/module_channels.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

using MakeChannel = HRESULT (*)(IUnknown* expansion, LONG number, IInputChannel** channel, HRESULT* initResult);

// Parent and number are set before Init because Init derives the channel's name, ID and conditions
// from them. A failure up to that point returns early and the smart pointer frees the object. A
// failing Init does not stop the work: its result goes out separately and the channel is still
// handed over.
template <class T>
HRESULT Make(IUnknown* expansion, LONG number, IInputChannel** channel, HRESULT* initResult) {
  CComPtr<T> object(new T());
  RETURN_IF_FAILED(object->FinalConstruct());
  RETURN_IF_FAILED(object->SetParent(expansion));
  RETURN_IF_FAILED(object->put_ChannelNumber(number));
  *initResult = object->Init();
  return object->QueryInterface(IInputChannel::iid, reinterpret_cast<void**>(channel));
}

// The direct channel class by device family, tested in this order.
struct DirectFamily {
  bool (*matches)(LONG) noexcept;
  MakeChannel make;
};
// PC cards share the channel class of the 2000 series but keep a row of their own, since the
// device predicates are separate.
const DirectFamily kDirectFamilies[] = {
    {IsTremoluxDevice, Make<TrxDirectAIChannel>},
    {IsSeries2000Device, Make<Vyx2000DirectAIChannel>},
    {IsSeries100Device, Make<Vyx100DirectAIChannel>},
    {IsSeries200Device, Make<Vyx200DirectAIChannel>},
    {IsVyxPcCard, Make<Vyx2000DirectAIChannel>},
};

struct CardChannelClass {
  AnalogInputType type;
  MakeChannel make;
};
// The channel class of each card type (more cards: more rows).
const CardChannelClass kCardChannels[] = {
    {aitPxm4, Make<Pxm4Channel>},     {aitPxm7, Make<Pxm7Channel>},     {aitPxm8, Make<Pxm8Channel>},
    {aitPxm9, Make<Pxm9Channel>},     {aitPxm12, Make<Pxm12Channel>},   {aitPxm13, Make<Pxm13Channel>},
    {aitPxm15, Make<Pxm15Channel>},   {aitPxm16, Make<Pxm16Channel>},   {aitPxm17, Make<Pxm17Channel>},
    {aitPxm18, Make<Pxm18Channel>},   {aitPxm42, Make<Pxm42Channel>},   {aitPxm43, Make<Pxm43Channel>},
    {aitPxm44, Make<Pxm44Channel>},   {aitPxm45, Make<Pxm45Channel>},   {aitPxm50, Make<Pxm50Channel>},
    {aitPxm51, Make<Pxm51Channel>},   {aitPxm53, Make<Pxm53Channel>},   {aitPxm54, Make<Pxm54Channel>},
    {aitPxm70, Make<Pxm70Channel>},   {aitPxm80, Make<Pxm80Channel>},   {aitPxm207, Make<Pxm207Channel>},
    {aitPxm19, Make<Pxm19Channel>},   {aitPxm52, Make<Pxm52Channel>},   {aitPxm81, Make<Pxm81Channel>},
    {aitPxm82, Make<Pxm82Channel>},   {aitPxm83, Make<Pxm83Channel>},   {aitPxm84, Make<Pxm84Channel>},
    {aitPxm90, Make<Pxm90Channel>},   {aitKthAnalogSE, Make<KthAnalogSEChannel>},
    {aitKthAnalogDE, Make<KthAnalogDEChannel>},
    {aitTqm10, Make<Tqm10Channel>},   {aitTqm10H, Make<Tqm10HChannel>}, {aitTqm10A, Make<Tqm10AChannel>},
    {aitTqm15, Make<Tqm15Channel>},   {aitTqm14, Make<Tqm14Channel>},   {aitTqm16, Make<Tqm16Channel>},
    {aitTqm18, Make<Tqm18Channel>},
};

// The device matters only for aitDirect. A null return always comes with a failure code; an
// unknown card type also leaves an error text, while a direct input on an unmatched device gives
// the bare code.
MakeChannel ChannelClass(AnalogInputType type, DeviceType device, HRESULT* failure) noexcept {
  *failure = S_OK;
  if (type == aitDirect) {
    for (const DirectFamily& family : kDirectFamilies)
      if (family.matches(device)) {
        // A matching row ends the search even with a null maker, so a later family is not tried in
        // its place.
        if (!family.make) *failure = VYX_E_INVALID_VALUE;
        return family.make;
      }
    *failure = VYX_E_INVALID_VALUE;
    return nullptr;
  }
  for (const CardChannelClass& card : kCardChannels)
    if (card.type == type) return card.make;
  *failure = ReportModelError(VYX_E_INVALID_VALUE, CLSID_InputChannels, IInputChannels::iid,
                              "AnalogInput type not supported yet.");
  return nullptr;
}

}  // namespace

HRESULT CreateInputChannel(IUnknown* expansion, AnalogInputType type, DeviceType device, LONG number,
                           IInputChannel** channel, HRESULT* initResult) noexcept {
  // Both outputs are required, since a caller that could not see initResult would take a channel
  // with a failed Init for a good one.
  if (!channel || !initResult) return VYX_E_NULL_POINTER;
  *channel = nullptr;
  *initResult = S_OK;
  HRESULT failure = S_OK;
  const MakeChannel make = ChannelClass(type, device, &failure);
  if (!make) return failure;
  // The maker allocates the channel with new, and the exception must not leave this noexcept
  // function.
  try {
    return make(expansion, number, channel, initResult);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// The output is filled only at the end: on a failure midway *node stays null and the local pointer
// releases the partly built element.
HRESULT WriteInputChannelsNode(IUnknown* document, const std::vector<CComPtr<IDispatch>>& items,
                               IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(CreateKeyNode(document, pkInputChannels, &own));
  for (const CComPtr<IDispatch>& item : items) {
    CComPtr<IQvnPersist> persist;
    // An empty item or one without IQvnPersist is passed over and leaves no element of its own.
    if (!item || FAILED(item.QueryInterface(&persist))) continue;
    // A channel whose writer fails fails the file: its reader wants every one.
    CComPtr<IQvnPersistNode> child;
    RETURN_IF_FAILED(persist->CreateOwnNode(document, &child));
    RETURN_IF_FAILED(own->AppendNode(child));
  }
  *node = own.Detach();
  return S_OK;
}

// The children are looked up as scannable elements because each channel's node is created by its
// scannable base. No channels are made here: the collection must already hold them.
HRESULT ReadInputChannelsNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items) noexcept {
  return ConsumeFixedCollectionNode(node, items, pkScannable);
}

}  // namespace quendo
