// Everything SaveAcq writes loads back with LoadAcq, and the loaded
// acquisition saves to the same file. The acquisitions are generated from
// the model's own tables and catalogues: every device model alone, every
// model with each expansion type its catalogues offer, every mode of every
// counter channel with each unit it offers, every start and stop as the
// acquisition's, and every data-store mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "acquisition_load_check.h"
#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "com/ccomvariant.h"
#include "devices/catalogue_contents.h"
#include "devices/device_models.h"
#include "devices_fake_hardware.h"
#include "system_on_fake_hardware.h"
#include "module/server.h"
#include "quendo/analog_io.h"
#include "quendo/catalogues.h"
#include "quendo/conditions.h"
#include "quendo/counters_timers.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/modules_tqm.h"
#include "testing/temp_folder.h"

namespace {

using acquisition_test::SavedAcquisitionText;
using acquisition_test::TakeErrorText;

VARIANT Missing() { return com::MissingArgument(); }

// A family of generated acquisitions: `build(acq, outer, inner)` builds
// variant (outer, inner) into a new, empty acquisition, for outer from 0 to
// outerCount - 1 and inner from 1 up to innerLimit, and answers false when
// the model has no such variant (a unit past the catalogue, a condition past
// the collection): the inner count ends there.
struct Family {
  std::string what;
  LONG outerCount;
  LONG innerLimit;
  std::function<bool(IAcq*, LONG outer, LONG inner)> build;
};

// ---- adding one expansion of each catalogue entry ----

// Why the last place tried refused the expansion.
std::string lastRefusal;

// Every place the device offers to type `type`, tried until the catalogue
// adds its item `index` there.
bool AddAnalogInput(IDevice* device, LONG index, LONG type) {
  CComPtr<ISupportedAnalogInputs> catalogue;
  CComPtr<IAvailableBaseChannels> places;
  if (device->get_SupportedAnalogInputs(&catalogue) != S_OK || device->get_AvailableBaseChannels(&places) != S_OK ||
      places->put_AnalogIOType(static_cast<AnalogIOType>(type)) != S_OK)
    return false;
  LONG count = 0;
  places->get_Count(&count);
  for (LONG p = 1; p <= count; ++p) {
    CComPtr<IBaseChannel> place;
    DeviceBaseChannel base{};
    if (places->get_Item(p, &place) != S_OK || place->get_BaseChannel(&base) != S_OK) continue;
    CComPtr<IAvailableModulePositions> modules;
    LONG moduleCount = 0;
    if (place->get_AvailableModulePositions(&modules) == S_OK) modules->get_Count(&moduleCount);
    for (LONG m = 0; m <= moduleCount; ++m) {
      CComVariant position = Missing();
      if (m > 0) {
        CComPtr<IModulePosition> module;
        DeviceModulePosition at{};
        if (modules->get_Item(m, &module) != S_OK || module->get_ModulePosition(&at) != S_OK) continue;
        position = CComVariant(static_cast<LONG>(at));
      }
      CComPtr<IAnalogInput> added;
      if (catalogue->CreateFromIndex(index, base, position, &added) == S_OK) return true;
      lastRefusal = TakeErrorText();
    }
  }
  return false;
}

bool AddAnalogOutput(IDevice* device, LONG index, LONG type) {
  CComPtr<ISupportedAnalogOutputs> catalogue;
  CComPtr<IAvailableBaseChannels> places;
  if (device->get_SupportedAnalogOutputs(&catalogue) != S_OK || device->get_AvailableBaseChannels(&places) != S_OK ||
      places->put_AnalogIOType(static_cast<AnalogIOType>(type)) != S_OK)
    return false;
  LONG count = 0;
  places->get_Count(&count);
  for (LONG p = 1; p <= count; ++p) {
    CComPtr<IBaseChannel> place;
    DeviceBaseChannel base{};
    if (places->get_Item(p, &place) != S_OK || place->get_BaseChannel(&base) != S_OK) continue;
    CComPtr<IAnalogOutput> added;
    if (catalogue->CreateFromIndex(index, base, CComVariant(0), &added) == S_OK) return true;
    lastRefusal = TakeErrorText();
  }
  // Some devices list no free place for an output type: every base channel.
  for (LONG base = dbcVyxChannel0; base <= dbcVyxChannel0 + 63; ++base) {
    CComPtr<IAnalogOutput> added;
    if (catalogue->CreateFromIndex(index, static_cast<DeviceBaseChannel>(base), CComVariant(0), &added) == S_OK)
      return true;
    lastRefusal = TakeErrorText();
  }
  return false;
}

bool AddDigitalIO(IDevice* device, LONG index, LONG type) {
  CComPtr<ISupportedDigitalIOs> catalogue;
  CComPtr<IAvailableBaseAddresses> places;
  if (device->get_SupportedDigitalIOs(&catalogue) != S_OK || device->get_AvailableBaseAddresses(&places) != S_OK ||
      places->put_DigitalIOType(static_cast<DigitalIOType>(type)) != S_OK)
    return false;
  LONG count = 0;
  places->get_Count(&count);
  for (LONG p = 1; p <= count; ++p) {
    CComPtr<IBaseAddress> place;
    DeviceBaseAddress base{};
    if (places->get_Item(p, &place) != S_OK || place->get_BaseAddress(&base) != S_OK) continue;
    CComPtr<IDigitalIO> added;
    if (catalogue->CreateFromIndex(index, base, dmpPosition0, &added) == S_OK) return true;
    TakeErrorText();
  }
  return false;
}

bool AddCounter(IDevice* device, LONG index, LONG type) {
  CComPtr<ISupportedCounters> catalogue;
  CComPtr<IAvailableCounterPositions> places;
  if (device->get_SupportedCounters(&catalogue) != S_OK || device->get_AvailableCounterPositions(&places) != S_OK ||
      places->put_CounterType(static_cast<DeviceCounterType>(type)) != S_OK)
    return false;
  LONG count = 0;
  places->get_Count(&count);
  for (LONG p = 1; p <= count; ++p) {
    CComPtr<ICounterPosition> place;
    DeviceCounterPosition at{};
    if (places->get_Item(p, &place) != S_OK || place->get_CounterPosition(&at) != S_OK) continue;
    CComPtr<ICounter> added;
    if (catalogue->CreateFromIndex(index, at, &added) == S_OK) return true;
    TakeErrorText();
  }
  return false;
}

bool AddTimer(IDevice* device, LONG, LONG type) {
  CComPtr<ITimerOutputs> timers;
  CComPtr<IAvailableTimerPositions> places;
  if (device->get_TimerOutputs(&timers) != S_OK || device->get_AvailableTimerPositions(&places) != S_OK) return false;
  CComPtr<ITimerPosition> place;
  DeviceTimerPosition at{};
  if (places->get_Item(1, &place) != S_OK || place->get_TimerPosition(&at) != S_OK) return false;
  CComPtr<ITimerOutput> added;
  return timers->Add(static_cast<DeviceTimerType>(type), at, &added) == S_OK;
}

struct ExpansionKind {
  CollectionType catalogue;
  const char* name;
  bool (*add)(IDevice*, LONG index, LONG type);
};
constexpr ExpansionKind kExpansionKinds[] = {
    {ctSupportedAnalogInputs, "analog input", &AddAnalogInput},
    {ctSupportedAnalogOutputs, "analog output", &AddAnalogOutput},
    {ctSupportedDigitalIOs, "digital I/O", &AddDigitalIO},
    {ctSupportedCounters, "counter", &AddCounter},
    {ctSupportedTimerOutputs, "timer output", &AddTimer},
};

CComPtr<IDevice> AddDevice(IAcq* acq, DeviceType type) {
  CComPtr<IDevices> devices;
  CComPtr<IDevice> device;
  if (acq->get_Devices(&devices) == S_OK && devices->Add(type, Missing(), &device) != S_OK) device.Release();
  return device;
}

// ---- modes and units ----

// Every scannable of the acquisition, through its scan list.
std::vector<CComPtr<IScannable>> ScannedChannels(IAcq* acq) {
  std::vector<CComPtr<IScannable>> channels;
  CComPtr<IScanList> list = acquisition_test::ScanListOf(acq);
  LONG count = 0;
  list->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IScannable> item;
    if (list->get_Item(i, &item) == S_OK) channels.push_back(item);
  }
  return channels;
}

// Selects unit `index` (from 1) of the channel's catalogue: false when it
// offers fewer.
bool SelectUnit(IScannable* channel, LONG index) {
  CComPtr<ISupportedUnits> units;
  CComPtr<ISupportedUnit> unit;
  LONG count = 0;
  if (channel->get_SupportedUnits(&units) != S_OK || units->get_Count(&count) != S_OK || index > count) return false;
  if (units->get_Item(index, &unit) != S_OK) return false;
  if (unit->SetAsSelectedUnits() != S_OK) TakeErrorText();
  return true;
}

// Puts mode `mode` to a channel that has modes (a Tqm17 counter channel, a
// device counter); false when the channel has no such mode or refuses it.
// A channel without modes has mode 0 only.
bool SelectMode(IScannable* channel, LONG mode) {
  HRESULT put = S_OK;
  if (CComPtr<ITqm17ChannelCounter> counter = CComPtr<IScannable>(channel).As<ITqm17ChannelCounter>()) {
    if (mode > wcmEncoder) return false;
    put = counter->put_ChannelMode(static_cast<Tqm17ChannelMode>(mode));
  } else if (CComPtr<ICounterChannel> device = CComPtr<IScannable>(channel).As<ICounterChannel>()) {
    if (mode > cmPulseRate) return false;
    put = device->put_Mode(static_cast<CounterMode>(mode));
  } else {
    return mode == 0;
  }
  if (put == S_OK) return true;
  TakeErrorText();
  return false;
}

// The device's every channel in the scan list, each at mode `mode` (those
// with modes) and unit `unit` of its catalogue; false when no channel has
// that mode and unit, so the variant adds nothing.
bool SetModeAndUnit(IAcq* acq, IDevice* device, LONG mode, LONG unit) {
  if (device->AddToScanList() != S_OK) TakeErrorText();
  bool any = false;
  for (const CComPtr<IScannable>& channel : ScannedChannels(acq)) {
    if (SelectMode(channel, mode) && SelectUnit(channel, unit)) any = true;
  }
  return any;
}

constexpr LONG kMostModes = wcmEncoder + 1;
constexpr LONG kMostUnits = 8;

// ---- the generated acquisitions ----

// Every device model alone, or every model with each entry of its
// catalogue `only` (ctSupportedDevices: alone).
// Of every device model, or of the one given.
std::vector<Family> DevicesAndExpansions(CollectionType only, std::optional<DeviceType> of = std::nullopt) {
  std::vector<Family> families;
  for (const quendo::DeviceModel& model : quendo::DeviceModels()) {
    const DeviceType type = model.type;
    if (of && type != *of) continue;
    const std::string device = "device type " + std::to_string(type);
    if (only == ctSupportedDevices)
      families.push_back({device + " alone", 1, 1, [type](IAcq* acq, LONG, LONG) { return AddDevice(acq, type) != nullptr; }});
    for (const ExpansionKind& kind : kExpansionKinds) {
      if (kind.catalogue != only) continue;
      const std::vector<quendo::CatalogueEntry> entries = quendo::CatalogueEntries(kind.catalogue, type);
      for (LONG i = 1; i <= static_cast<LONG>(entries.size()); ++i) {
        const LONG entryType = entries[i - 1].type;
        const std::string what = device + " with " + kind.name + " type " + std::to_string(entries[i - 1].type);
        const auto add = kind.add;
        families.push_back({what, 1, 1, [=](IAcq* acq, LONG, LONG) {
                              CComPtr<IDevice> d = AddDevice(acq, type);
                              return d && add(d, i, entryType);
                            }});
        families.push_back({what + ", scanned at (mode, unit)", kMostModes, kMostUnits, [=](IAcq* acq, LONG mode, LONG unit) {
                              CComPtr<IDevice> d = AddDevice(acq, type);
                              return d && add(d, i, entryType) && SetModeAndUnit(acq, d, mode, unit);
                            }});
      }
    }
  }
  return families;
}

// ---- device-level settings put after the channels ----

// The model interface of the device that carries member `put`, tried among
// `Models`; null when the device has none of them.
template <class... Models, class Put>
HRESULT PutThroughModel(IDevice* device, Put&& put, bool* found) {
  HRESULT hr = S_OK;
  *found = false;
  const auto tryOne = [&]<class Model>() {
    if (*found) return;
    if (CComPtr<Model> model = CComPtr<IDevice>(device).As<Model>()) {
      *found = true;
      hr = put(model.Get());
    }
  };
  (tryOne.template operator()<Models>(), ...);
  return hr;
}

// Setting `setting` of the device at its value number `value` (from 1):
// false when the device has no such setting or value. A value the device
// refuses leaves the setting as it was, which must come back as well.
bool PutDeviceSetting(IDevice* device, LONG setting, LONG value) {
  bool found = true;
  HRESULT put = S_OK;
  switch (setting) {
    case 0: {  // DifferentialMode, on the devices that set it at the device level
      if (value > 1) return false;
      CComPtr<_IIntDevice> inner = CComPtr<IDevice>(device).As<_IIntDevice>();
      if (!inner || inner->put_DiffMode(VARIANT_TRUE) != S_OK) {
        TakeErrorText();
        return false;
      }
      return true;
    }
    case 1: {  // every clock source the device offers
      CComPtr<ISupportedClockSources> sources;
      CComPtr<ISupportedClockSource> source;
      LONG count = 0;
      if (device->get_SupportedClockSources(&sources) != S_OK || sources->get_Count(&count) != S_OK || value > count ||
          sources->get_Item(value, &source) != S_OK)
        return false;
      DeviceClockSource clock{};
      if (source->get_ClockSourceType(&clock) != S_OK) return false;
      put = device->put_ClockSource(clock);
      break;
    }
    case 2: {  // the buffer sizes, from the least to the most
      constexpr LONG kSizes[] = {1, 4096, 5000000};
      if (value > static_cast<LONG>(std::size(kSizes))) return false;
      put = device->put_BufferSize(kSizes[value - 1]);
      break;
    }
    case 3:
      if (value > 1) return false;
      put = device->put_AutoSizeBuffers(VARIANT_FALSE);
      break;
    case 4: {
      constexpr LONG kDivisors[] = {2, 65535};
      if (value > static_cast<LONG>(std::size(kDivisors))) return false;
      put = PutThroughModel<ITremolux516, ITremolux512A, ITremolux516A, IPelmora2000, ITqm40, ITqm41>(
          device, [&](auto* model) { return model->put_ExternalClockDivisor(kDivisors[value - 1]); }, &found);
      break;
    }
    case 5:
      if (value > 2) return false;
      put = PutThroughModel<IPelmora100, IPelmora120, IPelmora112>(
          device,
          [&](auto* model) { return model->put_BipolarJumperSetting(value == 1 ? VARIANT_TRUE : VARIANT_FALSE); },
          &found);
      break;
    default:
      return false;
  }
  if (put != S_OK) TakeErrorText();
  return found;
}
constexpr LONG kDeviceSettings = 6;
constexpr LONG kMostSettingValues = 4;

// Every device model with a direct input (where it takes one) and its
// channels in the scan list, then each device-level setting put at each of
// its values: the setting reaches what is already built, and must come
// back with it.
std::vector<Family> DeviceSettingsAfterChannels() {
  std::vector<Family> families;
  for (const quendo::DeviceModel& model : quendo::DeviceModels()) {
    const DeviceType type = model.type;
    families.push_back({"device type " + std::to_string(type) + ", (setting, value) put after its channels",
                        kDeviceSettings, kMostSettingValues, [type](IAcq* acq, LONG setting, LONG value) {
                          CComPtr<IDevice> device = AddDevice(acq, type);
                          if (!device) return false;
                          CComPtr<IAnalogInputs> inputs;
                          CComPtr<IAnalogInput> input;
                          if (device->get_AnalogInputs(&inputs) != S_OK ||
                              inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &input) != S_OK)
                            TakeErrorText();
                          if (device->AddToScanList() != S_OK) TakeErrorText();
                          return PutDeviceSetting(device, setting, value);
                        }});
  }
  return families;
}

// A device with an input card, a digital card and a counter in the scan
// list, so that every condition kind has a channel to watch.
CComPtr<IDevice> ConditionRig(IAcq* acq) {
  CComPtr<IDevice> device = AddDevice(acq, dtOstrane2000);
  if (!device) return device;
  CComPtr<IAnalogInputs> inputs;
  CComPtr<IAnalogInput> card;
  CComPtr<IDigitalIOs> cards;
  CComPtr<IDigitalIO> digital;
  if (device->get_AnalogInputs(&inputs) != S_OK || inputs->Add(aitPxm8, dbcVyxChannel2, CComVariant(0), &card) != S_OK ||
      device->get_DigitalIOs(&cards) != S_OK ||
      cards->Add(diotDirectP2, dbaP2Address0, CComVariant(0), &digital) != S_OK || device->AddToScanList() != S_OK)
    device.Release();
  return device;
}

// Every start and stop the acquisition and the scanned channels hold, each
// selected as the acquisition's: outer 0 is the acquisition's own, outer n
// the scan list's item n; inner is the item of the collection.
template <class Collection, class Item>
bool SelectCondition(IAcq* acq, LONG owner, LONG index, HRESULT (IAcq::*ofAcq)(Collection**),
                     HRESULT (IScannable::*ofChannel)(Collection**), HRESULT (Item::*use)()) {
  CComPtr<Collection> collection;
  const std::vector<CComPtr<IScannable>> channels = ScannedChannels(acq);
  const HRESULT got = owner == 0 ? (acq->*ofAcq)(&collection)
                      : owner <= static_cast<LONG>(channels.size()) ? (channels[owner - 1].Get()->*ofChannel)(&collection)
                                                                     : E_FAIL;
  CComPtr<Item> item;
  if (got != S_OK || collection->get_Item(index, &item) != S_OK) {
    TakeErrorText();
    return false;
  }
  if ((item.Get()->*use)() != S_OK) TakeErrorText();
  return true;
}

constexpr LONG kMostOwners = 16;
constexpr LONG kMostConditions = 64;

std::vector<Family> ConditionsAndDataStoreModes() {
  return {
      {"start (owner, item)", kMostOwners, kMostConditions,
       [](IAcq* acq, LONG owner, LONG item) {
         return ConditionRig(acq) && SelectCondition<IStarts, IStart>(acq, owner, item, &IAcq::get_Starts,
                                                                      &IScannable::get_Starts, &IStart::UseAsAcqStart);
       }},
      {"stop (owner, item)", kMostOwners, kMostConditions,
       [](IAcq* acq, LONG owner, LONG item) {
         return ConditionRig(acq) && SelectCondition<IStops, IStop>(acq, owner, item, &IAcq::get_Stops,
                                                                    &IScannable::get_Stops, &IStop::UseAsAcqStop);
       }},
      {"data-store (mode, to file)", dbmDriver + 1, 2,
       [](IAcq* acq, LONG mode, LONG toFile) {
         CComPtr<IDataStore> store;
         return ConditionRig(acq) && acq->get_DataStore(&store) == S_OK &&
                store->put_BufferMode(static_cast<DataBufferMode>(mode)) == S_OK &&
                store->put_WriteDataToFile(toFile == 2 ? VARIANT_TRUE : VARIANT_FALSE) == S_OK;
       }},
  };
}

class AcqRoundTripTest : public devices_test::SystemOnFakeHardware {
 protected:
  LONG Count() {
    LONG count = 0;
    system_->get_Count(&count);
    return count;
  }
  CComBSTR File(const char* name) const { return CComBSTR::FromUtf8((folder_.path() / name).string()); }

  // Builds variant (outer, inner) of `family`, saves it, loads it and saves
  // it again: empty when both files are the same, else what went wrong.
  // Leaves no acquisition. `built` tells whether the model has the variant.
  std::string RoundTrip(const Family& family, LONG outer, LONG inner, bool* built) {
    CComPtr<IAcq> acq;
    *built = false;
    if (system_->Add(&acq) != S_OK) return "no acquisition: " + TakeErrorText();
    std::string broken;
    *built = family.build(acq, outer, inner);
    TakeErrorText();
    if (*built) broken = SaveLoadSave();
    while (Count() > 0) system_->RemoveByIndex(Count());
    return broken;
  }

  std::string SaveLoadSave() {
    if (system_->SaveAcq(1, File("first.xml")) != S_OK) return "does not save: " + TakeErrorText();
    CComPtr<IAcq> loaded;
    if (system_->LoadAcq(File("first.xml"), &loaded) != S_OK) return "is refused: " + TakeErrorText();
    if (system_->SaveAcq(2, File("second.xml")) != S_OK) return "loaded, does not save: " + TakeErrorText();
    const std::string first = SavedAcquisitionText(folder_.path() / "first.xml");
    const std::string second = SavedAcquisitionText(folder_.path() / "second.xml");
    if (first != second) return "saves another file:\n" + first + "\n---\n" + second;
    return {};
  }

  // Every variant of every family round-trips, and every catalogue entry
  // builds: an entry no place of its device takes the catalogue must not offer.
  void Check(const std::vector<Family>& families) {
    std::size_t built = 0;
    std::size_t broken = 0;
    for (const Family& family : families) {
      const std::size_t builtBefore = built;
      for (LONG outer = 0; outer < family.outerCount; ++outer) {
        for (LONG inner = 1; inner <= family.innerLimit; ++inner) {
          bool made = false;
          const std::string failure = RoundTrip(family, outer, inner, &made);
          if (!made) break;
          ++built;
          if (!failure.empty()) ++broken;
          EXPECT_EQ(failure, "") << family.what << " (" << outer << ", " << inner << ")";
        }
      }
      if (family.outerCount == 1) {
        EXPECT_NE(built, builtBefore) << "not built: " << family.what << ": " << lastRefusal;
      }
    }
    EXPECT_GT(built, 0u);
    std::printf("round trip: %zu of %zu generated files come back\n", built - broken, built);
  }

  test_support::TempFolder folder_{"acq-round-trip"};
};

TEST_F(AcqRoundTripTest, EveryDeviceModelAloneComesBack) { Check(DevicesAndExpansions(ctSupportedDevices)); }
// The analog inputs are the most files by far: one test a device model, so
// that each stays short under the sanitizers too.
class AnalogInputRoundTrip : public AcqRoundTripTest, public testing::WithParamInterface<DeviceType> {};

std::vector<DeviceType> DeviceModelsWithAnalogInputs() {
  std::vector<DeviceType> types;
  for (const quendo::DeviceModel& model : quendo::DeviceModels()) {
    if (!quendo::CatalogueEntries(ctSupportedAnalogInputs, model.type).empty()) types.push_back(model.type);
  }
  return types;
}

TEST_P(AnalogInputRoundTrip, EveryAnalogInputTypeOfTheDeviceComesBack) {
  Check(DevicesAndExpansions(ctSupportedAnalogInputs, GetParam()));
}
INSTANTIATE_TEST_SUITE_P(DeviceModels, AnalogInputRoundTrip, testing::ValuesIn(DeviceModelsWithAnalogInputs()),
                         [](const testing::TestParamInfo<DeviceType>& info) {
                           return "Type" + std::to_string(static_cast<long>(info.param));
                         });
TEST_F(AcqRoundTripTest, EveryAnalogOutputTypeComesBack) { Check(DevicesAndExpansions(ctSupportedAnalogOutputs)); }
TEST_F(AcqRoundTripTest, EveryDigitalIOTypeComesBack) { Check(DevicesAndExpansions(ctSupportedDigitalIOs)); }
TEST_F(AcqRoundTripTest, EveryCounterTypeComesBack) { Check(DevicesAndExpansions(ctSupportedCounters)); }
TEST_F(AcqRoundTripTest, EveryTimerTypeComesBack) { Check(DevicesAndExpansions(ctSupportedTimerOutputs)); }

TEST_F(AcqRoundTripTest, EveryDeviceSettingPutAfterTheChannelsComesBack) { Check(DeviceSettingsAfterChannels()); }

TEST_F(AcqRoundTripTest, EveryConditionAndDataStoreModeComesBack) {
  const std::vector<Family> families = ConditionsAndDataStoreModes();
  CComPtr<IAcq> acq;
  ASSERT_EQ(system_->Add(&acq), S_OK);
  ASSERT_TRUE(ConditionRig(acq)) << TakeErrorText();
  ASSERT_EQ(system_->RemoveByIndex(1), S_OK);
  Check(families);
}

}  // namespace
