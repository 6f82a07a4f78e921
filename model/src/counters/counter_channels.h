// The channel collections of the counters: each holds its counter's one
// channel and answers ICounterChannels and its kind's typed interface. The
// counter (their parent) creates them and adds the channel through
// _IIntCounterChannels::Add.
#pragma once

#include <string_view>

#include "base/collection.h"
#include "quendo/counters_timers.h"

namespace quendo {

// The channel class of `type`, made with `counter` as parent and
// initialised; *channel holds it even when its Init failed (*initResult).
// Another type: "Invalid counter type -- must be Direct16bit, or Direct32bit"
// (VYX_E_INVALID_VALUE).
HRESULT CreateCounterChannel(CounterChannelType type, IUnknown* counter, ICounterChannel** channel,
                             HRESULT* initResult) noexcept;

// Saved as "CounterChannels" with each channel's element; read back by position.
HRESULT WriteCounterChannelsNode(IUnknown* document, const std::vector<CComPtr<IDispatch>>& items,
                                 IQvnPersistNode** node) noexcept;
HRESULT ReadCounterChannelsNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items) noexcept;

template <class OwnColl, const CLSID& Identity>
class CounterChannelCollection final : public Collection<ICounterChannels, OwnColl, _IIntCounterChannels> {
 public:
  explicit CounterChannelCollection(std::u16string_view ownName) : ownName_(ownName) {}

  const CLSID& ClassId() const noexcept override { return Identity; }
  HRESULT Init() override {
    RETURN_IF_FAILED(this->SetName(u"Counter Inputs Collection"));
    this->SetObjectType(otCollection);
    this->SetCollectionType(ctChannels);
    return this->SetName(ownName_);
  }

  // _IIntCounterChannels: appended whatever its Init answered; Init's
  // failure is then returned.
  HRESULT Add(CounterChannelType type) override {
    HRESULT initResult = S_OK;
    CComPtr<ICounterChannel> made;
    RETURN_IF_FAILED(CreateCounterChannel(type, this->GetParent(), &made, &initResult));
    RETURN_IF_FAILED(this->AppendItem(made));
    return initResult;
  }

  // IQvnPersist
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return WriteCounterChannelsNode(document, this->Items(), node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return ReadCounterChannelsNode(node, this->Items()); }

 private:
  std::u16string_view ownName_;
};

using DirectCounter16BitChannels =
    CounterChannelCollection<IDirectCounter16BitChannels, CLSID_DirectCounter16BitChannels>;
using DirectCounter32BitChannels =
    CounterChannelCollection<IDirectCounter32BitChannels, CLSID_DirectCounter32BitChannels>;

}  // namespace quendo
