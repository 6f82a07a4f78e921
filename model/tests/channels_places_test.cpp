// The free-place catalogues of a device: what each device model offers,
// what its expansions, counters and timer outputs take, and the filters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/available_places.h"
#include "channels/place_items.h"
#include "channels_fakes.h"

namespace channels_test {
namespace {

// "Name[positions]" per item, e.g. "VyxChannel3[0,1]", or the name alone
// for catalogues without module positions.
template <class Catalogue, class Item>
std::vector<std::string> Describe(Catalogue* catalogue) {
  // Reads the catalogue only through its public interface, so the expected strings also check the
  // count, the order, the names and the positions offered.
  std::vector<std::string> out;
  LONG count = 0;
  EXPECT_EQ(catalogue->get_Count(&count), S_OK);
  // Collections count from one, hence the start at 1 and the inclusive end.
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<Item> item;
    EXPECT_EQ(catalogue->get_Item(i, &item), S_OK);
    CComBSTR name;
    EXPECT_EQ(item->get_Name(&name), S_OK);
    std::string text = name.ToUtf8();
    // Decided at compile time for each item type. An item interface without this method skips the
    // block, so its text stays a bare name such as "Counter Position 0".
    if constexpr (requires { item->get_AvailableModulePositions(nullptr); }) {
      CComPtr<IAvailableModulePositions> positions;
      EXPECT_EQ(item->get_AvailableModulePositions(&positions), S_OK);
      LONG positionCount = 0;
      EXPECT_EQ(positions->get_Count(&positionCount), S_OK);
      text += "[";
      for (LONG p = 1; p <= positionCount; ++p) {
        CComPtr<IModulePosition> position;
        EXPECT_EQ(positions->get_Item(p, &position), S_OK);
        // Starts as unknown, so a getter that writes nothing shows up as a wrong number in the
        // text.
        DeviceModulePosition value = dmpUnknown;
        EXPECT_EQ(position->get_ModulePosition(&value), S_OK);
        // Prints the enumerator's number: positions 0, 1 and 3 become "0,1,3".
        text += (p > 1 ? "," : "") + std::to_string(value);
      }
      text += "]";
    }
    out.push_back(text);
  }
  return out;
}

std::vector<std::string> Channels(IAvailableBaseChannels* places) {
  return Describe<IAvailableBaseChannels, IBaseChannel>(places);
}
std::vector<std::string> Addresses(IAvailableBaseAddresses* places) {
  return Describe<IAvailableBaseAddresses, IBaseAddress>(places);
}
std::vector<std::string> Counters(IAvailableCounterPositions* places) {
  return Describe<IAvailableCounterPositions, ICounterPosition>(places);
}
std::vector<std::string> Timers(IAvailableTimerPositions* places) {
  return Describe<IAvailableTimerPositions, ITimerPosition>(places);
}

// Both ends are included: 0 to 15 with the suffix "[0]" gives 16 strings, from "VyxChannel0[0]" to
// "VyxChannel15[0]".
std::vector<std::string> Numbered(const std::string& prefix, int first, int last, const std::string& suffix = "") {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) names.push_back(prefix + std::to_string(i) + suffix);
  return names;
}

// `a` is taken by value and extended, so the caller's list does not change.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The device has no parent; these catalogues need only the facts it reports about itself.
CComPtr<FakeDevice> NewDevice(DeviceType type, bool diffMode = false) {
  CComPtr<FakeDevice> device;
  EXPECT_EQ(quendo::CreateChild<FakeDevice>(nullptr, &device, type, diffMode), S_OK);
  return device;
}

// The catalogue type is deduced from the factory function passed in, so one helper serves base
// channels, addresses, counters and timers.
template <class Catalogue>
CComPtr<Catalogue> Create(FakeDevice* device, HRESULT (*create)(IUnknown*, Catalogue**)) {
  CComPtr<Catalogue> catalogue;
  EXPECT_EQ(create(device->GetUnknown(), &catalogue), S_OK);
  return catalogue;
}

CComPtr<IAvailableBaseChannels> BaseChannelsOf(FakeDevice* device) {
  return Create(device, quendo::CreateAvailableBaseChannels);
}

TEST(AvailableBaseChannels, NewOstrane2000OffersEighteenPlacesOfOneModule) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  CComPtr<IAvailableBaseChannels> places = BaseChannelsOf(device);
  // Sixteen inputs and two direct outputs make the eighteen. Without a filter each place offers
  // module position 0 alone.
  EXPECT_EQ(Channels(places),
            Join(Numbered("VyxChannel", 0, 15, "[0]"), Numbered("VyxDirectOutput", 0, 1, "[0]")));
  CComPtr<IBaseChannel> first;
  ASSERT_EQ(places->get_Item(1, &first), S_OK);
  CComPtr<IAvailableModulePositions> positions;
  ASSERT_EQ(first->get_AvailableModulePositions(&positions), S_OK);
  CComPtr<IModulePosition> position;
  ASSERT_EQ(positions->get_Item(1, &position), S_OK);
  CComBSTR name;
  EXPECT_EQ(position->get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Module Position 0");
  CollectionType type{};
  EXPECT_EQ(places->get_CollectionType(&type), S_OK);
  EXPECT_EQ(type, ctAvailableBaseChannels);
}

TEST(AvailableBaseChannels, FilterChangesPlacesAndModulePositions) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  CComPtr<IAvailableBaseChannels> places = BaseChannelsOf(device);
  // Setting the filter rebuilds the list at once; no Update call is needed. A Pxm4 can share a
  // place with up to eight modules and cannot sit on a direct output, so the outputs disappear.
  ASSERT_EQ(places->put_AnalogIOType(aiotPxm4), S_OK);
  EXPECT_EQ(Channels(places), Numbered("VyxChannel", 0, 15, "[0,1,2,3,4,5,6,7]"));
  ASSERT_EQ(places->put_AnalogIOType(aiotDirectOut), S_OK);
  EXPECT_EQ(Channels(places), Numbered("VyxDirectOutput", 0, 1, "[0]"));
}

TEST(AvailableBaseChannels, CardTakesItsModulePositionOrTheWholePlace) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  // In order: base channel, module position, how many modules of this kind share a place, card
  // type, differential. Here one Pxm4 occupies position 2 of a possible 8.
  device->taken.analogInputs.push_back({dbcVyxChannel3, dmpPosition2, 8, aitPxm4, false});
  CComPtr<IAvailableBaseChannels> places = BaseChannelsOf(device);
  EXPECT_EQ(places.As<_IIntAvailableBaseChannels>()->Update(), S_OK);
  CComPtr<IBaseChannel> channel3;
  // Without a filter a single card makes the whole place unavailable. "Not found" is S_FALSE,
  // which is a success code, so a caller has to compare with S_OK or check the pointer; SUCCEEDED
  // does not tell the two cases apart.
  EXPECT_EQ(places->get_ItemByType(dbcVyxChannel3, &channel3), S_FALSE);
  EXPECT_EQ(channel3.Get(), nullptr);

  ASSERT_EQ(places->put_AnalogIOType(aiotPxm4), S_OK);
  std::vector<std::string> expected = Numbered("VyxChannel", 0, 15, "[0,1,2,3,4,5,6,7]");
  // For another Pxm4 the place stays open with position 2 missing from its list.
  expected[3] = "VyxChannel3[0,1,3,4,5,6,7]";
  EXPECT_EQ(Channels(places), expected);

  // A different card type cannot share the place, even though seven positions are free, so 15 of
  // the 16 channels remain.
  ASSERT_EQ(places->put_AnalogIOType(aiotPxm7), S_OK);
  EXPECT_EQ(places->get_ItemByType(dbcVyxChannel3, &channel3), S_FALSE);
  EXPECT_EQ(Channels(places).size(), 15u);
}

TEST(AvailableBaseChannels, CardFillingAllModulePositionsTakesThePlace) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  // Four modules with a limit of 4 use up positions 0 to 3. No position is left even for the same
  // card type, and the place itself drops out of the list.
  for (const DeviceModulePosition p : {dmpPosition0, dmpPosition1, dmpPosition2, dmpPosition3})
    device->taken.analogInputs.push_back({dbcVyxChannel5, p, 4, aitPxm7, false});
  CComPtr<IAvailableBaseChannels> places = BaseChannelsOf(device);
  ASSERT_EQ(places->put_AnalogIOType(aiotPxm7), S_OK);
  CComPtr<IBaseChannel> channel5;
  EXPECT_EQ(places->get_ItemByType(dbcVyxChannel5, &channel5), S_FALSE);
  EXPECT_EQ(Channels(places).size(), 15u);
}

TEST(AvailableBaseChannels, DifferentialDirectInputTakesItsLowSide) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  // A differential input uses two channels, the second eight above the first: channel 2 also takes
  // channel 10.
  device->taken.analogInputs.push_back({dbcVyxChannel2, dmpPosition0, 1, aitDirect, true});
  device->taken.analogOutputs.push_back({dbcVyxDirectOutput1, dmpPosition0, 1, aitUnknown, false});
  CComPtr<IAvailableBaseChannels> places = BaseChannelsOf(device);
  std::vector<std::string> expected = Numbered("VyxChannel", 0, 15, "[0]");
  // Channel 10 is erased before channel 2. In the other order the list would have shifted by one,
  // and index 10 would remove VyxChannel11.
  expected.erase(expected.begin() + 10);
  expected.erase(expected.begin() + 2);
  expected.push_back("VyxDirectOutput0[0]");
  EXPECT_EQ(Channels(places), expected);
}

TEST(AvailableBaseChannels, DiffModeOfSeries200HidesTheUpperEight) {
  // In this mode channels 8 to 15 serve as the low sides of 0 to 7, so they disappear even though
  // nothing is connected. The direct outputs are unaffected.
  CComPtr<FakeDevice> device = NewDevice(dtPelmora200, true);
  EXPECT_EQ(Channels(BaseChannelsOf(device)),
            Join(Numbered("VyxChannel", 0, 7, "[0]"), Numbered("VyxDirectOutput", 0, 1, "[0]")));
}

TEST(AvailableBaseChannels, TremoluxOffersDirectChannelsAndTheExpansionPort) {
  CComPtr<FakeDevice> device = NewDevice(dtTremolux512);
  CComPtr<IAvailableBaseChannels> places = BaseChannelsOf(device);
  // Names of direct channels on this model count from 1, unlike VyxChannel, which counts from 0.
  EXPECT_EQ(Channels(places), Join(Numbered("TremoluxChannel", 1, 8, "[0]"), {"TremoluxExpansionPort[0]"}));
  ASSERT_EQ(places->put_AnalogIOType(aiotTqm10), S_OK);
  // This card type fits the expansion port and none of the direct channels, with eight modules to
  // the port; a Pxm4 fits neither, which leaves the list empty.
  EXPECT_EQ(Channels(places), std::vector<std::string>{"TremoluxExpansionPort[0,1,2,3,4,5,6,7]"});
  ASSERT_EQ(places->put_AnalogIOType(aiotPxm4), S_OK);
  EXPECT_TRUE(Channels(places).empty());
}

TEST(AvailableBaseChannels, ModelsWithoutDirectInputsOrWithFourOutputs) {
  // Three layouts: four outputs and no inputs, a single direct input place, and sixteen inputs
  // without outputs.
  EXPECT_EQ(Channels(BaseChannelsOf(NewDevice(dtOstrane2003))), Numbered("VyxDirectOutput", 0, 3, "[0]"));
  EXPECT_EQ(Channels(BaseChannelsOf(NewDevice(dtKelthorn66))), std::vector<std::string>{"KelthornDirectAI[0]"});
  EXPECT_EQ(Channels(BaseChannelsOf(NewDevice(dtOstrane100))), Numbered("VyxChannel", 0, 15, "[0]"));
}

TEST(AvailableBaseChannels, LookupsAndRemovals) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  CComPtr<IAvailableBaseChannels> places = BaseChannelsOf(device);
  const CComPtr<_IIntAvailableBaseChannels> internal = places.As<_IIntAvailableBaseChannels>();
  CComPtr<IBaseChannel> item;
  // The internal lookup by value answers like get_ItemByType: S_OK with the item, or S_FALSE once
  // the place is gone.
  EXPECT_EQ(internal->GetByDbc(dbcVyxChannel4, &item), S_OK);
  DeviceBaseChannel value = dbcUnknown;
  EXPECT_EQ(item->get_BaseChannel(&value), S_OK);
  EXPECT_EQ(value, dbcVyxChannel4);
  EXPECT_EQ(internal->RemoveByDbc(dbcVyxChannel4), S_OK);
  EXPECT_EQ(internal->RemoveByDbc(dbcVyxChannel4), S_OK);  // gone already: no change, no error
  CComPtr<IBaseChannel> gone;
  EXPECT_EQ(internal->GetByDbc(dbcVyxChannel4, &gone), S_FALSE);
  // Eighteen less one: the second removal must not take another place with it.
  EXPECT_EQ(Channels(places).size(), 17u);
  // An item handed out stays a valid object after it left the catalogue.
  CComBSTR name;
  EXPECT_EQ(item->get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "VyxChannel4");
  // A missing output pointer is an error, while a missing place is only S_FALSE.
  EXPECT_EQ(places->get_ItemByType(dbcVyxChannel1, nullptr), VYX_E_NULL_POINTER);
}

TEST(AvailableBaseAddresses, FiltersAndOccupancy) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  CComPtr<IAvailableBaseAddresses> places = Create(device.Get(), quendo::CreateAvailableBaseAddresses);
  EXPECT_EQ(Addresses(places).size(), 8u);
  ASSERT_EQ(places->put_DigitalIOType(diotPxm20), S_OK);
  // A Pxm20 needs two neighbouring addresses, so the eight single addresses become four possible
  // places.
  std::vector<std::string> names = Addresses(places);
  ASSERT_EQ(names.size(), 4u);
  CComPtr<IBaseAddress> b;
  EXPECT_EQ(places->get_ItemByType(dbaP2AddressB, &b), S_OK);

  // A Pxm20 at address B takes B and the address after it.
  device->taken.digitalIOs.push_back({diotPxm20, dbaP2AddressB, 1, dmpPosition0});
  // The device's record changed after the catalogue was created. Setting the filter makes the
  // catalogue read the occupancy again; without that step it would still show the old state.
  ASSERT_EQ(places->put_DigitalIOType(diotUnknown), S_OK);
  CComPtr<IBaseAddress> item;
  EXPECT_EQ(places->get_ItemByType(dbaP2Address2, &item), S_FALSE);
  EXPECT_EQ(places->get_ItemByType(dbaP2Address3, &item), S_FALSE);
  // Address B covers the single addresses 2 and 3, so 8 - 2 = 6 remain.
  EXPECT_EQ(Addresses(places).size(), 6u);
  // With a card present the direct port (the whole connector) has no room.
  ASSERT_EQ(places->put_DigitalIOType(diotDirectP2), S_OK);
  EXPECT_TRUE(Addresses(places).empty());
}

TEST(AvailableBaseAddresses, ModelsWithoutAddressesAndTheTremolux) {
  // The temporary device lives until the end of the full expression, long enough for the catalogue
  // to be created and read.
  EXPECT_TRUE(Addresses(Create(NewDevice(dtOstrane2003).Get(), quendo::CreateAvailableBaseAddresses)).empty());
  EXPECT_EQ(Addresses(Create(NewDevice(dtTremolux516).Get(), quendo::CreateAvailableBaseAddresses)).size(), 1u);
}

TEST(AvailableCounterPositions, ThirtyTwoBitCounterUsesTwoSixteenBitOnes) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  // A 32-bit counter joins two 16-bit ones that lie two apart: position 1 also uses 3, which
  // leaves 0 and 2.
  device->taken.counters.push_back({dcpCounter1, dctDirect32bit});
  CComPtr<IAvailableCounterPositions> places = Create(device.Get(), quendo::CreateAvailableCounterPositions);
  DeviceCounterType filter = dctUnknown;
  EXPECT_EQ(places->get_CounterType(&filter), S_OK);
  // A new catalogue filters for 16-bit counters and not for an unknown type, so 32-bit places
  // appear only after the filter is changed.
  EXPECT_EQ(filter, dctDirect16bit);
  EXPECT_EQ(Counters(places), (std::vector<std::string>{"Counter Position 0", "Counter Position 2"}));
  ASSERT_EQ(places->put_CounterType(dctDirect32bit), S_OK);
  // Counters 0 and 2 are both free and form the one remaining 32-bit pair, named after its lower
  // position.
  EXPECT_EQ(Counters(places), std::vector<std::string>{"Counter Position 0"});
}

TEST(AvailableCounterPositions, SixteenBitCounterTakesItsHalfOfAThirtyTwoBitOne) {
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  // Counter 2 is the upper half of the pair 0 and 2, so that pair is lost. Three 16-bit counters
  // stay free, and 1 with 3 is the only complete pair.
  device->taken.counters.push_back({dcpCounter2, dctDirect16bit});
  CComPtr<IAvailableCounterPositions> places = Create(device.Get(), quendo::CreateAvailableCounterPositions);
  EXPECT_EQ(Counters(places).size(), 3u);
  ASSERT_EQ(places->put_CounterType(dctDirect32bit), S_OK);
  EXPECT_EQ(Counters(places), std::vector<std::string>{"Counter Position 1"});
}

TEST(AvailableCounterPositions, TremoluxHasOneThirtyTwoBitCounterOnly) {
  CComPtr<FakeDevice> device = NewDevice(dtTremolux516A);
  CComPtr<IAvailableCounterPositions> places = Create(device.Get(), quendo::CreateAvailableCounterPositions);
  // Empty because of the default 16-bit filter, not because the counter is taken; the 32-bit
  // filter brings up the single place.
  EXPECT_TRUE(Counters(places).empty());
  ASSERT_EQ(places->put_CounterType(dctDirect32bit), S_OK);
  EXPECT_EQ(Counters(places), std::vector<std::string>{"Counter Position 0"});
}

TEST(AvailableTimerPositions, ByModelAndOccupancy) {
  EXPECT_TRUE(Timers(Create(NewDevice(dtOstrane2003).Get(), quendo::CreateAvailableTimerPositions)).empty());
  CComPtr<FakeDevice> device = NewDevice(dtOstrane2000);
  // Recorded before the catalogue is created, so the first listing already leaves out output 0.
  device->taken.timerOutputs.push_back(dtpTimerOutput0);
  CComPtr<IAvailableTimerPositions> places = Create(device.Get(), quendo::CreateAvailableTimerPositions);
  EXPECT_EQ(Timers(places), std::vector<std::string>{"TimerOutput Position 1"});
  CComPtr<ITimerPosition> missing;
  EXPECT_EQ(places->get_ItemByType(dtpTimerOutput0, &missing), S_FALSE);
  EXPECT_EQ(missing.Get(), nullptr);
}

struct NameCase {
  quendo::PlaceKind kind;
  // A plain LONG and not an enumerator, so that rows can also pass numbers that name no place.
  LONG value;
  const char16_t* name;
};

class PlaceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(PlaceNames, FromTheValue) {
  EXPECT_EQ(quendo::PlaceName(GetParam().kind, GetParam().value), GetParam().name);
}

using quendo::PlaceKind;
// Pairs known values with values that have no place. Position 7 has a name and 8, the next number,
// gives "Unknown Module Position"; each kind has its own wording for the unknown case.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaceNames,
    ::testing::Values(NameCase{PlaceKind::kBaseChannel, dbcVyxChannel15, u"VyxChannel15"},
                      NameCase{PlaceKind::kBaseChannel, dbcVyxDirectOutput3, u"VyxDirectOutput3"},
                      NameCase{PlaceKind::kBaseChannel, dbcTremoluxChannel8, u"TremoluxChannel8"},
                      NameCase{PlaceKind::kBaseChannel, dbcKelthornDirect, u"KelthornDirectAI"},
                      NameCase{PlaceKind::kBaseChannel, 16, u"Unknown Base Channel"},
                      NameCase{PlaceKind::kModulePosition, dmpPosition7, u"Module Position 7"},
                      NameCase{PlaceKind::kModulePosition, 8, u"Unknown Module Position"},
                      NameCase{PlaceKind::kCounterPosition, 4, u"Unknown Counter Position"},
                      NameCase{PlaceKind::kTimerPosition, dtpTimerOutput1, u"TimerOutput Position 1"},
                      NameCase{PlaceKind::kTimerPosition, dtpUnknown, u"Unknown TimerOutput Position"}));

TEST(AvailablePlaces, ADeviceThatCannotTellItsPlacesIsRefused) {
  // This fake does not implement _IIntChannelOwner, which the catalogue needs to ask for the model
  // and the places taken.
  CComPtr<FakeExpansion> notADevice;
  ASSERT_EQ(quendo::CreateChild<FakeExpansion>(nullptr, &notADevice, aitPxm4, dbcVyxChannel0, dmpPosition0, 0),
            S_OK);
  CComPtr<IAvailableBaseChannels> places;
  // The refusal comes at creation, and the output stays null, so no half-built catalogue reaches
  // the caller.
  EXPECT_EQ(quendo::CreateAvailableBaseChannels(notADevice->GetUnknown(), &places), E_NOINTERFACE);
  EXPECT_EQ(places.Get(), nullptr);
}

}  // namespace
}  // namespace channels_test
