// The channel collections of the output expansions: each holds its
// expansion's channels in the order Init added them and answers
// IOutputChannels and its class's typed interface with the named getters
// (Channel0 is the channel at position 1). Clients cannot add or remove.
#pragma once

#include <string_view>

#include "base/collection.h"
#include "quendo/analog_io.h"

namespace quendo {

// A new output channel of that type with `expansion` as parent and
// `number` as its channel number, initialised; *channel holds it even when
// its Init failed (*initResult). Another type: "Invalid output channel
// type." (VYX_E_INVALID_VALUE).
HRESULT CreateOutputChannel(OutputChannelType type, IUnknown* expansion, LONG number, IOutputChannel** channel,
                            HRESULT* initResult) noexcept;

// The collections' persistence: element OutputChannels, its i-th child
// handed to the i-th channel.
HRESULT WriteOutputChannelsNode(IUnknown* document, const std::vector<CComPtr<IDispatch>>& items,
                                IQvnPersistNode** node) noexcept;
HRESULT ReadOutputChannelsNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items) noexcept;

template <class OwnColl, const CLSID& Identity>
class OutputChannelCollection final : public Collection<IOutputChannels, OwnColl, _IIntOutputChannels> {
 public:
  explicit OutputChannelCollection(std::u16string_view ownName) : ownName_(ownName) {}

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override {
    this->SetCollectionType(ctChannels);
    this->SetObjectType(otOutputChannels);
    RETURN_IF_FAILED(this->SetName(u"Output Channels Collection"));
    return this->SetName(ownName_);
  }

  // _IIntOutputChannels: a channel of that type with the next position.
  HRESULT Add(OutputChannelType type) override {
    const CComPtr<IUnknown> expansion = this->GetParent();
    HRESULT initResult = S_OK;
    CComPtr<IOutputChannel> channel;
    RETURN_IF_FAILED(CreateOutputChannel(type, expansion, this->Count(), &channel, &initResult));
    RETURN_IF_FAILED(initResult);
    CComPtr<_IIntBase> inner;
    RETURN_IF_FAILED(channel.QueryInterface(&inner));
    RETURN_IF_FAILED(inner->put_ID(this->Count() + 1));
    return this->AppendItem(channel);
  }

  // The named getters (only the class's own interface declares them).
  HRESULT get_Channel0(typename OwnColl::ItemType** out) { return NamedItem(1, out); }
  HRESULT get_Channel1(typename OwnColl::ItemType** out) { return NamedItem(2, out); }
  HRESULT get_Channel2(typename OwnColl::ItemType** out) { return NamedItem(3, out); }
  HRESULT get_Channel3(typename OwnColl::ItemType** out) { return NamedItem(4, out); }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return WriteOutputChannelsNode(document, this->Items(), node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return ReadOutputChannelsNode(node, this->Items()); }

 private:
  template <class Item>
  HRESULT NamedItem(LONG position, Item** out) {
    if (!out) return VYX_E_NULL_POINTER;
    return this->LookupItem(position, Item::iid, reinterpret_cast<void**>(out));
  }

  std::u16string_view ownName_;
};

using DirectAOChannels = OutputChannelCollection<IDirectAOChannels, CLSID_DirectAOChannels>;
using Pxm2Channels = OutputChannelCollection<IPxm2Channels, CLSID_Pxm2Channels>;
using Pxm5Channels = OutputChannelCollection<IPxm5Channels, CLSID_Pxm5Channels>;

}  // namespace quendo
