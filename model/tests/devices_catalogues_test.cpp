// The supported catalogues: the device models an acquisition offers and the
// expansion, counter, timer and clock-source types each device offers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices_test_support.h"
#include "quendo/catalogues.h"

namespace devices_test {
namespace {

// Compares what the catalogues of an acquisition and of its devices list with fixed names, counts
// and limits. ItemNames walks a catalogue from index 1 to its count and collects each name through
// ItemName, so that a test can compare whole lists at once. The fixture's SetUp builds the
// acquisition; the tests then either ask it for its device models or add a device and ask that one
// for its catalogues. Lookups by type and creation by index are checked for their misses as well
// as their hits.
template <class Item>
std::string ItemName(Item* item) {
  CComBSTR name;
  EXPECT_EQ(item->get_Name(&name), S_OK);
  return name.ToUtf8();
}

template <class Catalogue>
std::vector<std::string> ItemNames(Catalogue* catalogue) {
  std::vector<std::string> names;
  LONG count = 0;
  EXPECT_EQ(catalogue->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    // The item interface comes from the catalogue type itself, so one template serves device,
    // input, counter, timer and clock catalogues alike.
    CComPtr<typename Catalogue::ItemType> item;
    EXPECT_EQ(catalogue->get_Item(i, &item), S_OK);
    names.push_back(ItemName(item.Get()));
  }
  return names;
}

class SupportedCataloguesTest : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    Build();
  }
};

TEST_F(SupportedCataloguesTest, SupportedDevicesOffersThirtyModelsNumberedWithoutTqm40) {
  CComPtr<ISupportedDevices> supported;
  ASSERT_EQ(acq_->get_SupportedDevices(&supported), S_OK);
  EXPECT_EQ(NameOf(supported), "Supprted Devices collection");
  const std::vector<std::string> names = ItemNames(supported.Get());
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "Tremolux512");
  EXPECT_EQ(names.back(), "Tqm41");
  // Each item reports its own position, counted from 1 without a gap, although one model of the
  // enumeration is left out.
  for (LONG i = 1; i <= 30; ++i) {
    CComPtr<ISupportedDevice> item;
    ASSERT_EQ(supported->get_Item(i, &item), S_OK);
    LONG index = 0;
    ASSERT_EQ(item->get_Index(&index), S_OK);
    EXPECT_EQ(index, i);
  }
  CComPtr<ISupportedDevice> tqm40;
  // A type that isn't listed gives S_FALSE, which SUCCEEDED accepts, so a caller has to look at
  // the code or the pointer itself. The pointer stays null.
  EXPECT_EQ(supported->get_ItemByType(dtTqm40, &tqm40), S_FALSE);
  EXPECT_EQ(tqm40, nullptr);
  CComPtr<ISupportedDevice> pelmora;
  ASSERT_EQ(supported->get_ItemByType(dtPelmora2000, &pelmora), S_OK);
  EXPECT_EQ(ItemName(pelmora.Get()), "Pelmora2000");
}

TEST_F(SupportedCataloguesTest, SupportedDevicesCreatesTheModelOfItsItem) {
  CComPtr<ISupportedDevices> supported;
  ASSERT_EQ(acq_->get_SupportedDevices(&supported), S_OK);
  CComPtr<IDevice> device;
  // Position 2 is the Tremolux512A, so a catalogue index has to be looked up and can't be taken
  // for a DeviceType value.
  ASSERT_EQ(supported->CreateFromIndex(2, Missing(), &device), S_OK);
  DeviceType type = dtUnknown;
  ASSERT_EQ(device->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, dtTremolux512A);
  LONG count = 0;
  // Creating from the catalogue also puts the device into the acquisition's own collection, which
  // was empty before.
  ASSERT_EQ(devices_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  // One past the last of the 30 entries. The message names the current size, so it changes
  // whenever a model is added to the catalogue.
  EXPECT_EQ(supported->CreateFromIndex(31, Missing(), &device), VYX_E_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "SupportedDevices index must be between 1 and current size (30)");
}

TEST_F(SupportedCataloguesTest, AnalogInputTypesFollowTheModel) {
  struct Case {
    DeviceType type;
    std::vector<std::string> expected;  // the whole list, or its last entries when `count` is set
    // The full size of the catalogue in each row. Where `expected` holds fewer names than this,
    // only the end of the list is compared.
    std::size_t count;
  };
  // The Tremolux and Kelthorn rows spell out their whole lists. The Ostrane2000 and Ostrane112
  // rows give the last three names of 29 and 28, and the Ostrane2002 offers no analog inputs.
  const Case cases[] = {
      {dtTremolux512, {"Direct", "Tqm10", "Tqm10A", "Tqm14", "Tqm15", "Tqm16", "Tqm18"}, 7},
      {dtTremolux516, {"Direct", "Tqm10A", "Tqm10H", "Tqm14", "Tqm15", "Tqm16", "Tqm17", "Tqm18"}, 8},
      {dtOstrane2000, {"Pxm84", "Pxm90", "Pxm207"}, 29},
      {dtOstrane112, {"Pxm83", "Pxm84", "Pxm207"}, 28},
      {dtOstrane2002, {}, 0},
      {dtKelthorn66, {"DirectDifferentialMode", "DirectSingleEndedMode"}, 2},
  };
  for (const Case& c : cases) {
    CComPtr<IDevice> device = AddDevice(c.type);
    ASSERT_NE(device, nullptr);
    CComPtr<ISupportedAnalogInputs> inputs;
    ASSERT_EQ(device->get_SupportedAnalogInputs(&inputs), S_OK);
    const std::vector<std::string> names = ItemNames(inputs.Get());
    // Has to stop the test on a mismatch: with fewer names than expected, the start of the tail
    // below would lie before the beginning of the vector.
    ASSERT_EQ(names.size(), c.count) << c.type;
    // For the Ostrane2000 this starts at 29 - 3 = 26 and takes the 27th to 29th name; with equal
    // sizes it takes the whole list.
    const std::vector<std::string> tail(names.end() - static_cast<long>(c.expected.size()), names.end());
    EXPECT_EQ(tail, c.expected) << c.type;
  }
}

TEST_F(SupportedCataloguesTest, ItemsCarryTheirLimitsAndLookupsMissQuietly) {
  CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  CComPtr<ISupportedAnalogInputs> inputs;
  ASSERT_EQ(board->get_SupportedAnalogInputs(&inputs), S_OK);
  CComPtr<ISupportedAnalogInput> pxm90;
  ASSERT_EQ(inputs->get_ItemByType(aitPxm90, &pxm90), S_OK);
  LONG limit = 0;
  LONG channels = 0;
  ASSERT_EQ(pxm90->get_ModuleLimit(&limit), S_OK);
  ASSERT_EQ(pxm90->get_ChannelCount(&channels), S_OK);
  EXPECT_EQ(limit, 1);
  EXPECT_EQ(channels, 64);

  CComPtr<IDevice> unit = AddDevice(dtTremolux512);
  CComPtr<ISupportedAnalogInputs> unitInputs;
  ASSERT_EQ(unit->get_SupportedAnalogInputs(&unitInputs), S_OK);
  CComPtr<ISupportedAnalogInput> missing;
  EXPECT_EQ(unitInputs->get_ItemByType(aitPxm4, &missing), S_FALSE);
  EXPECT_EQ(missing, nullptr);
  // The missing out pointer is reported as an error even for a type that would otherwise only give
  // S_FALSE.
  EXPECT_EQ(unitInputs->get_ItemByType(aitPxm4, nullptr), VYX_E_NULL_POINTER);

  CComPtr<IAnalogInput> input;
  // Index 0 is just below the first entry. The 7 in the message is the size of the Tremolux512's
  // list.
  EXPECT_EQ(unitInputs->CreateFromIndex(0, dbcVyxChannel0, Missing(), &input), VYX_E_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "SupportedAnalogInputs index must be between 1 and current size (7)");
}

TEST_F(SupportedCataloguesTest, KelthornOffersNoCardsAndTwoClockSources) {
  CComPtr<IDevice> unit = AddDevice(dtKelthorn66);
  CComPtr<ISupportedAnalogOutputs> outputs;
  CComPtr<ISupportedDigitalIOs> digital;
  CComPtr<ISupportedCounters> counters;
  CComPtr<ISupportedTimerOutputs> timers;
  CComPtr<ISupportedClockSources> clocks;
  ASSERT_EQ(unit->get_SupportedAnalogOutputs(&outputs), S_OK);
  ASSERT_EQ(unit->get_SupportedDigitalIOs(&digital), S_OK);
  ASSERT_EQ(unit->get_SupportedCounters(&counters), S_OK);
  ASSERT_EQ(unit->get_SupportedTimerOutputs(&timers), S_OK);
  ASSERT_EQ(unit->get_SupportedClockSources(&clocks), S_OK);
  // A kind the unit doesn't have still yields a catalogue object with S_OK; only its count is 0.
  EXPECT_TRUE(ItemNames(outputs.Get()).empty());
  EXPECT_TRUE(ItemNames(digital.Get()).empty());
  EXPECT_TRUE(ItemNames(counters.Get()).empty());
  EXPECT_TRUE(ItemNames(timers.Get()).empty());
  EXPECT_EQ(ItemNames(clocks.Get()), (std::vector<std::string>{"Internal", "External"}));
}

TEST_F(SupportedCataloguesTest, SeriesTwoThousandBoardOffersEveryKind) {
  CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  CComPtr<ISupportedAnalogOutputs> outputs;
  CComPtr<ISupportedDigitalIOs> digital;
  CComPtr<ISupportedCounters> counters;
  CComPtr<ISupportedTimerOutputs> timers;
  CComPtr<ISupportedClockSources> clocks;
  ASSERT_EQ(board->get_SupportedAnalogOutputs(&outputs), S_OK);
  ASSERT_EQ(board->get_SupportedDigitalIOs(&digital), S_OK);
  ASSERT_EQ(board->get_SupportedCounters(&counters), S_OK);
  ASSERT_EQ(board->get_SupportedTimerOutputs(&timers), S_OK);
  ASSERT_EQ(board->get_SupportedClockSources(&clocks), S_OK);
  // Comparing the whole vector fixes the order of the entries as well as their names.
  EXPECT_EQ(ItemNames(outputs.Get()), (std::vector<std::string>{"Direct", "Pxm2", "Pxm5"}));
  EXPECT_EQ(ItemNames(digital.Get()).size(), 8u);
  EXPECT_EQ(ItemNames(counters.Get()), (std::vector<std::string>{"Direct 16 Bit", "Direct 32 Bit"}));
  EXPECT_EQ(ItemNames(timers.Get()), (std::vector<std::string>{"Supported TimerOutput"}));
  EXPECT_EQ(ItemNames(clocks.Get()), (std::vector<std::string>{"Internal", "External", "Master"}));
  CComPtr<ISupportedDigitalIO> p2;
  ASSERT_EQ(digital->get_ItemByType(diotDirectP2, &p2), S_OK);
  LONG ports = 0;
  ASSERT_EQ(p2->get_PortCount(&ports), S_OK);
  EXPECT_EQ(ports, 3);
}

}  // namespace
}  // namespace devices_test
