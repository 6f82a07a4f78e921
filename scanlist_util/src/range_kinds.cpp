/*
 * Gives one scan-list entry the input range that fits its measured minimum and maximum. The parent
 * input's type picks a row of a constant table, the channel must offer that row's interface, and
 * ChooseRange then reads the ranges through an adapter and answers with the position to select.
 * Model errors end here as a box and a status, so a run over several entries carries on with the
 * next.
 */
#include "range_kinds.h"

#include <algorithm>
#include <array>

#include "error_display.h"
#include "com/model_call.h"
#include "quendo/analog_io.h"
#include "quendo/cards_pxm.h"
#include "quendo/direct_inputs.h"
#include "quendo/modules_tqm.h"
#include "quendo/ranges_units.h"
#include "range_choice.h"

namespace scanlist_util {
using com::Query;
using com::Use;
namespace {

constexpr RangeKind Choose(AnalogInputType type, const IID& channelInterface) { return {type, channelInterface}; }

// The first row with a matching type wins, so a type belongs here once; a channel whose type has
// no row is never given a measured range.
constexpr auto kRangeKinds = std::to_array<RangeKind>({
    Choose(aitDirect, IDirectAIChannel::iid),
    Choose(aitPxm4, IPxm4Channel::iid),
    Choose(aitPxm8, IPxm8Channel::iid),
    Choose(aitPxm9, IPxm9Channel::iid),
    Choose(aitPxm12, IPxm12Channel::iid),
    Choose(aitPxm13, IPxm13Channel::iid),
    Choose(aitPxm15, IPxm15Channel::iid),
    Choose(aitPxm16, IPxm16Channel::iid),
    Choose(aitPxm17, IPxm17Channel::iid),
    Choose(aitPxm18, IPxm18Channel::iid),
    Choose(aitPxm43, IPxm43Channel::iid),
    Choose(aitPxm45, IPxm45Channel::iid),
    Choose(aitPxm50, IPxm50Channel::iid),
    Choose(aitPxm51, IPxm51Channel::iid),
    Choose(aitPxm53, IPxm53Channel::iid),
    Choose(aitPxm54, IPxm54Channel::iid),
    Choose(aitPxm70, IPxm70Channel::iid),
    Choose(aitPxm80, IPxm80Channel::iid),
    Choose(aitTqm10, ITqm10Channel::iid),
    Choose(aitTqm10H, ITqm10HChannel::iid),
    Choose(aitTqm10A, ITqm10AChannel::iid),
    Choose(aitTqm14, ITqm14Channel::iid),
    Choose(aitTqm16, ITqm16Channel::iid),
});

// A channel's ranges as the choice reads them: the collection is asked for
// again at every read.
class ChannelRanges final : public RangeReader {
 public:
  explicit ChannelRanges(CComPtr<IInputChannel> channel) : channel_(std::move(channel)) {}

  long Count() override {
    LONG count = 0;
    MODEL_CALL(Ranges(), get_Count(&count));
    return count;
  }
  float Minimum(long position) override {
    FLOAT value = 0;
    MODEL_CALL(At(position), get_Minimum(&value));
    return value;
  }
  float Maximum(long position) override {
    FLOAT value = 0;
    MODEL_CALL(At(position), get_Maximum(&value));
    return value;
  }

  CComPtr<IRanges> Ranges() {
    CComPtr<IRanges> ranges;
    MODEL_CALL(channel_, get_Ranges(&ranges));
    return ranges;
  }
  // Goes from the channel through its collection each time, so one range test can cost two full
  // fetches. A failure inside ChooseRange is handled there; elsewhere it reaches SelectItemRange.
  CComPtr<IRange> At(long position) {
    CComPtr<IRange> range;
    MODEL_CALL(Ranges(), get_Item(position, &range));
    return range;
  }

 private:
  CComPtr<IInputChannel> channel_;
};

// The position to select for a channel of `kind`.
long ChoosePosition(const RangeKind& kind, const CComPtr<IInputChannel>& channel, float minimum, float maximum) {
  CComPtr<IUnknown> ofKind;
  if (channel) {
    // A missing interface passes this check and leaves ofKind empty for Use to meet; other
    // failures keep their own code.
    const HRESULT hr = channel->QueryInterface(kind.channelInterface, reinterpret_cast<void**>(&ofKind));
    if (FAILED(hr) && hr != E_NOINTERFACE) throw com::ComError(hr);
  }
  Use(ofKind);  // a channel without the interface of its kind
  ChannelRanges ranges(channel);
  ranges.At(1);  // an empty collection fails here, before the choice
  // With ranges ±10, ±5, ±1, 0 to 10 and 0 to 5, data from 0 to 3 gives position 5, and data from
  // -0.5 to 3 gives position 2.
  return ChooseRange(ranges, minimum, maximum);
}

}  // namespace

std::span<const RangeKind> RangeKinds() { return kRangeKinds; }

std::optional<RangeKind> FindRangeKind(AnalogInputType type) {
  const auto row = std::ranges::find(kRangeKinds, type, &RangeKind::type);
  if (row == kRangeKinds.end()) return std::nullopt;
  return *row;
}

LONG SelectItemRange(const CComPtr<IScanList>& scanList, LONG position, float minimum, float maximum) {
  if (position < 1) return kNotAnInputChannel;
  try {
    CComPtr<IScannable> entry;
    MODEL_CALL(scanList, get_Item(position, &entry));
    ObjectType type = otUnknown;
    MODEL_CALL(entry, get_ObjectType(&type));
    // Tested before the queries below, so ports and counter channels leave without a box.
    if (type != otInputChannel) return kNotAnInputChannel;
    CComPtr<IVyxBase> parent;
    MODEL_CALL(entry, get_Parent(&parent));
    const CComPtr<IAnalogInput> input = Query<IAnalogInput>(parent);
    const CComPtr<IInputChannel> channel = Query<IInputChannel>(entry);
    AnalogInputType inputType = aitUnknown;
    MODEL_CALL(input, get_AnalogInputType(&inputType));
    const std::optional<RangeKind> kind = FindRangeKind(inputType);
    // The channel keeps its present range, and the status is the same as after a selection.
    if (!kind) return kRangeSelected;
    const long chosen = ChoosePosition(*kind, channel, minimum, maximum);
    // ChooseRange gives 0 when the count is 0 or its read failed, the latter after a box of its
    // own; positions start at 1.
    if (chosen == 0) throw com::ComError(E_POINTER);  // no range to select
    ChannelRanges ranges(channel);
    MODEL_CALL(ranges.At(chosen), UseAsSelectedRange());
    return kRangeSelected;
  } catch (const com::ComError& error) {
    dump_quendo_error(error);
    return kRangeFailed;
  }
}

}  // namespace scanlist_util
