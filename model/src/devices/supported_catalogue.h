// The supported catalogues: read-only collections of small descriptor items
// (the device models an acquisition can add; the expansion, counter, timer
// and clock-source types a device can carry). One item class and one
// catalogue class serve all seven; each answers the members its interfaces
// name and the others stay unused.
#pragma once

#include <string>
#include <string_view>

#include "base/collection.h"
#include "base/create.h"
#include "base/deliver.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "devices/catalogue_contents.h"
#include "devices/device_text.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/devices.h"

namespace quendo {

// Builds catalogues of supported types and turns a catalogue entry into a live object. A
// catalogue's Init walks the CatalogueEntries for its kind and device type, and AddType makes one
// item from each. Clients then look an item up by type, or give CreateFromIndex a 1-based index.
// Forward resolves that index to the item's type, fetches the live collection from the catalogue's
// parent and calls its Add there. CatalogueTraits supplies what differs per interface, so the
// parent has to be the right owner: an acquisition for the devices catalogue, a device for the
// others that create.
template <class Public, class... Internal>
class SupportedItem final : public VyxBase<Public, Internal...> {
 public:
  // The class id is kept by reference and must outlive the item, while the name is copied, so the
  // view need only last for this call.
  SupportedItem(const CLSID& classId, std::u16string_view initialName, LONG type)
      : classId_(classId), initialName_(initialName), type_(type) {}

  const CLSID& ClassId() const noexcept override { return classId_; }
  HRESULT Init() override { return this->SetName(initialName_); }

  // Set by the catalogue as it fills itself.
  void SetAttributes(LONG moduleLimit, LONG channelCount) noexcept {
    // These replace the defaults of 1 module and 0 channels.
    moduleLimit_ = moduleLimit;
    channelCount_ = channelCount;
  }

  // The getters of the seven item interfaces.
  HRESULT get_DeviceType(DeviceType* v) { return Answer(v, static_cast<DeviceType>(type_)); }
  // The getters carry no override keyword because one body serves instantiations whose interfaces
  // do not declare it, and there the keyword would not compile. The cast matters too: Answer
  // deduces one T from both arguments, so the value must have exactly the enum type that the
  // pointer has.
  HRESULT get_AnalogInputType(AnalogInputType* v) { return Answer(v, static_cast<AnalogInputType>(type_)); }
  HRESULT get_AnalogOutputType(AnalogOutputType* v) { return Answer(v, static_cast<AnalogOutputType>(type_)); }
  HRESULT get_DigitalIOType(DigitalIOType* v) { return Answer(v, static_cast<DigitalIOType>(type_)); }
  HRESULT get_CounterType(DeviceCounterType* v) { return Answer(v, static_cast<DeviceCounterType>(type_)); }
  HRESULT get_TimerType(DeviceTimerType* v) { return Answer(v, static_cast<DeviceTimerType>(type_)); }
  HRESULT get_ClockSourceType(DeviceClockSource* v) { return Answer(v, static_cast<DeviceClockSource>(type_)); }
  HRESULT get_ModuleLimit(LONG* v) { return Answer(v, moduleLimit_); }
  HRESULT get_ChannelCount(LONG* v) { return Answer(v, channelCount_); }
  // Ports and channels share one field, so SetAttributes' channelCount is the port count when the
  // item is a digital card.
  HRESULT get_PortCount(LONG* v) { return Answer(v, channelCount_); }
  // The index is the Id held by the base, not a field of this class, so it follows whatever
  // numbering the collection gives the item.
  HRESULT get_Index(LONG* v) { return Answer(v, this->Id()); }

  // The setters of the internal item interfaces.
  HRESULT put_DeviceType(DeviceType v) { return Store(v); }
  HRESULT put_AnalogOutputType(AnalogOutputType v) { return Store(v); }
  HRESULT put_CounterType(DeviceCounterType v) { return Store(v); }
  // Writes the same field as SetAttributes, so the later of the two calls wins.
  HRESULT put_ModuleLimit(LONG v) {
    moduleLimit_ = v;
    return S_OK;
  }
  HRESULT put_ChannelCount(LONG v) {
    channelCount_ = v;
    return S_OK;
  }
  // Stores the source and names the item after it.
  HRESULT put_ClockSourceType(DeviceClockSource v) {
    // The type is stored before the name is set, so the result is SetName's alone and a naming
    // failure still leaves the new source in place.
    type_ = v;
    switch (v) {
      case dcsInternal:
        return this->SetName(u"Internal");
      case dcsExternal:
        return this->SetName(u"External");
      case dcsMaster:
        return this->SetName(u"Master");
      // A value outside the three known sources is not refused: it stays in type_ and only the
      // name shows that it is unknown.
      default:
        return this->SetName(u"Undefined clock source");
    }
  }

  LONG Type() const noexcept { return type_; }

 private:
  template <class T>
  static HRESULT Answer(T* out, T value) {
    return Deliver(out, value);
  }
  // Taking LONG lets each of the enum setters pass its own type through the implicit conversion.
  HRESULT Store(LONG v) {
    type_ = v;
    return S_OK;
  }

  const CLSID& classId_;
  std::u16string initialName_;
  // Held as LONG so that one class can serve seven different enums; each getter casts it back to
  // its own.
  LONG type_;
  LONG moduleLimit_ = 1;
  LONG channelCount_ = 0;
};

using SupportedDevice = SupportedItem<ISupportedDevice, _IIntSupportedDevice>;
using SupportedAnalogInput = SupportedItem<ISupportedAnalogInput>;
using SupportedAnalogOutput = SupportedItem<ISupportedAnalogOutput, _IIntSupportedAnalogOutput>;
using SupportedDigitalIO = SupportedItem<ISupportedDigitalIO>;
using SupportedCounter = SupportedItem<ISupportedCounter, _IIntSupportedCounter>;
using SupportedTimerOutput = SupportedItem<ISupportedTimerOutput>;
using SupportedClockSource = SupportedItem<ISupportedClockSource, _IIntSupportedClockSource>;

// What distinguishes one catalogue from another.
template <class I>
struct CatalogueTraits;

// Each use specialises CatalogueTraits for one interface. The primary template is only declared,
// so a catalogue without a row here fails to compile. The text is a format string whose %u
// receives the current item count, and the two ids are bound as references, so they must name
// objects with static storage. The macro leaves off the last semicolon, which the use supplies.
#define QUENDO_CATALOGUE_TRAITS(I, ItemClass, kind, name, text, catalogueId, itemId, initialName) \
  template <>                                                                                     \
  struct CatalogueTraits<I> {                                                                     \
    using Item = ItemClass;                                                                       \
    static constexpr CollectionType kKind = kind;                                                 \
    static constexpr std::u16string_view kName = name;                                            \
    static constexpr const char* kIndexText = text;                                               \
    static constexpr const CLSID& kClassId = catalogueId;                                         \
    static constexpr const CLSID& kItemClassId = itemId;                                          \
    static constexpr std::u16string_view kItemName = initialName;                                 \
  }

QUENDO_CATALOGUE_TRAITS(ISupportedDevices, SupportedDevice, ctSupportedDevices, u"Supprted Devices collection",
                        "SupportedDevices index must be between 1 and current size (%u)", CLSID_SupportedDevices,
                        CLSID_SupportedDevice, u"Supported Device");
QUENDO_CATALOGUE_TRAITS(ISupportedAnalogInputs, SupportedAnalogInput, ctSupportedAnalogInputs, u"",
                        "SupportedAnalogInputs index must be between 1 and current size (%u)",
                        CLSID_SupportedAnalogInputs, CLSID_SupportedAnalogInput, u"Supported AI");
QUENDO_CATALOGUE_TRAITS(ISupportedAnalogOutputs, SupportedAnalogOutput, ctSupportedAnalogOutputs, u"",
                        "SupportedAnalogOutputs index must be between 1 and current size (%u)",
                        CLSID_SupportedAnalogOutputs, CLSID_SupportedAnalogOutput, u"Supported AO");
QUENDO_CATALOGUE_TRAITS(ISupportedDigitalIOs, SupportedDigitalIO, ctSupportedDigitalIOs, u"Supported DigitalIOs",
                        "SupportedDigitalIOs index must be between 1 and current size (%u)",
                        CLSID_SupportedDigitalIOs, CLSID_SupportedDigitalIO, u"Supported DigitalIO");
QUENDO_CATALOGUE_TRAITS(ISupportedCounters, SupportedCounter, ctSupportedCounters, u"Supported Counters",
                        "SupportedCounters index must be between 1 and current size (%u)", CLSID_SupportedCounters,
                        CLSID_SupportedCounter, u"Supported Counter");
QUENDO_CATALOGUE_TRAITS(ISupportedTimerOutputs, SupportedTimerOutput, ctSupportedTimerOutputs,
                        u"Supported Timer Outputs",
                        "SupportedTimerOutputs index must be between 1 and current size (%u)",
                        CLSID_SupportedTimerOutputs, CLSID_SupportedTimerOutput, u"Supported TimerOutput");
// Clock sources are only listed: no get_ItemByType or CreateFromIndex overload is written for
// them, and TypeOf has none for their items.
QUENDO_CATALOGUE_TRAITS(ISupportedClockSources, SupportedClockSource, ctSupportedClockSources,
                        u"Supported ClockSources collection", "", CLSID_SupportedClockSources,
                        CLSID_SupportedClockSource, u"Supported Clock Source");
#undef QUENDO_CATALOGUE_TRAITS

// Holds the lookup and creation overloads of all the catalogues together. Members of a class
// template are compiled only when needed, so an instantiation may carry overloads that do not fit
// its interface as long as nothing uses them. Calls to base members need "this->" because the base
// depends on I.
template <class I>
class SupportedCatalogue final : public Collection<I> {
  using Traits = CatalogueTraits<I>;
  using Item = typename Traits::Item;

 public:
  // `deviceType`: the owning device's model (unused by the devices catalogue).
  explicit SupportedCatalogue(LONG deviceType) : deviceType_(deviceType) {}

  const CLSID& ClassId() const noexcept override { return Traits::kClassId; }

  // Kind, name, then one item per entry; the first failure ends it.
  HRESULT Init() override {
    return com::Guarded(Traits::kClassId, I::iid, [&]() -> HRESULT {
      this->SetCollectionType(Traits::kKind);
      // A catalogue whose kName is empty skips this and keeps the name it already has.
      if (!Traits::kName.empty()) RETURN_IF_FAILED(this->SetName(Traits::kName));
      // The entries depend on the catalogue kind and the owning device's model, so deviceType_ has
      // to be right before Init runs.
      for (const CatalogueEntry& entry : CatalogueEntries(Traits::kKind, deviceType_)) {
        // Items appended before a failing entry are not taken out again here; the caller sees the
        // error and a partly filled catalogue.
        RETURN_IF_FAILED(AddType(entry));
      }
      // Only the device catalogue numbers its items.
      if constexpr (Traits::kKind == ctSupportedDevices) RETURN_IF_FAILED(this->RenumberItems());
      return S_OK;
    });
  }

  // ItemByType of each catalogue interface.
  HRESULT get_ItemByType(DeviceType t, ISupportedDevice** item) { return FindByType(t, item); }
  // The enum converts to LONG and the item pointer fixes the interface to search for, so the
  // overloads share one FindByType.
  HRESULT get_ItemByType(AnalogInputType t, ISupportedAnalogInput** item) { return FindByType(t, item); }
  HRESULT get_ItemByType(AnalogOutputType t, ISupportedAnalogOutput** item) { return FindByType(t, item); }
  HRESULT get_ItemByType(DigitalIOType t, ISupportedDigitalIO** item) { return FindByType(t, item); }
  HRESULT get_ItemByType(DeviceCounterType t, ISupportedCounter** item) { return FindByType(t, item); }
  HRESULT get_ItemByType(DeviceTimerType t, ISupportedTimerOutput** item) { return FindByType(t, item); }

  // CreateFromIndex of each catalogue: the live collection's Add with the
  // item's type.
  HRESULT CreateFromIndex(LONG index, VARIANT computerName, IDevice** device) {
    // The pointer is checked before it is cleared, and cleared before anything can fail, so a
    // caller never reads a stale pointer after an error.
    if (!device) return VYX_E_NULL_POINTER;
    *device = nullptr;
    // The devices catalogue hangs off the acquisition, so its owner is IAcq; the other overloads
    // ask for IDevice.
    return Forward<IAcq, IDevices>(index, &IAcq::get_Devices, [&](IDevices* devices, LONG type) {
      return devices->Add(static_cast<DeviceType>(type), computerName, device);
    });
  }
  HRESULT CreateFromIndex(LONG index, DeviceBaseChannel channel, VARIANT position, IAnalogInput** input) {
    if (!input) return ReportModelError(VYX_E_NULL_POINTER, Traits::kClassId, I::iid);
    *input = nullptr;
    // The lambda captures by reference, which holds because Forward calls it before returning.
    return Forward<IDevice, IAnalogInputs>(index, &IDevice::get_AnalogInputs, [&](IAnalogInputs* inputs, LONG type) {
      return inputs->Add(static_cast<AnalogInputType>(type), channel, position, input);
    });
  }
  HRESULT CreateFromIndex(LONG index, DeviceBaseChannel channel, VARIANT position, IAnalogOutput** output) {
    if (!output) return ReportModelError(VYX_E_NULL_POINTER, Traits::kClassId, I::iid);
    *output = nullptr;
    return Forward<IDevice, IAnalogOutputs>(index, &IDevice::get_AnalogOutputs,
                                            [&](IAnalogOutputs* outputs, LONG type) {
                                              return outputs->Add(static_cast<AnalogOutputType>(type), channel,
                                                                  position, output);
                                            });
  }
  HRESULT CreateFromIndex(LONG index, DeviceBaseAddress address, DeviceModulePosition position, IDigitalIO** card) {
    if (!card) return ReportModelError(VYX_E_NULL_POINTER, Traits::kClassId, I::iid);
    *card = nullptr;
    return Forward<IDevice, IDigitalIOs>(index, &IDevice::get_DigitalIOs, [&](IDigitalIOs* cards, LONG type) {
      // This Add takes its position as a VARIANT, so the enum is wrapped as a LONG; the wrapper
      // lives until Add has returned.
      const CComVariant where(static_cast<LONG>(position));
      return cards->Add(static_cast<DigitalIOType>(type), address, where, card);
    });
  }
  HRESULT CreateFromIndex(LONG index, DeviceCounterPosition position, ICounter** counter) {
    if (!counter) return VYX_E_NULL_POINTER;
    *counter = nullptr;
    return Forward<IDevice, ICounters>(index, &IDevice::get_Counters, [&](ICounters* counters, LONG type) {
      return counters->Add(static_cast<DeviceCounterType>(type), position, counter);
    });
  }
  // Not offered to clients: the timer catalogue's own.
  HRESULT CreateFromIndex(LONG index, DeviceTimerPosition position, ITimerOutput** output) {
    if (!output) return VYX_E_NULL_POINTER;
    *output = nullptr;
    return Forward<IDevice, ITimerOutputs>(index, &IDevice::get_TimerOutputs, [&](ITimerOutputs* timers, LONG type) {
      return timers->Add(static_cast<DeviceTimerType>(type), position, output);
    });
  }

 private:
  // Creates one item, parented like the catalogue, and appends it; nothing
  // is appended on failure.
  HRESULT AddType(const CatalogueEntry& entry) {
    const CComPtr<IUnknown> parent = this->GetParent();
    CComPtr<Item> item;
    // The item starts with the catalogue's generic name, which the steps below may replace.
    RETURN_IF_FAILED(CreateChild<Item>(parent, &item, Traits::kItemClassId, Traits::kItemName, entry.type));
    item->SetAttributes(entry.moduleLimit, entry.channelCount);
    // A clock source is named from its type by put_ClockSourceType, which stores the same type
    // again; entry.name is not used for it.
    if constexpr (Traits::kKind == ctSupportedClockSources) {
      RETURN_IF_FAILED(item->put_ClockSourceType(static_cast<DeviceClockSource>(entry.type)));
    } else if (!entry.name.empty()) {
      // Only an entry with its own name replaces the generic one, converted because the table
      // holds UTF-8 and names are UTF-16.
      RETURN_IF_FAILED(item->SetName(com::Utf8ToUtf16(entry.name)));
    }
    // Appending comes last, so an item that failed a step above is simply released with the local
    // pointer.
    return this->AppendItem(item->GetUnknown());
  }

  // Scans in collection order and returns the first match, so of two items with the same type only
  // the earlier can be found. No match is S_FALSE with a null item, which is a success code:
  // callers must test the pointer or compare with S_OK.
  template <class Out>
  HRESULT FindByType(LONG type, Out** out) {
    if (!out) return VYX_E_NULL_POINTER;
    *out = nullptr;
    for (const CComPtr<IDispatch>& entry : this->Items()) {
      CComPtr<Out> typed = entry.template As<Out>();
      LONG found = 0;
      // Only S_OK counts as an answer; an item that lacks the interface or returns another code is
      // passed over and the scan goes on.
      if (typed && TypeOf(typed.Get(), &found) == S_OK && found == type) {
        *out = typed.Detach();
        return S_OK;
      }
    }
    return S_FALSE;
  }

  // One overload per item interface lets FindByType and Forward read a type without knowing which
  // getter to call. The casts write the enum straight into a LONG, so each enum must have the size
  // of a LONG.
  static HRESULT TypeOf(ISupportedDevice* i, LONG* t) { return i->get_DeviceType(reinterpret_cast<DeviceType*>(t)); }
  static HRESULT TypeOf(ISupportedAnalogInput* i, LONG* t) {
    return i->get_AnalogInputType(reinterpret_cast<AnalogInputType*>(t));
  }
  static HRESULT TypeOf(ISupportedAnalogOutput* i, LONG* t) {
    return i->get_AnalogOutputType(reinterpret_cast<AnalogOutputType*>(t));
  }
  static HRESULT TypeOf(ISupportedDigitalIO* i, LONG* t) {
    return i->get_DigitalIOType(reinterpret_cast<DigitalIOType*>(t));
  }
  static HRESULT TypeOf(ISupportedCounter* i, LONG* t) {
    return i->get_CounterType(reinterpret_cast<DeviceCounterType*>(t));
  }
  static HRESULT TypeOf(ISupportedTimerOutput* i, LONG* t) {
    return i->get_TimerType(reinterpret_cast<DeviceTimerType*>(t));
  }

  // Index check, then `add` on the owner's live collection with the item's type.
  template <class Owner, class Live, class Add>
  HRESULT Forward(LONG index, HRESULT (Owner::*getLive)(Live**), Add&& add) {
    return com::Guarded(Traits::kClassId, I::iid, [&]() -> HRESULT {
      const LONG count = this->Count();
      // Indexes count from 1: with 3 items, 0 and 4 are refused and the message gives 3 as the
      // size. An empty catalogue refuses every index.
      if (index < 1 || index > count) {
        return ReportFormattedError(VYX_E_INDEX_OUT_OF_RANGE, Traits::kClassId, I::iid, Traits::kIndexText,
                                    static_cast<unsigned>(count));
      }
      LONG type = 0;
      CComPtr<typename I::ItemType> item = this->template ItemAs<typename I::ItemType>(index);
      if (!item) return ReportModelError(VYX_E_NULL_POINTER, Traits::kClassId, I::iid);
      // The type is read from the item itself, so a type changed through its setter is the one
      // that gets created.
      RETURN_IF_FAILED(TypeOf(item.Get(), &type));
      CComPtr<Owner> owner;
      // The owner is looked up at each call instead of being stored, so the catalogue keeps no
      // pointer of its own to it here.
      RETURN_IF_FAILED(this->GetParentAs(&owner));
      CComPtr<Live> live;
      RETURN_IF_FAILED((owner.Get()->*getLive)(&live));
      // The result of Add is returned unchanged, and the local pointers keep the owner and the
      // collection referenced until it is back.
      return add(live.Get(), type);
    });
  }

  // Read only by Init, to choose the entries.
  LONG deviceType_;
};

using SupportedDevices = SupportedCatalogue<ISupportedDevices>;
using SupportedAnalogInputs = SupportedCatalogue<ISupportedAnalogInputs>;
using SupportedAnalogOutputs = SupportedCatalogue<ISupportedAnalogOutputs>;
using SupportedDigitalIOs = SupportedCatalogue<ISupportedDigitalIOs>;
using SupportedCounters = SupportedCatalogue<ISupportedCounters>;
using SupportedTimerOutputs = SupportedCatalogue<ISupportedTimerOutputs>;
using SupportedClockSources = SupportedCatalogue<ISupportedClockSources>;

}  // namespace quendo
