/*
 * Translates between a device's typed collections and the flat SourcePlace record.
 * ExpansionSourcesOf reduces each item to plain numbers; AddSignalSource picks the collection by
 * the record's kind and casts the numbers back to the types its Add expects. The two must agree on
 * the kind numbers and on what each field holds, because the Tremolux configuration saves with one
 * and restores with the other. Neither catches anything, so the first failure ends the call.
 */
#include "dialogs/signal_sources.h"

#include "com/ccomvariant.h"
#include "model/model_get.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"

namespace lumetra {
namespace {

// Brings each property, whatever its own type, to the long that SourcePlace stores; Value must be
// the type the getter delivers.
template <class Value, class I, class Method>
long Read(const CComPtr<I>& item, Method method) {
  return static_cast<long>(Get<Value>(item, method));
}

// Appends in the model's order, counting from 1. If an item throws, the caller's half-filled
// vector is discarded with it, so ExpansionSourcesOf returns a complete list or none.
template <class Coll, class ReadPlace>
void Collect(const CComPtr<Coll>& collection, ReadPlace readPlace, std::vector<SourcePlace>& places) {
  for (long i = 1, n = CountOf(collection); i <= n; ++i) places.push_back(readPlace(ItemOf(collection, i)));
}

}  // namespace

void AddSignalSource(const CComPtr<IDevice>& device, const SourcePlace& place) {
  // Used by kinds 0 to 2 only; counters and timer outputs are added without a secondary location.
  const CComVariant position(static_cast<LONG>(place.secondary));
  switch (place.kind) {
    case 0: {
      // Add hands back the new source through its last argument. Nothing here needs it, and the
      // smart pointer releases that reference at the end of the block.
      CComPtr<IAnalogInput> added;
      Call(Get<CComPtr<IAnalogInputs>>(device, &IDevice::get_AnalogInputs), &IAnalogInputs::Add,
           static_cast<AnalogInputType>(place.type), static_cast<DeviceBaseChannel>(place.primary), position, &added);
      break;
    }
    case 1: {
      CComPtr<IAnalogOutput> added;
      Call(Get<CComPtr<IAnalogOutputs>>(device, &IDevice::get_AnalogOutputs), &IAnalogOutputs::Add,
           static_cast<AnalogOutputType>(place.type), static_cast<DeviceBaseChannel>(place.primary), position, &added);
      break;
    }
    case 2: {
      CComPtr<IDigitalIO> added;
      Call(Get<CComPtr<IDigitalIOs>>(device, &IDevice::get_DigitalIOs), &IDigitalIOs::Add,
           static_cast<DigitalIOType>(place.type), static_cast<DeviceBaseAddress>(place.primary), position, &added);
      break;
    }
    case 3: {
      CComPtr<ICounter> added;
      Call(Get<CComPtr<ICounters>>(device, &IDevice::get_Counters), &ICounters::Add,
           static_cast<DeviceCounterType>(place.type), static_cast<DeviceCounterPosition>(place.primary), &added);
      break;
    }
    case 4: {
      CComPtr<ITimerOutput> added;
      Call(Get<CComPtr<ITimerOutputs>>(device, &IDevice::get_TimerOutputs), &ITimerOutputs::Add,
           static_cast<DeviceTimerType>(place.type), static_cast<DeviceTimerPosition>(place.primary), &added);
      break;
    }
    // A kind outside 0 to 4 adds nothing and does not throw.
    default:
      break;
  }
}

std::vector<SourcePlace> ExpansionSourcesOf(const CComPtr<IDevice>& device) {
  std::vector<SourcePlace> places;
  Collect(Get<CComPtr<IAnalogInputs>>(device, &IDevice::get_AnalogInputs), [](const auto& input) {
    return SourcePlace{0, Read<AnalogInputType>(input, &IAnalogInputVirtual::get_AnalogInputType),
                       Read<DeviceBaseChannel>(input, &IAnalogInputVirtual::get_BaseChannel),
                       Read<DeviceModulePosition>(input, &IAnalogInputVirtual::get_ModulePosition)};
  }, places);
  Collect(Get<CComPtr<IAnalogOutputs>>(device, &IDevice::get_AnalogOutputs), [](const auto& output) {
    return SourcePlace{1, Read<AnalogOutputType>(output, &IAnalogOutputVirtual::get_AnalogOutputType),
                       Read<DeviceBaseChannel>(output, &IAnalogOutputVirtual::get_BaseChannel),
                       Read<DeviceModulePosition>(output, &IAnalogOutputVirtual::get_ModulePosition)};
  }, places);
  Collect(Get<CComPtr<IDigitalIOs>>(device, &IDevice::get_DigitalIOs), [](const auto& card) {
    return SourcePlace{2, Read<DigitalIOType>(card, &IDigitalIOVirtual::get_DigitalIOType),
                       Read<DeviceBaseAddress>(card, &IDigitalIOVirtual::get_BaseAddress),
                       Read<DeviceModulePosition>(card, &IDigitalIOVirtual::get_ModulePosition)};
  }, places);
  Collect(Get<CComPtr<ICounters>>(device, &IDevice::get_Counters), [](const auto& counter) {
    // Counters have no module position, so a counter at position 2 becomes {3, type, 2, 0}, and
    // AddSignalSource ignores the 0.
    return SourcePlace{3, Read<DeviceCounterType>(counter, &ICounter::get_CounterType),
                       Read<DeviceCounterPosition>(counter, &ICounter::get_CounterPosition), 0};
  }, places);
  return places;
}

}  // namespace lumetra
