// The thermocouple cards over the recording hardware fake (the library's
// conversions are the real ones): their channels and names, the scan
// entries of the regrouped channels, the units that follow the range, the
// layout a run keeps, the library's failures and the saved form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analog_inputs_test_support.h"
#include "devices/hardware_api.h"
#include "devices_fake_hardware.h"
#include "persist/create_persist_node.h"
#include "persist/persist_keys.h"

namespace analog_inputs_test {
namespace {

// Gain codes and flags of the thermocouple entries on the /2000 series.
constexpr DWORD kSensor = 0x502;
// Type bits that a J or K input carries together with the 2 in its entry's flags, so a J input
// expects 2 | 128 = 130.
constexpr DWORD kJ = 128, kK = 256;
// The cold-junction sensor's word at 25 degC.
constexpr SHORT kSensorAt25 = static_cast<SHORT>(49151);

// Three parallel arrays as BuildScanArrays fills them: index i in each belongs to the same scan
// entry. The defaulted comparison covers all three, so order and length matter as well as values.
struct Entries {
  std::vector<DWORD> channels, gains, flags;
  bool operator==(const Entries&) const = default;
};
// Lets a failed comparison print its entries as (channel, gain code, 0xflags). The loop runs over
// the channels, so gains and flags must be at least as long. std::dec undoes std::hex, otherwise
// the next entry's channel would print in hexadecimal.
std::ostream& operator<<(std::ostream& os, const Entries& e) {
  for (std::size_t i = 0; i < e.channels.size(); ++i)
    os << "(" << e.channels[i] << ", " << e.gains[i] << ", 0x" << std::hex << e.flags[i] << std::dec << ") ";
  return os;
}

// The usual path through the helpers is AddCard, Select and List to set a card up, Build to lay
// out its scan entries, then Convert with raw words in exactly that layout. Build comes before
// Convert because a run build fixes the groups the conversion uses.
class ThermocoupleCardsTest : public AnalogInputsFixture {
 protected:
  // Each call adds a device of its own, so two cards made in one test do not share a device. A
  // failed Add is only recorded, since a function returning a value cannot use ASSERT.
  CComPtr<IAnalogInput> AddCard(DeviceType device, AnalogInputType type,
                                DeviceBaseChannel base = dbcVyxChannel0) {
    CComPtr<IAnalogInput> card;
    EXPECT_EQ(InputsOf(AddDevice(device))->Add(type, base, Missing(), &card), S_OK) << TakeErrorText();
    return card;
  }
  // `position` is the 1-based place in the collection, not the channel number. On a Pxm81 position
  // 2 is Channel01, while on a Pxm19 it is Channel02.
  static CComPtr<IInputChannel> ChannelAt(IAnalogInput* card, LONG position) {
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(card->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(position, &channel), S_OK);
    return channel;
  }
  static std::string NameOf(IDispatch* object) {
    CComPtr<IVyxBase> base;
    EXPECT_EQ(object->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base)), S_OK);
    CComBSTR name;
    EXPECT_EQ(base->get_Name(&name), S_OK);
    return name.ToUtf8();
  }
  // Lists channel `position` of the card at scan-list position `at`.
  static void List(IAnalogInput* card, LONG position, LONG at) {
    // `at` counts from 0, unlike `position`. A failed ASSERT here leaves only this helper, and the
    // calling test goes on.
    ASSERT_EQ(CComPtr<IAnalogInput>(card).As<_IIntExpansion>()->AddToVector(
                  0, at, ChannelAt(card, position).As<IScannable>()),
              S_OK);
  }
  // With `run` true the layout is the one later conversions follow; with false it is only counted.
  // The arrays start empty here, which matters because BuildScanArrays appends to what they hold.
  static Entries Build(IAnalogInput* card, bool run = true) {
    Entries e;
    EXPECT_EQ(CComPtr<IAnalogInput>(card).As<quendo::_IIntExpansionScans>()->BuildScanArrays(-1, run, e.channels,
                                                                                            e.gains, e.flags),
              S_OK)
        << TakeErrorText();
    return e;
  }
  // One block of `raw` (rawStride columns a scan) into `outStride` floats a scan.
  static std::vector<FLOAT> Convert(IAnalogInput* card, const std::vector<SHORT>& raw, LONG rawStride, LONG outStride,
                                    HRESULT expected = S_OK) {
    // Whole scans only: six words at a stride of 2 make three scans.
    const LONG scans = static_cast<LONG>(raw.size()) / rawStride;
    // Outputs start at -99, a value no test expects, so one that the conversion leaves unwritten
    // fails its check.
    std::vector<FLOAT> out(static_cast<std::size_t>(scans * outStride), -99.0f);
    const quendo::ConversionBlock block{out.data(), raw.data(), outStride, rawStride, scans};
    // Both columns are running positions that the card moves on from 0.
    LONG rawColumn = 0, column = 0;
    EXPECT_EQ(CComPtr<IAnalogInput>(card).As<quendo::_IIntExpansionScans>()->ConvertScans(block, &rawColumn, &column),
              expected)
        << TakeErrorText();
    // The card must step over every raw column it put in the scan, zero references and sensor
    // readings included, even when the conversion fails. Otherwise whatever is converted next in
    // the same scan would start at the wrong word.
    EXPECT_EQ(rawColumn, rawStride);
    return out;
  }
  // Returns the types in collection order, counted from 1, so the tests comparing this list also
  // pin the order of the units.
  static std::vector<UnitType> Units(IInputChannel* channel) {
    CComPtr<ISupportedUnits> units;
    EXPECT_EQ(channel->get_SupportedUnits(&units), S_OK);
    LONG count = 0;
    units->get_Count(&count);
    std::vector<UnitType> types;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<ISupportedUnit> unit;
      EXPECT_EQ(units->get_Item(i, &unit), S_OK);
      UnitType type = utUnknown;
      unit->get_UnitType(&type);
      types.push_back(type);
    }
    return types;
  }
  static UnitType EngrUnits(IInputChannel* channel) {
    UnitType units = utUnknown;
    EXPECT_EQ(channel->get_EngrUnits(&units), S_OK);
    return units;
  }
};

TEST_F(ThermocoupleCardsTest, EachCardHasItsChannelsNamesAndSensors) {
  const struct {
    AnalogInputType type;
    const char* collection;
    LONG count;
    std::vector<std::pair<LONG, const char*>> named;  // position, name
    std::vector<LONG> sensors;                        // positions with only the sensor's range
  } cards[] = {
      {aitPxm19, "Pxm19 Channels Collection", 15, {{1, "ChannelCJC"}, {2, "Channel02"}, {9, "Channel09"}}, {1}},
      {aitPxm52, "Pxm52 Channels Collection", 15, {{1, "ChannelCJC"}, {15, "Channel15"}}, {1}},
      {aitPxm81, "Pxm81 Channels Collection", 8, {{1, "ChannelCJC"}, {2, "Channel01"}}, {1}},
      {aitPxm82, "Pxm82 Channels Collection", 16, {{1, "ChannelCJC1"}, {9, "ChannelCJC2"}, {10, "Channel09"}}, {1, 9}},
      {aitPxm83, "Pxm83 Channels Collection", 16, {{1, "ChannelCJC1"}, {9, "ChannelCJC2"}}, {1, 9}},
      {aitPxm84, "Pxm84 Channels Collection", 16, {{1, "ChannelCJC1"}, {9, "ChannelCJC2"}}, {1, 9}},
      {aitPxm90, "Pxm90 Channels Collection", 64,
       {{1, "ChannelCJC1"}, {17, "ChannelCJC2"}, {33, "ChannelCJC3"}, {49, "ChannelCJC4"}, {9, "Shorted Channel"},
        {41, "Shorted Channel"}, {64, "Channel63"}},
       {1, 17, 33, 49}},
  };
  // The nine thermocouple types in the order each input must offer them; a voltage range, where
  // there is one, comes after them.
  const std::vector<RangeType> types = {rtTypeJ, rtTypeK, rtTypeT, rtTypeE, rtTypeN28, rtTypeN14, rtTypeS, rtTypeR, rtTypeB};
  for (const auto& c : cards) {
    SCOPED_TRACE(c.collection);
    CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, c.type);
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(card->get_Channels(&channels), S_OK);
    LONG count = 0;
    ASSERT_EQ(channels->get_Count(&count), S_OK);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(NameOf(channels), c.collection);
    for (const auto& [position, name] : c.named) EXPECT_EQ(NameOf(ChannelAt(card, position)), name);
    // A sensor sits in the place of an ordinary channel: position 9 of a Pxm82 is number 8, and
    // the Pxm90 has one every sixteen positions (1, 17, 33, 49).
    for (LONG position : c.sensors) EXPECT_EQ(RangeTypes(ChannelAt(card, position)), std::vector{rtTypeCJC});
    // Position 2 is the first thermocouple input on every card in the table, since position 1 is a
    // sensor.
    CComPtr<IInputChannel> input = ChannelAt(card, 2);
    std::vector<RangeType> offered = RangeTypes(input);
    // Relies on aitPxm81 to aitPxm84 being consecutive values. Those four cards offer ten ranges,
    // the others nine.
    const bool voltage = c.type >= aitPxm81 && c.type <= aitPxm84;
    EXPECT_EQ(offered.size(), types.size() + (voltage ? 1 : 0));
    EXPECT_TRUE(std::equal(types.begin(), types.end(), offered.begin()));
    if (voltage) {
      EXPECT_EQ(offered.back(), rtBipolar0_1);  // a ten-volt device
    }
    EXPECT_EQ(SelectedType(input), rtTypeJ);
    EXPECT_EQ(EngrUnits(input), utDegreesC);
    EXPECT_EQ(Units(input), (std::vector{utRawData, utDegreesC, utDegreesF, utDegreesK, utDegreesR}));
  }
}

TEST_F(ThermocoupleCardsTest, TypedGettersAnswerTheirChannels) {
  CComPtr<IAnalogInput> pxm90 = AddCard(dtPelmora2000, aitPxm90);
  CComPtr<IPxm90Channels> channels;
  ASSERT_EQ(pxm90.As<IPxm90>()->get_Channels(&channels), S_OK);
  CComPtr<IPxm90Channel> cjc3, item33;
  ASSERT_EQ(channels->get_ChannelCJC3(&cjc3), S_OK);
  ASSERT_EQ(channels->get_Item(33, &item33), S_OK);
  // COM gives an object one IUnknown pointer, so comparing these two shows that the named getter
  // and get_Item(33) answer the same object, not just equal ones.
  EXPECT_EQ(CComPtr<IUnknown>(cjc3.As<IUnknown>()), CComPtr<IUnknown>(item33.As<IUnknown>()));
  LONG number = -1;
  ASSERT_EQ(cjc3.As<_IIntScannable>()->get_ChannelNumber(&number), S_OK);
  // The number is one less than the position on this card: position 33 is channel 32.
  EXPECT_EQ(number, 32);
  CComPtr<IPxm19Channels> pxm19;
  ASSERT_EQ(AddCard(dtOstrane2000, aitPxm19).As<IPxm19>()->get_Channels(&pxm19), S_OK);
  CComPtr<IPxm19Channel> nine;
  ASSERT_EQ(pxm19->get_Channel09(&nine), S_OK);
  ASSERT_EQ(nine.As<_IIntScannable>()->get_ChannelNumber(&number), S_OK);
  // On the Pxm19 number and position agree from 2 upwards, because the collection goes from the
  // sensor straight to Channel02 and has no channel 1.
  EXPECT_EQ(number, 9);
}

// Channels 2 (J), 3 (K) and 4 (J) of a Pxm19 at hardware channel 16.
TEST_F(ThermocoupleCardsTest, Pxm19GroupsItsChannelsBehindTheSensorWithOrWithoutZeroReferences) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm19);
  // Channel 3 becomes K between two J channels, so the J group has to gather channels that are not
  // neighbours in the scan list.
  Select(ChannelAt(card, 3), rtTypeK);
  List(card, 2, 0);
  List(card, 3, 1);
  List(card, 4, 2);
  EXPECT_EQ(EntryOf(ChannelAt(card, 2)).flags, static_cast<LONG>(2 | kJ));
  // Slower samples on the /2000 series are marked.
  ASSERT_EQ(ChannelAt(card, 5)->put_SamplingInterval(csi10us), S_OK);
  EXPECT_EQ(EntryOf(ChannelAt(card, 5)).flags, static_cast<LONG>(0x800000 | 2 | kJ));
  // On the /2000 series the sensor reads at code 4, J and K at 5.
  const Entries compensated{{17, 17, 16, 18, 20, 17, 16, 19},
                            {4, 5, 4, 5, 5, 5, 4, 5},
                            {kSensor, kJ | 2, kSensor, 2 | kJ, 2 | kJ, kK | 2, kSensor, 2 | kK}};
  // Hardware channels are 16 plus the number. Channel 17 is the zero reference, read first at the
  // sensor's code 4 and then at J's code 5, before sensor 16 and J inputs 18 and 20. The K group
  // adds its own zero reading at 5, the sensor again, and input 19. The sensor's zero reading is
  // not repeated for the second group.
  EXPECT_EQ(Build(card), compensated);
  ASSERT_EQ(card.As<IPxm19>()->put_Compensation(ctNone), S_OK);
  const Entries plain{{16, 18, 20, 16, 19},
                      {4, 5, 5, 4, 5},
                      {kSensor, 2 | kJ, 2 | kJ, kSensor, 2 | kK}};
  // Without compensation the three readings of channel 17 drop out, leaving five of the eight
  // entries in the same order.
  EXPECT_EQ(Build(card), plain);
}

TEST_F(ThermocoupleCardsTest, Pxm19SensorAloneAndCompensationRefusals) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm19);
  List(card, 1, 0);
  // A sensor listed as a value of its own still gets its zero reading, at the same code 4.
  EXPECT_EQ(Build(card), (Entries{{17, 16}, {4, 4}, {kSensor, kSensor}}));
  // The sensor's word: 0 .. 65535 over -50 .. +50 degC, after the zero reference.
  std::vector<FLOAT> out = Convert(card, {0, static_cast<SHORT>(32768), 0, 0, 0, -1}, 2, 1);
  // The word is taken as unsigned: 32768 / 65535 * 100 - 50 is about 0.0008, and the -1 of the
  // third scan is 65535, hence +50.
  EXPECT_NEAR(out[0], 0.0008f, 1e-4f);
  EXPECT_NEAR(out[1], -50.0f, 1e-4f);
  EXPECT_NEAR(out[2], 50.0f, 1e-3f);
  ASSERT_EQ(ChannelAt(card, 1)->put_EngrUnits(utDegreesF), S_OK);
  // The new unit takes effect without another Build, as units do not change the layout: 25 degC is
  // 77 degF.
  EXPECT_NEAR(Convert(card, {0, kSensorAt25}, 2, 1)[0], 77.0f, 0.01f);

  const CComPtr<IPxm19> pxm19 = card.As<IPxm19>();
  EXPECT_EQ(pxm19->put_Compensation(ctCalFile), E_NOTIMPL);
  EXPECT_EQ(TakeErrorText(), "");
  EXPECT_EQ(pxm19->put_Compensation(static_cast<CompensationType>(3)), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid value of Compensation property");
  CompensationType type = ctNone;
  ASSERT_EQ(pxm19->get_Compensation(&type), S_OK);
  // Neither refused value was stored; the card still has the compensation it started with.
  EXPECT_EQ(type, ctShortedChannel);
}

// A thermocouple at the junction's temperature reads no emf: 25 degC.
TEST_F(ThermocoupleCardsTest, Pxm19ConvertsThroughTheLibraryWithZeroCompensation) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm19);
  List(card, 1, 0);
  List(card, 2, 1);
  ASSERT_EQ(ChannelAt(card, 2)->put_EngrUnits(utDegreesF), S_OK);
  // Entries: zero at the sensor's gain, the sensor, zero at J's gain, sensor, channel 2.
  EXPECT_EQ(Build(card).channels, (std::vector<DWORD>{17, 16, 17, 16, 18}));
  // The zero references read 7 and 5: the sensor and the input carry them too.
  const std::vector<SHORT> raw = {7, static_cast<SHORT>(kSensorAt25 + 7), 5, static_cast<SHORT>(kSensorAt25 + 7), 5};
  // Five raw columns give two values, in scan-list order. The sensor's 49158 less its zero of 7 is
  // 49151, or 25 degC. The input's 5 less its zero of 5 is no emf, so it reads the junction's 25
  // degC, shown as 77 degF.
  const std::vector<FLOAT> out = Convert(card, raw, 5, 2);
  EXPECT_NEAR(out[0], 25.0f, 0.01f);
  EXPECT_NEAR(out[1], 77.0f, 0.2f);
}

// K (channel 1), voltage (2), J (3), K (4): the voltage entry first, then
// each group behind a sensor reading; the values in scan-list order.
TEST_F(ThermocoupleCardsTest, Pxm81PutsVoltagesFirstAndGroupsByType) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm81);
  Select(ChannelAt(card, 2), rtTypeK);
  Select(ChannelAt(card, 3), rtBipolar0_1);
  Select(ChannelAt(card, 5), rtTypeK);
  // Positions 2 to 5 are channels 1 to 4 here, at hardware channels 17 to 20.
  for (LONG i = 0; i < 4; ++i) List(card, i + 2, i);
  const LONG volts = EntryOf(ChannelAt(card, 3)).flags;
  EXPECT_EQ(volts, static_cast<LONG>(6));
  // Voltage channel 18 needs no sensor and stands alone at code 0. K inputs 17 and 20 follow one
  // sensor reading, and J input 19 follows another. K comes before J because its first channel is
  // listed earlier. This card has no zero reference entries.
  EXPECT_EQ(Build(card), (Entries{{18, 16, 17, 20, 16, 19},
                                  {0, 4, 4, 4, 4, 4},
                                  {static_cast<DWORD>(volts), kSensor, 2 | kK, 2 | kK, kSensor,
                                   2 | kJ}}));
  const std::vector<SHORT> raw = {16384, kSensorAt25, 0, 0, kSensorAt25, 0};
  const std::vector<FLOAT> out = Convert(card, raw, 6, 4);
  EXPECT_NEAR(out[0], 25.0f, 0.01f);
  // The voltage was raw column 0 but is listed second, so it lands in out[1]: about half of 10 V
  // divided by the gain of 99.915, or 0.05 V.
  EXPECT_NEAR(out[1], 16384 * 10.0f / (99.915f * 32767.0f), 1e-6f);
  EXPECT_NEAR(out[2], 25.0f, 0.01f);
  EXPECT_NEAR(out[3], 25.0f, 0.01f);
}

TEST_F(ThermocoupleCardsTest, UnitsFollowTheKindOfRange) {
  CComPtr<IInputChannel> pxm81 = ChannelAt(AddCard(dtOstrane2000, aitPxm81), 3);
  ASSERT_EQ(pxm81->put_EngrUnits(utDegreesF), S_OK);
  Select(pxm81, rtTypeK);
  EXPECT_EQ(EngrUnits(pxm81), utDegreesF);  // still a temperature
  Select(pxm81, rtBipolar0_1);
  // A temperature unit means nothing for a voltage, so the change of kind resets the unit to
  // volts.
  EXPECT_EQ(EngrUnits(pxm81), utVolts);
  EXPECT_EQ(Units(pxm81), (std::vector{utRawData, utVolts, utMillivolts}));
  EXPECT_FLOAT_EQ(EntryOf(pxm81).gain, 99.915f);
  EXPECT_EQ(EntryOf(pxm81).code, 0);
  Select(pxm81, rtTypeJ);
  // Going back resets the unit again: degC is the default, and the degF chosen earlier is not
  // remembered.
  EXPECT_EQ(EngrUnits(pxm81), utDegreesC);
  EXPECT_EQ(Units(pxm81), (std::vector{utRawData, utDegreesC, utDegreesF, utDegreesK, utDegreesR}));
  // A five-volt device offers the +-0.05 V range instead.
  EXPECT_EQ(RangeTypes(ChannelAt(AddCard(dtPelmora100, aitPxm82), 2)).back(), rtBipolar0_05);
}

// The Pxm19's codes come from its family's table (/2000 series or not), the
// Pxm81 to Pxm90's from the device's full scale.
TEST_F(ThermocoupleCardsTest, GainCodesFollowEachCardsRule) {
  const struct {
    DeviceType device;
    AnalogInputType card;
    RangeType type;
    LONG code;
  } cases[] = {
      {dtOstrane2000, aitPxm19, rtTypeJ, 5}, {dtOstrane2000, aitPxm19, rtTypeT, 6}, {dtPelmora100, aitPxm19, rtTypeN28, 3},
      {dtOstrane2000, aitPxm81, rtTypeK, 4}, {dtOstrane2000, aitPxm81, rtTypeB, 8}, {dtPelmora100, aitPxm82, rtTypeK, 0},
      {dtPelmora100, aitPxm82, rtTypeS, 4},  {dtPelmora2000, aitPxm90, rtTypeR, 8}, {dtPelmora100, aitPxm84, rtTypeE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.card << " " << c.type << " on " << c.device);
    CComPtr<IAnalogInput> card = AddCard(c.device, c.card);
    ASSERT_NE(card, nullptr);
    CComPtr<IInputChannel> channel = ChannelAt(card, 3);
    Select(channel, c.type);
    EXPECT_EQ(EntryOf(channel).code, c.code);
    // Thermocouple entries differ only in their code and keep a gain of 1, unlike the voltage
    // range with its 99.915.
    EXPECT_FLOAT_EQ(EntryOf(channel).gain, 1.0f);
  }
}

// K channels 5, 20, 37 and 50 of a Pxm90 at hardware channel 16: one group
// per list, each reading its own block's sensor at 16, 32, 48 and 64.
TEST_F(ThermocoupleCardsTest, Pxm90ReadsItsSensorsPerList) {
  CComPtr<IAnalogInput> card = AddCard(dtPelmora2000, aitPxm90);
  // Listed from the last block to the first, yet the entries must come out from the first block
  // up. Number / 16 picks the block: 50 / 16 = 3, so channel 50 is read at 66 behind the sensor at
  // 64.
  const LONG numbers[] = {50, 37, 20, 5};
  for (LONG i = 0; i < 4; ++i) {
    Select(ChannelAt(card, numbers[i] + 1), rtTypeK);
    List(card, numbers[i] + 1, i);
  }
  const Entries e = Build(card);
  EXPECT_EQ(e.channels, (std::vector<DWORD>{16, 21, 32, 36, 48, 53, 64, 66}));
  EXPECT_EQ(e.gains, (std::vector<DWORD>(8, 4)));
  // Entry 1 is channel 5. Its flags hold 0x2000000 as well, which the Pxm19 and Pxm81 inputs above
  // do not have.
  EXPECT_EQ(e.flags[1], 0x2000002u | kK);
}

// The library answers 39 for a reading at the converter's limit, and a
// failed zero compensation is a failure too: 0x80041604, no temperature.
TEST_F(ThermocoupleCardsTest, ALibraryFailureIsAConversionErrorAndNoTemperature) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm81);
  List(card, 2, 0);
  List(card, 3, 1);
  // The returned entries are not needed, but the call is: it sets the layout of sensor, input,
  // input that the conversion below reads.
  Build(card);
  // Only the first input is at the limit; the second reads a plausible 0. Both are J in one group
  // behind one sensor, and the failure turns the whole group's values into NaN.
  std::vector<FLOAT> out = Convert(card, {kSensorAt25, 32767, 0}, 3, 2, VYX_E_CONVERSION);
  EXPECT_NE(TakeErrorText(), "");
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_TRUE(std::isnan(out[1]));

  CComPtr<IAnalogInput> pxm19 = AddCard(dtOstrane2000, aitPxm19);
  List(pxm19, 2, 0);
  Build(pxm19);
  // A copy of the fake's table in which a single function is replaced, so the rest of the library
  // behaves as before.
  quendo::HardwareApi refusing = devices_test::FakeTable();
  refusing.vyxCompensateZero = [](DWORD, DWORD, DWORD, DWORD, WORD*, DWORD) -> LONG { return 16; };
  quendo::UseHardwareApi(&refusing);
  // Four columns: zero at the sensor's code, zero at J's code, the sensor, then the input.
  out = Convert(pxm19, {0, 0, kSensorAt25, 0}, 4, 1, VYX_E_CONVERSION);
  // Taken off straight after the one conversion; `refusing` is a local and must not be in use once
  // the test ends.
  quendo::UseHardwareApi(nullptr);
  EXPECT_NE(TakeErrorText(), "");
  EXPECT_TRUE(std::isnan(out[0]));
}

// A run converts with the groups it was armed with: a range changed and a
// count made afterwards (a rate query) regroup nothing.
TEST_F(ThermocoupleCardsTest, ARunKeepsItsGroups) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm82);
  Select(ChannelAt(card, 2), rtTypeK);
  List(card, 2, 0);   // K, first list
  List(card, 11, 1);  // J, second list
  // Position 11 is channel 10, in the card's second block of eight, so it is read at 26 behind
  // that block's own sensor at 24.
  EXPECT_EQ(Build(card).channels, (std::vector<DWORD>{16, 17, 24, 26}));
  Select(ChannelAt(card, 11), rtBipolar0_1);
  Entries counted;
  // Three entries are already there, as if from another card, to show that a count appends after
  // them.
  counted.channels.assign(3, 0);
  counted.gains.assign(3, 0);
  counted.flags.assign(3, 0);
  ASSERT_EQ(card.As<quendo::_IIntExpansionScans>()->BuildScanArrays(-1, false, counted.channels, counted.gains,
                                                                      counted.flags),
            S_OK);
  // The count does see the new range: voltage channel 26 moves to the front and the sensor at 24
  // is gone, leaving three entries where the run has four.
  EXPECT_EQ(counted.channels, (std::vector<DWORD>{0, 0, 0, 26, 16, 17}));
  // Still converted as two groups, the second channel as a thermocouple.
  const std::vector<FLOAT> out = Convert(card, {kSensorAt25, 0, kSensorAt25, 0}, 4, 2);
  EXPECT_NEAR(out[0], 25.0f, 0.01f);
  EXPECT_NEAR(out[1], 25.0f, 0.01f);
}

// Passes the settings through a tree of persist nodes in memory. The top node is initialised
// first, because the document that `from` creates its node in comes from it. `to` then reads that
// same node. The first failing step's HRESULT is returned.
HRESULT SaveAndLoad(IUnknown* from, IUnknown* to) {
  CComPtr<IQvnPersistNode> top;
  RETURN_IF_FAILED(quendo::CreatePersistNode(&top));
  RETURN_IF_FAILED(top->Initialize(nullptr, quendo::PersistKey(quendo::pkTopLevelNode)));
  CComPtr<IUnknown> document;
  RETURN_IF_FAILED(top->FetchTopLevelNode(&document));
  CComPtr<IQvnPersistNode> node;
  CComPtr<IQvnPersist> writer;
  RETURN_IF_FAILED(from->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&writer)));
  RETURN_IF_FAILED(writer->CreateOwnNode(document, &node));
  RETURN_IF_FAILED(top->AppendNode(node));
  CComPtr<IQvnPersist> reader;
  RETURN_IF_FAILED(to->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&reader)));
  return reader->ConsumeOwnNode(node);
}

TEST_F(ThermocoupleCardsTest, CardsComeBackWithTheirSettings) {
  // The Pxm19 has to stay first: the compensation is set and checked through item 1.
  const AnalogInputType types[] = {aitPxm19, aitPxm52, aitPxm81, aitPxm82, aitPxm83, aitPxm84, aitPxm90};
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  LONG base = dbcVyxChannel0;
  for (AnalogInputType type : types) {
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(InputsOf(device)->Add(type, static_cast<DeviceBaseChannel>(base), Missing(), &card), S_OK)
        << TakeErrorText();
    // A Pxm90's 64 channels take up four base channels; the other cards, with 16 at most, take
    // one.
    base += type == aitPxm90 ? 4 : 1;
    CComPtr<IInputChannel> channel = ChannelAt(card, 3);
    Select(channel, rtTypeT);
    ASSERT_EQ(channel->put_EngrUnits(utDegreesK), S_OK);
    // These cards get both kinds of range, a thermocouple at position 3 and a voltage at position
    // 4. No unit is set for the voltage, so the loaded card must come back with volts by itself.
    if (type >= aitPxm81 && type <= aitPxm84) Select(ChannelAt(card, 4), rtBipolar0_1);
  }
  CComPtr<IAnalogInput> first;
  ASSERT_EQ(InputsOf(device)->get_Item(1, &first), S_OK);
  // Differs from the value a new card starts with, so a load that skipped the property would be
  // noticed.
  ASSERT_EQ(first.As<IPxm19>()->put_Compensation(ctNone), S_OK);

  CComPtr<IDevice> other = AddDevice(dtOstrane2000);
  ASSERT_EQ(SaveAndLoad(InputsOf(device), InputsOf(other)), S_OK) << TakeErrorText();
  for (LONG i = 1; i <= static_cast<LONG>(std::size(types)); ++i) {
    SCOPED_TRACE(i);
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(InputsOf(other)->get_Item(i, &card), S_OK);
    AnalogInputType type = aitUnknown;
    ASSERT_EQ(card->get_AnalogInputType(&type), S_OK);
    // The cards must return in the order they were added; items count from 1 and the array from 0.
    EXPECT_EQ(type, types[i - 1]);
    EXPECT_EQ(SelectedType(ChannelAt(card, 3)), rtTypeT);
    EXPECT_EQ(EngrUnits(ChannelAt(card, 3)), utDegreesK);
    if (type >= aitPxm81 && type <= aitPxm84) {
      EXPECT_EQ(SelectedType(ChannelAt(card, 4)), rtBipolar0_1);
      EXPECT_EQ(EngrUnits(ChannelAt(card, 4)), utVolts);
    }
  }
  CComPtr<IAnalogInput> loaded;
  ASSERT_EQ(InputsOf(other)->get_Item(1, &loaded), S_OK);
  // Starts at the value that is not expected, so a getter that wrote nothing would fail the check.
  CompensationType compensation = ctShortedChannel;
  ASSERT_EQ(loaded.As<IPxm19>()->get_Compensation(&compensation), S_OK);
  EXPECT_EQ(compensation, ctNone);
}

}  // namespace
}  // namespace analog_inputs_test
