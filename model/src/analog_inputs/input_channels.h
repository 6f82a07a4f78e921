// The channel collections of the analog-input expansions: every one holds
// the expansion's channels in the order its Init added them and answers
// IInputChannels and its kind's typed interface with its named getters.
// The expansion (their parent) creates them; clients cannot add or remove.
#pragma once

#include <string_view>

#include "base/collection.h"
#include "quendo/cards_pxm.h"
#include "quendo/direct_inputs.h"

namespace quendo {

// The channel of the class that belongs to the expansion's type on that
// device, made with `expansion` as parent and `number` as ChannelNumber,
// then initialised. *channel holds it even when its Init failed (*initResult).
HRESULT CreateInputChannel(IUnknown* expansion, AnalogInputType type, DeviceType device, LONG number,
                           IInputChannel** channel, HRESULT* initResult) noexcept;

// The shared persistence of the channel collections.
HRESULT WriteInputChannelsNode(IUnknown* document, const std::vector<CComPtr<IDispatch>>& items,
                               IQvnPersistNode** node) noexcept;
HRESULT ReadInputChannelsNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items) noexcept;

// What the collections share, apart from their typed getters.
template <class OwnColl>
class InputChannelCollection : public Collection<IInputChannels, OwnColl> {
 public:
  explicit InputChannelCollection(std::u16string_view ownName = {}) : ownName_(ownName) {}

  HRESULT Init() override {
    this->SetCollectionType(ctChannels);
    this->SetObjectType(otInputChannels);
    RETURN_IF_FAILED(this->SetName(u"Input Channel Collection"));
    if (!ownName_.empty()) this->SetName(ownName_);
    return S_OK;
  }

  // IQvnPersist: element InputChannels; the reader restores the existing
  // channels by position.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return WriteInputChannelsNode(document, this->Items(), node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return ReadInputChannelsNode(node, this->Items()); }

  // Channel `number` of the parent expansion's kind, appended whatever its
  // Init answered; Init's failure is then returned.
  HRESULT AddChannel(LONG number, AnalogInputType type, DeviceType device, IInputChannel** channel) {
    if (!channel) return VYX_E_NULL_POINTER;
    *channel = nullptr;
    const CComPtr<IUnknown> expansion = this->GetParent();
    HRESULT initResult = S_OK;
    CComPtr<IInputChannel> made;
    RETURN_IF_FAILED(CreateInputChannel(expansion, type, device, number, &made, &initResult));
    RETURN_IF_FAILED(this->AppendItem(made));
    *channel = made.Detach();
    return initResult;
  }

 protected:
  template <class Item>
  HRESULT NamedItem(LONG position, Item** out) {
    if (!out) return VYX_E_NULL_POINTER;
    return this->LookupItem(position, Item::iid, reinterpret_cast<void**>(out));
  }

 private:
  std::u16string_view ownName_;
};

// The one-channel collections of the direct inputs.
template <class OwnColl>
class DirectAIChannels final : public InputChannelCollection<OwnColl> {
 public:
  HRESULT get_Channel0(typename OwnColl::ItemType** out) override { return this->NamedItem(1, out); }
};

using Vyx2000DirectAIChannels = DirectAIChannels<IVyx2000DirectAIChannels>;
using Vyx100DirectAIChannels = DirectAIChannels<IVyx100DirectAIChannels>;
using Vyx200DirectAIChannels = DirectAIChannels<IVyx200DirectAIChannels>;

class Pxm80Channels final : public InputChannelCollection<IPxm80Channels> {
 public:
  Pxm80Channels() : InputChannelCollection(u"Pxm80 Channels Collection") {}

#define QUENDO_PXM80_GETTER(name, position) \
  HRESULT get_##name(IPxm80Channel** out) override { return NamedItem(position, out); }
  QUENDO_PXM80_GETTER(Channel00, 1)
  QUENDO_PXM80_GETTER(Channel01, 2)
  QUENDO_PXM80_GETTER(Channel02, 3)
  QUENDO_PXM80_GETTER(Channel03, 4)
  QUENDO_PXM80_GETTER(Channel04, 5)
  QUENDO_PXM80_GETTER(Channel05, 6)
  QUENDO_PXM80_GETTER(Channel06, 7)
  QUENDO_PXM80_GETTER(Channel07, 8)
  QUENDO_PXM80_GETTER(Channel08, 9)
  QUENDO_PXM80_GETTER(Channel09, 10)
  QUENDO_PXM80_GETTER(Channel10, 11)
  QUENDO_PXM80_GETTER(Channel11, 12)
  QUENDO_PXM80_GETTER(Channel12, 13)
  QUENDO_PXM80_GETTER(Channel13, 14)
  QUENDO_PXM80_GETTER(Channel14, 15)
  QUENDO_PXM80_GETTER(Channel15, 16)
#undef QUENDO_PXM80_GETTER
};

}  // namespace quendo
