#include "abs_number.h"

#include <algorithm>
#include <vector>

#include "com/model_call.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"

namespace scanlist_util {
using com::Query;
using com::Use;
namespace {

// The object's identity, for comparing two references.
CComPtr<IUnknown> Identity(const CComPtr<IUnknown>& object) { return Query<IUnknown>(object); }

// Calls body(item) for items 1 to Count of a collection.
template <class Collection, class Body>
void ForEachItem(const CComPtr<Collection>& collection, Body body) {
  LONG count = 0;
  MODEL_CALL(collection, get_Count(&count));
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<typename Collection::ItemType> item;
    MODEL_CALL(collection, get_Item(i, &item));
    body(item);
  }
}

// Each member of an expansion collection, then each channel (or port) of
// it; channelsOf(member, &channels) is the member's collection getter.
template <class Expansions, class ChannelsOf, class Body>
void ForEachChannel(const CComPtr<Expansions>& expansions, ChannelsOf channelsOf, Body body) {
  ForEachItem(expansions, [&](const auto& expansion) {
    auto channels = channelsOf(expansion);
    ForEachItem(channels, body);
  });
}

// The getter of an expansion's channel collection as a model call.
template <class Channels>
auto ChannelsGetter() {
  return [](const auto& expansion) {
    CComPtr<Channels> channels;
    MODEL_CALL(expansion, get_Channels(&channels));
    return channels;
  };
}

// One place of the walk: counted, and compared with the entry sought, which
// is fetched anew every time.
template <class Channel>
void Visit(AbsNumberContext& context, const CComPtr<Channel>& channel) {
  ++context.counter;
  CComPtr<IScannable> entry;
  MODEL_CALL(context.scanList, get_Item(context.position, &entry));
  if (Identity(channel.template As<IUnknown>()).Get() == Identity(entry.template As<IUnknown>()).Get()) {
    context.number = context.counter;
  }
}

CComPtr<IAcq> AcquisitionOf(const CComPtr<IScanList>& scanList) {
  CComPtr<IVyxBase> config;
  MODEL_CALL(scanList, get_Parent(&config));
  CComPtr<IVyxBase> acquisition;
  MODEL_CALL(config, get_Parent(&acquisition));
  return Query<IAcq>(acquisition);
}

}  // namespace

LONG ComputeAbsNumber(AbsNumberContext& context) {
  const CComPtr<IAcq> acquisition = AcquisitionOf(context.scanList);
  CComPtr<IDevices> devices;
  MODEL_CALL(acquisition, get_Devices(&devices));
  const auto visit = [&](const auto& channel) { Visit(context, channel); };
  ForEachItem(devices, [&](const CComPtr<IDevice>& device) {
    CComPtr<IAnalogInputs> inputs;
    MODEL_CALL(device, get_AnalogInputs(&inputs));
    ForEachChannel(inputs, ChannelsGetter<IInputChannels>(), visit);
    CComPtr<IDigitalIOs> digitalIOs;
    MODEL_CALL(device, get_DigitalIOs(&digitalIOs));
    ForEachChannel(
        digitalIOs,
        [](const CComPtr<IDigitalIO>& digitalIO) {
          CComPtr<IPorts> ports;
          MODEL_CALL(digitalIO, get_Ports(&ports));
          return ports;
        },
        visit);
    CComPtr<ICounters> counters;
    MODEL_CALL(device, get_Counters(&counters));
    ForEachChannel(counters, ChannelsGetter<ICounterChannels>(), visit);
  });
  return context.number;
}

bool CompareAbsNumber(const SortEntry& a, const SortEntry& b) { return a.number < b.number; }

void CollectAbsNumbers(AbsNumberContext& context) {
  LONG count = 0;
  MODEL_CALL(context.scanList, get_Count(&count));
  std::vector<SortEntry> entries;
  for (LONG i = 1; i <= count; ++i) {
    context.counter = 0;
    context.position = i;
    context.number = -1;
    SortEntry sorted;
    MODEL_CALL(context.scanList, get_Item(i, &sorted.entry));
    sorted.number = ComputeAbsNumber(context);
    entries.push_back(std::move(sorted));
  }
  std::ranges::stable_sort(entries, CompareAbsNumber);
  // The sorted entries go in behind the old ones before those are removed:
  // a scan list that refuses additions (an armed acquisition) is then left
  // as it was instead of empty.
  for (const SortEntry& sorted : entries) MODEL_CALL(sorted.entry, AddToScanList());
  for (LONG i = 1; i <= count; ++i) MODEL_CALL(context.scanList, RemoveByIndex(1));
}

}  // namespace scanlist_util
