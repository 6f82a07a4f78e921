/*
 * Creates output channels by type and moves a channel collection to and from its persistence node.
 * CreateOutputChannel looks the type up in kChannelClasses, whose rows pair it with a Make
 * instance that binds the channel class to its kind's row. A new channel type therefore needs a
 * row here as well as an OutputChannelKind.
 */
#include "analog_outputs/output_channels.h"

#include <new>

#include "analog_outputs/output_channel.h"
#include "com/error_info.h"
#include "channels/fixed_collection_persist.h"
#include "conditions/condition_persist.h"
#include "errors/report.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

using DirectAOChannel = OutputChannel<IDirectAOChannel, CLSID_DirectAOChannel>;
using Pxm2Channel = OutputChannel<IPxm2Channel, CLSID_Pxm2Channel>;
using Pxm5Channel = OutputChannel<IPxm5Channel, CLSID_Pxm5Channel>;

using MakeChannel = HRESULT (*)(IUnknown* expansion, LONG number, IOutputChannel** channel, HRESULT* initResult);

// Failures before Init come back as the return value with no channel delivered. The result of Init
// travels separately in *initResult, so the caller still receives the channel and decides what a
// failed Init means.
template <class T, const OutputChannelKind& kind>
HRESULT Make(IUnknown* expansion, LONG number, IOutputChannel** channel, HRESULT* initResult) {
  CComPtr<T> object(new T(kind));
  RETURN_IF_FAILED(object->FinalConstruct());
  RETURN_IF_FAILED(object->SetParent(expansion));
  // Must precede Init, which builds the channel's name from this number.
  RETURN_IF_FAILED(object->put_ChannelNumber(number));
  *initResult = object->Init();
  // Takes the caller's own reference; the one held by `object` is dropped on return, which
  // destroys the channel if this query fails.
  return object->QueryInterface(IOutputChannel::iid, reinterpret_cast<void**>(channel));
}

struct ChannelClass {
  OutputChannelType type;
  MakeChannel make;
};
const ChannelClass kChannelClasses[] = {
    {octDirect, Make<DirectAOChannel, kDirectAOChannelKind>},
    {octPxm2, Make<Pxm2Channel, kPxm2ChannelKind>},
    {octPxm5, Make<Pxm5Channel, kPxm5ChannelKind>},
};

}  // namespace

HRESULT CreateOutputChannel(OutputChannelType type, IUnknown* expansion, LONG number, IOutputChannel** channel,
                            HRESULT* initResult) noexcept {
  if (!channel || !initResult) return VYX_E_NULL_POINTER;
  *channel = nullptr;
  *initResult = S_OK;
  for (const ChannelClass& row : kChannelClasses) {
    if (row.type != type) continue;
    // Make may throw from `new`, and an exception leaving this noexcept function would end the
    // process.
    try {
      return row.make(expansion, number, channel, initResult);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  // Reached only when no row has the type; *channel is still null then.
  return ReportModelError(VYX_E_INVALID_VALUE, CLSID_OutputChannels, IOutputChannels::iid,
                          "Invalid output channel type.");
}

HRESULT WriteOutputChannelsNode(IUnknown* document, const std::vector<CComPtr<IDispatch>>& items,
                                IQvnPersistNode** node) noexcept {
  if (!node) return VYX_E_NULL_POINTER;
  *node = nullptr;
  // Owns the node until Detach, so an early return releases the half-built node and leaves *node
  // null.
  CComPtr<IQvnPersistNode> own;
  RETURN_IF_FAILED(CreateKeyNode(document, pkOutputChannels, &own));
  for (const CComPtr<IDispatch>& item : items) {
    CComPtr<IQvnPersist> persist;
    // An empty item or one without IQvnPersist gets no child, and the items after it are still
    // written.
    if (!item || FAILED(item.QueryInterface(&persist))) continue;
    CComPtr<IQvnPersistNode> child;
    RETURN_IF_FAILED(persist->CreateOwnNode(document, &child));
    RETURN_IF_FAILED(own->AppendNode(child));
  }
  *node = own.Detach();
  return S_OK;
}

HRESULT ReadOutputChannelsNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items) noexcept {
  return ConsumeFixedCollectionNode(node, items, pkScannable);
}

}  // namespace quendo
