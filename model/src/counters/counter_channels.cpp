#include "counters/counter_channels.h"

#include "analog_inputs/input_channels.h"
#include "conditions/condition_persist.h"
#include "persist/persist_keys.h"

namespace quendo {

HRESULT WriteCounterChannelsNode(IUnknown* document, const std::vector<CComPtr<IDispatch>>& items,
                                 IQvnPersistNode** node) noexcept {
  return WriteItemsNode(document, pkCounterChannels, items, node);
}

// The shared reader of fixed channel collections: the i-th element to the i-th channel.
HRESULT ReadCounterChannelsNode(IUnknown* node, const std::vector<CComPtr<IDispatch>>& items) noexcept {
  return ReadInputChannelsNode(node, items);
}

}  // namespace quendo
