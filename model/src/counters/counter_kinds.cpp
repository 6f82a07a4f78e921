/*
 * Makes counters and their channels from one table. Each factory looks for its own key in the
 * rows, the counter type or the channel type, and calls the template function stored in the row
 * found, which builds the class with that row's constants. The object is constructed, queried for
 * its public interface and handed over with a reference; a channel is also given its parent and
 * initialised on the way. When no row matches, both factories report the same text.
 */
#include "counters/counter_kinds.h"

#include <new>

#include "base/create.h"
#include "counters/counter.h"
#include "counters/counter_channel.h"
#include "counters/counter_channels.h"
#include "errors/report.h"

namespace quendo {
namespace {

constexpr std::string_view kInvalidType = "Invalid counter type -- must be Direct16bit, or Direct32bit";

// The collection class is bound as a template argument, so that each instance fits the plain
// function pointer createChannels.
template <class Collection>
HRESULT CreateChannels(IUnknown* counter, std::u16string_view name, ICounterChannels** channels) noexcept {
  return CreateChild<Collection>(counter, channels, name);
}

constexpr CounterKind kDirect16 = {dctDirect16bit,
                                   citDirect16bit,
                                   u"16-bit Direct Counter",
                                   u"16-bit Direct Counter Channels Collection",
                                   u"16 bit Direct Counter Input",
                                   0x201,
                                   false,
                                   CreateChannels<DirectCounter16BitChannels>};
// Being wide, this kind uses two hardware counters: placed at 1, it takes its low half from
// counter 1 and its high half from counter 1 + 2 = 3.
constexpr CounterKind kDirect32 = {dctDirect32bit,
                                   citDirect32bit,
                                   u"32-bit Direct Counter",
                                   u"32-bit Direct Counter Channels Collection",
                                   u"32 bit Direct Counter Input",
                                   0x401,
                                   true,
                                   CreateChannels<DirectCounter32BitChannels>};

using DirectCounter16Bit = Counter<IDirectCounter16Bit, IDirectCounter16BitChannels, CLSID_DirectCounter16Bit>;
using DirectCounter32Bit = Counter<IDirectCounter32Bit, IDirectCounter32BitChannels, CLSID_DirectCounter32Bit>;
using DirectCounter16BitChannel = CounterChannel<IDirectCounter16BitChannel, CLSID_DirectCounter16BitChannel>;
using DirectCounter32BitChannel = CounterChannel<IDirectCounter32BitChannel, CLSID_DirectCounter32BitChannel>;

template <class T, const CounterKind& kind>
HRESULT MakeCounter(ICounter** counter) {
  // The smart pointer owns the object from here on, so an early return releases it.
  CComPtr<T> object(new T(kind));
  RETURN_IF_FAILED(object->FinalConstruct());
  return object->QueryInterface(ICounter::iid, reinterpret_cast<void**>(counter));
}

template <class T, const CounterKind& kind>
HRESULT MakeChannel(IUnknown* counter, ICounterChannel** channel, HRESULT* initResult) {
  CComPtr<T> object(new T(kind));
  RETURN_IF_FAILED(object->FinalConstruct());
  // The parent is set before Init runs. Init's result goes to initResult and does not end the
  // function: a channel whose Init failed is still handed over, so the caller has to look at both
  // results.
  RETURN_IF_FAILED(object->SetParent(counter));
  *initResult = object->Init();
  return object->QueryInterface(ICounterChannel::iid, reinterpret_cast<void**>(channel));
}

// One row per counter class.
struct CounterClass {
  const CounterKind& kind;
  HRESULT (*makeCounter)(ICounter** counter);
  HRESULT (*makeChannel)(IUnknown* counter, ICounterChannel** channel, HRESULT* initResult);
};
const CounterClass kCounterClasses[] = {
    {kDirect16, MakeCounter<DirectCounter16Bit, kDirect16>, MakeChannel<DirectCounter16BitChannel, kDirect16>},
    {kDirect32, MakeCounter<DirectCounter32Bit, kDirect32>, MakeChannel<DirectCounter32BitChannel, kDirect32>},
};

}  // namespace

HRESULT CreateCounterExpansion(DeviceCounterType type, ICounter** counter) noexcept {
  if (!counter) return VYX_E_NULL_POINTER;
  *counter = nullptr;
  for (const CounterClass& row : kCounterClasses) {
    if (row.kind.type != type) continue;
    // The function is noexcept, so a bad_alloc that got past this handler would end the process.
    try {
      return row.makeCounter(counter);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return ReportModelError(VYX_E_INVALID_VALUE, CLSID_Counters, ICounters::iid, kInvalidType);
}

HRESULT CreateCounterChannel(CounterChannelType type, IUnknown* counter, ICounterChannel** channel,
                             HRESULT* initResult) noexcept {
  if (!channel || !initResult) return VYX_E_NULL_POINTER;
  *channel = nullptr;
  *initResult = S_OK;
  for (const CounterClass& row : kCounterClasses) {
    // Channels are matched by channelType, not by the counter's type: citDirect32bit passes over
    // the first row and is made by the second.
    if (row.kind.channelType != type) continue;
    try {
      return row.makeChannel(counter, channel, initResult);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  return ReportModelError(VYX_E_INVALID_VALUE, CLSID_CounterChannel, _IIntCounterChannels::iid, kInvalidType);
}

}  // namespace quendo
