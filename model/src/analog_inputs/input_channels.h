// The channel collections of the analog-input expansions: every one holds
// the expansion's channels in the order its Init added them and answers
// IInputChannels and its kind's typed interface with its named getters.
// The expansion (their parent) creates them; clients cannot add or remove.
#pragma once

#include <string_view>

#include "analog_inputs/named_channels.h"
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
  using NamedItemType = typename OwnColl::ItemType;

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
  // The item at a named getter's position, as the collection's element.
  HRESULT NamedItem(LONG position, NamedItemType** out) {
    if (!out) return VYX_E_NULL_POINTER;
    return this->LookupItem(position, NamedItemType::iid, reinterpret_cast<void**>(out));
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

// The channel collection of a card: its typed interface with the named
// getters of its layout, named by the card's row.
template <class OwnColl, template <class> class Layout>
class CardChannels final : public Layout<InputChannelCollection<OwnColl>> {
 public:
  explicit CardChannels(std::u16string_view name) : Layout<InputChannelCollection<OwnColl>>(name) {}
};

}  // namespace quendo
