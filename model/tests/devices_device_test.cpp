// The device object: the 31 models, their defaults and children, the
// counted hardware handle, properties, rates and validation, persistence
// and removal from the acquisition.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "expected_texts.h"
#include "acquisition_fake_device.h"
#include "analog_inputs/analog_inputs.h"
#include "contract_stubs.h"
#include "devices/device.h"
#include "devices/devices_collection.h"
#include "devices_fake_expansion.h"
#include "devices_test_support.h"
#include "persist/create_persist_node.h"
#include "persist/dom_node.h"
#include "persist/persist_keys.h"
#include "quendo/config.h"

namespace devices_test {
namespace {

// Exercises device objects against a fake hardware layer whose call log the tests count. Inner
// reaches the internal interface behind a public IDevice, which the tests need for handle use,
// validation, occupancy and rates. Most tests add devices through the fixture and check result
// codes together with the error text, which they take after each refused call so that it can't be
// mistaken for a later one. The tables of models, property values and pacing limits each drive one
// test, while Save and SavedDevices carry a device collection through an in-memory node tree into
// a second acquisition. The removal tests cover the numbering of the collection and its refusals.
CComPtr<_IIntDevice> Inner(IDevice* device) {
  CComPtr<_IIntDevice> inner;
  EXPECT_EQ(CComPtr<IDevice>(device).QueryInterface(&inner), S_OK);
  return inner;
}

class DeviceObjectTest : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    // The fake machine holds two devices: the tests below see a Pelmora2000 open as "Unit1" and an
    // Ostrane2000 open as "Board". A Kelthorn66 matches neither.
    hardware_.devices = {{"Unit1", 23}, {"Board", 17}};
    Build();
  }
};

// ---- the models ----

struct ModelRow {
  DeviceType type;
  const char* name;
  // Answered by this model's device and refused with E_NOINTERFACE by one of another model.
  IID modelInterface;
};

// All 31 models are added to one collection, so a row's position in this table is also the index
// its device must report. The Tqm40 can be added here by type although the supported catalogue
// leaves it out.
const ModelRow kModels[] = {
    {dtPelmora100, "Pelmora100", IPelmora100::iid},       {dtPelmora120, "Pelmora120", IPelmora120::iid},
    {dtPelmora200, "Pelmora200", IPelmora200::iid},       {dtPelmora260, "Pelmora260", IPelmora260::iid},
    {dtPelmora216, "Pelmora216", IPelmora216::iid},       {dtOstrane100, "Ostrane100", IOstrane100::iid},
    {dtOstrane112, "Ostrane112", IOstrane112::iid},       {dtOstrane200, "Ostrane200", IOstrane200::iid},
    {dtOstrane216, "Ostrane216", IOstrane216::iid},       {dtVyx112, "Vyx112", IVyx112::iid},
    {dtVyx216, "Vyx216", IVyx216::iid},                   {dtTremolux512, "Tremolux512", ITremolux512::iid},
    {dtTremolux516, "Tremolux516", ITremolux516::iid},    {dtKelthorn66, "Kelthorn66", IKelthorn66::iid},
    {dtTremolux512A, "Tremolux512A", ITremolux512A::iid}, {dtTremolux516A, "Tremolux516A", ITremolux516A::iid},
    {dtTremolux512H, "Tremolux512H", ITremolux512H::iid}, {dtOstrane2000, "Ostrane2000", IOstrane2000::iid},
    {dtOstrane2001, "Ostrane2001", IOstrane2001::iid},    {dtOstrane2002, "Ostrane2002", IOstrane2002::iid},
    {dtOstrane2003, "Ostrane2003", IOstrane2003::iid},    {dtOstrane2004, "Ostrane2004", IOstrane2004::iid},
    {dtOstrane2005, "Ostrane2005", IOstrane2005::iid},    {dtPelmora2000, "Pelmora2000", IPelmora2000::iid},
    {dtPelmora2001, "Pelmora2001", IPelmora2001::iid},    {dtPelmora2002, "Pelmora2002", IPelmora2002::iid},
    {dtPelmora2003, "Pelmora2003", IPelmora2003::iid},    {dtPelmora2004, "Pelmora2004", IPelmora2004::iid},
    {dtTqm41, "Tqm41", ITqm41::iid},                      {dtPelmora112, "Pelmora112", IPelmora112::iid},
    {dtTqm40, "Tqm40", ITqm40::iid},
};

TEST_F(DeviceObjectTest, EveryModelIsBuiltWithItsInterfaceDefaultsAndChildren) {
  LONG position = 0;
  for (const ModelRow& row : kModels) {
    SCOPED_TRACE(row.name);
    CComPtr<IDevice> device = AddDevice(row.type);
    ASSERT_NE(device, nullptr);
    ++position;
    DeviceType type = dtUnknown;
    ASSERT_EQ(device->get_DeviceType(&type), S_OK);
    EXPECT_EQ(type, row.type);
    EXPECT_EQ(NameOf(device), row.name);
    LONG index = 0;
    ASSERT_EQ(device->get_Index(&index), S_OK);
    EXPECT_EQ(index, position);
    CComPtr<IUnknown> model;
    ASSERT_EQ(device->QueryInterface(row.modelInterface, reinterpret_cast<void**>(&model)), S_OK);
    // The face is the device: same identity, same name.
    EXPECT_EQ(model.As<IUnknown>(), device.As<IUnknown>());
    EXPECT_EQ(NameOf(model.As<IVyxBase>()), row.name);
    // Another model's interface is not answered.
    const IID other = row.type == dtPelmora100 ? IOstrane2000::iid : IPelmora100::iid;
    CComPtr<IUnknown> none;
    EXPECT_EQ(device->QueryInterface(other, reinterpret_cast<void**>(&none)), E_NOINTERFACE);

    // The start values differ from the expected defaults (locked 1 against 0, slave against
    // internal clock), so a getter that returns S_OK without writing anything fails the checks.
    LONG idle = 0, buffer = 0, driver = 0;
    VARIANT_BOOL autoSize = 0, locked = 1;
    DeviceClockSource clock = dcsSlave;
    ObjectType objectType = otUnknown;
    ASSERT_EQ(device->get_IdleInterval(&idle), S_OK);
    ASSERT_EQ(device->get_BufferSize(&buffer), S_OK);
    ASSERT_EQ(device->get_DriverBufferSize(&driver), S_OK);
    ASSERT_EQ(device->get_AutoSizeBuffers(&autoSize), S_OK);
    ASSERT_EQ(device->get_ManualLock(&locked), S_OK);
    ASSERT_EQ(device->get_ClockSource(&clock), S_OK);
    ASSERT_EQ(device->get_ObjectType(&objectType), S_OK);
    EXPECT_EQ(idle, 100);
    EXPECT_EQ(buffer, 1000000);
    EXPECT_EQ(driver, 1000000);
    // Compared with 1 and not with VARIANT_TRUE, which is -1: the getters hand out 1 for true, so
    // client code should test for nonzero.
    EXPECT_EQ(autoSize, 1);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(clock, dcsInternal);
    EXPECT_EQ(objectType, otDevice);
    VARIANT_BOOL byName = 1;
    ASSERT_EQ(Inner(device)->get_OpenByName(&byName), S_OK);
    EXPECT_EQ(byName, 0) << "added by type: opened as the first of its type";

    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAvailableBaseChannels> baseChannels;
    CComPtr<ISupportedClockSources> clocks;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    EXPECT_EQ(device->get_AvailableBaseChannels(&baseChannels), S_OK);
    EXPECT_EQ(device->get_SupportedClockSources(&clocks), S_OK);
    EXPECT_EQ(device->get_AnalogInputs(nullptr), VYX_E_NULL_POINTER);
  }
}

TEST_F(DeviceObjectTest, TheSharedBitBuildsAPelmora112AndOtherValuesAreRefused) {
  // Uses the raw number instead of an enumerator. The value must lead to exactly one model, and
  // the name and the model interface both confirm which.
  CComPtr<IDevice> device = AddDevice(static_cast<DeviceType>(0x20000000));
  EXPECT_EQ(NameOf(device), "Pelmora112");
  CComPtr<IPelmora112> model;
  EXPECT_EQ(device.QueryInterface(&model), S_OK);

  CComPtr<IDevice> none;
  // 3 sets two bits, 0 sets none, -1 sets all of them and 0x80000000 only the top one of 32. None
  // of the four is a model type, and each must be refused before a device is created.
  for (const LONG bad : {0x3L, 0L, -1L, 0x80000000L}) {
    EXPECT_EQ(devices_->Add(static_cast<DeviceType>(bad), Missing(), &none), VYX_E_INVALID_VALUE) << bad;
    EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_INVALID_VALUE)) << bad;
  }
}

TEST_F(DeviceObjectTest, PelmoraHundredStartsWithItsBipolarJumperSet) {
  CComPtr<IPelmora100> hundred;
  ASSERT_EQ(AddDevice(dtPelmora100).QueryInterface(&hundred), S_OK);
  VARIANT_BOOL bipolar = 0;
  ASSERT_EQ(hundred->get_BipolarJumperSetting(&bipolar), S_OK);
  EXPECT_EQ(bipolar, 1);
  CComPtr<IPelmora120> hundredTwenty;
  // The Pelmora120 has the same property but starts with it cleared. `bipolar` still holds 1 from
  // the first model, so the getter has to write the 0.
  ASSERT_EQ(AddDevice(dtPelmora120).QueryInterface(&hundredTwenty), S_OK);
  ASSERT_EQ(hundredTwenty->get_BipolarJumperSetting(&bipolar), S_OK);
  EXPECT_EQ(bipolar, 0);
}

// ---- the counted handle ----

TEST_F(DeviceObjectTest, ManualLockHoldsTheHandleAcrossUsesAndClosesItOnce) {
  CComPtr<IDevice> device = AddDevice(dtPelmora2000);
  CComPtr<_IIntDevice> inner = Inner(device);
  // Setting the lock opens the handle at once instead of waiting for the first use.
  ASSERT_EQ(device->put_ManualLock(VARIANT_TRUE), S_OK);
  EXPECT_EQ(hardware_.Count("open Unit1"), 1);
  ASSERT_EQ(inner->VqxOpenDevice(nullptr), S_OK);
  ASSERT_EQ(inner->VqxCloseDevice(), S_OK);
  // The open above is already paid back by the first close, so this one has no open of its own. It
  // still must not take away the hold that ManualLock has on the handle.
  ASSERT_EQ(inner->VqxCloseDevice(), S_OK);
  EXPECT_EQ(hardware_.Count("close 7"), 0) << "ManualLock keeps the handle open";
  EXPECT_EQ(hardware_.Count("open Unit1"), 1) << "later uses only count";
  ASSERT_EQ(device->put_ManualLock(VARIANT_FALSE), S_OK);
  // With no other use left, giving up the lock closes the handle; 7 is the handle number in the
  // fake's log.
  EXPECT_EQ(hardware_.Count("close 7"), 1);
  ASSERT_EQ(device->put_ManualLock(VARIANT_FALSE), S_OK);
  EXPECT_EQ(hardware_.Count("close 7"), 1) << "putting the current value does nothing";
}

TEST_F(DeviceObjectTest, ADeviceGoingAwayClosesItsHandle) {
  {
    CComPtr<IDevice> device = AddDevice(dtOstrane2000);
    ASSERT_EQ(device->put_ManualLock(VARIANT_TRUE), S_OK);
    // Removal drops the collection's reference and the end of the block drops the test's own. Only
    // then is the device destroyed, with ManualLock still set, so the close in the log comes from
    // its destruction and not from a caller.
    ASSERT_EQ(devices_->RemoveByIndex(1), S_OK);
  }
  EXPECT_EQ(hardware_.Count("open Board"), 1);
  EXPECT_EQ(hardware_.Count("close 7"), 1);
}

TEST_F(DeviceObjectTest, OpeningFailsClearlyWhenNoDeviceCanBeHad) {
  CComPtr<IDevice> missing = AddDevice(dtKelthorn66);
  // Starts as true so that the answer has to be written: an absent device is reported as S_OK with
  // false, not as an error.
  VARIANT_BOOL available = VARIANT_TRUE;
  ASSERT_EQ(missing->IsDeviceAvailable(&available), S_OK);
  EXPECT_FALSE(available);
  EXPECT_EQ(missing->put_ManualLock(VARIANT_TRUE), VYX_E_HARDWARE_NOT_FOUND);
  EXPECT_EQ(TakeErrorText(), expected_texts::StandardText(VYX_E_HARDWARE_NOT_FOUND));
  VARIANT_BOOL locked = VARIANT_TRUE;
  ASSERT_EQ(missing->get_ManualLock(&locked), S_OK);
  // A failed open leaves the property false, so the lock never claims a handle that the device
  // doesn't hold.
  EXPECT_FALSE(locked);

  // This board exists but won't open, which has to be told apart from a device that can't be
  // found: the code is VYX_E_DEVICE_LOCKED and the text asks the user to free it.
  hardware_.refused = {"Board"};
  CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  EXPECT_EQ(board->put_ManualLock(VARIANT_TRUE), VYX_E_DEVICE_LOCKED);
  EXPECT_EQ(TakeErrorText(), "Device is currently locked.  Free device and try again.");
}

// ---- properties ----

struct PropertyCase {
  const char* what;
  DeviceType model;
  // A plain function pointer is enough because the lambdas in the table capture nothing. Each one
  // makes a single put call and hands back its result.
  HRESULT (*put)(IDevice*);
  HRESULT expected;
  const char* text;  // null: none checked
};

// The rows sit on both sides of the limits: 5000000 is accepted and 5000001 refused for either
// buffer, and the clock divisor takes 65535 but neither 0 nor 65536. The largest LONG must get the
// same refusal as 5000001, so arithmetic ahead of the comparison must not wrap. Clock refusals
// carry a text of their own for each family. Setters that IDevice lacks are reached through the
// model's interface or through Inner.
const PropertyCase kPropertyCases[] = {
    {"slave on a /2000 board", dtOstrane2000, [](IDevice* d) { return d->put_ClockSource(dcsSlave); },
     VYX_E_NOT_SUPPORTED_BY_DEVICE, "This device does not support this mode."},
    {"master on a /2000 board", dtOstrane2000, [](IDevice* d) { return d->put_ClockSource(dcsMaster); }, S_OK,
     nullptr},
    {"master on a series-200 board", dtOstrane200, [](IDevice* d) { return d->put_ClockSource(dcsMaster); },
     VYX_E_NOT_SUPPORTED_BY_DEVICE,
     "This device does not support being the Master clock source.  Use Internal or External."},
    {"external on a Tremolux512", dtTremolux512, [](IDevice* d) { return d->put_ClockSource(dcsExternal); },
     VYX_E_NOT_SUPPORTED_BY_DEVICE, "The Tremolux512 only supports an internal clock source."},
    {"external on a PC card", dtVyx112, [](IDevice* d) { return d->put_ClockSource(dcsExternal); },
     VYX_E_NOT_SUPPORTED_BY_DEVICE, "PCCards only support an Internal clock source."},
    {"unknown clock", dtOstrane2000, [](IDevice* d) { return d->put_ClockSource(static_cast<DeviceClockSource>(9)); },
     VYX_E_INVALID_VALUE, "Invalid value of ClockSource property."},
    {"driver buffer 0", dtOstrane2000, [](IDevice* d) { return d->put_DriverBufferSize(0); }, VYX_E_OUT_OF_RANGE,
     "Data buffer must be >= 0."},
    {"driver buffer above 5 million", dtOstrane2000, [](IDevice* d) { return d->put_DriverBufferSize(5000001); },
     VYX_E_OUT_OF_RANGE, "Data buffer must be <= 5 million."},
    {"driver buffer 5 million", dtOstrane2000, [](IDevice* d) { return d->put_DriverBufferSize(5000000); }, S_OK,
     nullptr},
    {"idle interval 0", dtOstrane2000, [](IDevice* d) { return d->put_IdleInterval(0); }, S_OK, nullptr},
    {"idle interval -1", dtOstrane2000, [](IDevice* d) { return d->put_IdleInterval(-1); }, VYX_E_OUT_OF_RANGE,
     "Idle Interval must be greater than zero."},
    {"idle interval 300001", dtOstrane2000, [](IDevice* d) { return d->put_IdleInterval(300001); },
     VYX_E_OUT_OF_RANGE, "Idle Interval must be less than 300000 ms."},
    {"buffer 0", dtOstrane2000, [](IDevice* d) { return d->put_BufferSize(0); }, VYX_E_OUT_OF_RANGE, nullptr},
    {"buffer 5000", dtOstrane2000, [](IDevice* d) { return d->put_BufferSize(5000); }, S_OK, nullptr},
    {"buffer above 5 million", dtOstrane2000, [](IDevice* d) { return d->put_BufferSize(5000001); },
     VYX_E_OUT_OF_RANGE, "Data buffer must be <= 5 million."},
    {"buffer at the largest LONG", dtOstrane2000, [](IDevice* d) { return d->put_BufferSize(2147483647); },
     VYX_E_OUT_OF_RANGE, "Data buffer must be <= 5 million."},
    {"buffer 5 million", dtOstrane2000, [](IDevice* d) { return d->put_BufferSize(5000000); }, S_OK, nullptr},
    {"divisor 65536", dtPelmora2000,
     [](IDevice* d) { return CComPtr<IDevice>(d).As<IPelmora2000>()->put_ExternalClockDivisor(65536); },
     VYX_E_OUT_OF_RANGE, "The clock divider value must be no less than 1 and no more than 65535."},
    {"divisor 0", dtTqm41, [](IDevice* d) { return CComPtr<IDevice>(d).As<ITqm41>()->put_ExternalClockDivisor(0); },
     VYX_E_OUT_OF_RANGE, "The clock divider value must be no less than 1 and no more than 65535."},
    {"divisor 65535", dtPelmora2000,
     [](IDevice* d) { return CComPtr<IDevice>(d).As<IPelmora2000>()->put_ExternalClockDivisor(65535); }, S_OK,
     nullptr},
    {"differential on a Tremolux", dtTremolux516, [](IDevice* d) { return Inner(d)->put_DiffMode(VARIANT_TRUE); },
     VYX_E_NOT_SUPPORTED_BY_DEVICE, "Cannot set input mode at the device-level for this device."},
    {"differential on a Pelmora", dtPelmora200,
     [](IDevice* d) { return CComPtr<IDevice>(d).As<IPelmora200>()->put_DifferentialMode(VARIANT_TRUE); }, S_OK,
     nullptr},
};

TEST_F(DeviceObjectTest, PropertiesCheckTheirValues) {
  for (const PropertyCase& c : kPropertyCases) {
    // A new device for each row, so no row starts from a value that an earlier one put.
    CComPtr<IDevice> device = AddDevice(c.model);
    EXPECT_EQ(c.put(device), c.expected) << c.what;
    // Taken for rows without an expected text too, so that a leftover message can't turn up in the
    // next row.
    const std::string text = TakeErrorText();
    if (c.text) {
      EXPECT_EQ(text, c.text) << c.what;
    }
  }
}

TEST_F(DeviceObjectTest, ValidationOfOutputsAndCountersFollowsTheFamily) {
  struct Case {
    DeviceType model;
    // Asks the validator directly, so no counter or output has to be added to the device.
    HRESULT (*check)(_IIntDevice*);
    HRESULT expected;
    const char* text;
  };
  // The refusals differ by family: the Tremolux512 has no counters, the Tremolux516 turns down the
  // 16-bit type, and the Ostrane200 gives VYX_E_NOT_SUPPORTED instead of the "by device" code. For
  // analog outputs the type decides the channel: a direct one needs a direct output channel, an
  // expansion one a base channel, and swapping them is an invalid value.
  const Case cases[] = {
      {dtOstrane2000, [](_IIntDevice* d) { return d->ValidateCounter(dctDirect32bit, dcpCounter0); }, S_OK, nullptr},
      {dtOstrane2000, [](_IIntDevice* d) { return d->ValidateCounter(static_cast<DeviceCounterType>(7), dcpCounter0); },
       VYX_E_INVALID_VALUE, "Invalid counter type -- must be Direct16bit or Direct32bit."},
      {dtTremolux512, [](_IIntDevice* d) { return d->ValidateCounter(dctDirect32bit, dcpCounter0); },
       VYX_E_NOT_SUPPORTED_BY_DEVICE, "The Tremolux512 does not support counters."},
      {dtTremolux516, [](_IIntDevice* d) { return d->ValidateCounter(dctDirect16bit, dcpCounter0); },
       VYX_E_NOT_SUPPORTED_BY_DEVICE,
       "The Tremolux516 only supports one Direct32bit counter and Tqm17 counter expansion modules."},
      {dtOstrane200, [](_IIntDevice* d) { return d->ValidateCounter(dctDirect16bit, dcpCounter0); },
       VYX_E_NOT_SUPPORTED, "Quendo does not currently support this feature."},
      {dtOstrane2000, [](_IIntDevice* d) { return d->ValidateAO(aotDirect, dbcVyxChannel0, dmpPosition0); },
       VYX_E_INVALID_VALUE, "Must add direct AO to a VyxDirectOutput channel."},
      {dtOstrane2000, [](_IIntDevice* d) { return d->ValidateAO(aotPxm2, dbcVyxDirectOutput0, dmpPosition0); },
       VYX_E_INVALID_VALUE, "Must add expansion AO to a VyxBaseChannels."},
      {dtOstrane2000, [](_IIntDevice* d) { return d->ValidateAO(aotPxm5, dbcVyxChannel0, dmpPosition0); }, S_OK,
       nullptr},
  };
  for (const Case& c : cases) {
    CComPtr<IDevice> device = AddDevice(c.model);
    EXPECT_EQ(c.check(Inner(device)), c.expected);
    const std::string text = TakeErrorText();
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
  }
  BOOL supported = FALSE;
  CComPtr<IDevice> unit = AddDevice(dtTremolux512);
  EXPECT_EQ(Inner(unit)->VerifyExpansionType(otAI, aitTqm10, &supported), S_OK);
  EXPECT_TRUE(supported);
  // The answer comes twice, as S_OK or S_FALSE and in the BOOL. `supported` is still true from the
  // question before, so the call has to write the false itself.
  EXPECT_EQ(Inner(unit)->VerifyExpansionType(otAI, aitPxm4, &supported), S_FALSE);
  EXPECT_FALSE(supported);
}

// The occupancy questions set a catalogue's shared type filter; when the
// catalogue cannot be rebuilt for the question (here an item of the analog
// inputs that is no analog input), the question fails and the filter the
// clients had set is back.
TEST_F(DeviceObjectTest, AFailedOccupancyQuestionPutsTheCataloguesFilterBack) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  CComPtr<IAvailableBaseAddresses> addresses;
  CComPtr<IAvailableBaseChannels> channels;
  CComPtr<IAvailableCounterPositions> counters;
  ASSERT_EQ(device->get_AvailableBaseAddresses(&addresses), S_OK);
  ASSERT_EQ(device->get_AvailableBaseChannels(&channels), S_OK);
  ASSERT_EQ(device->get_AvailableCounterPositions(&counters), S_OK);
  // Each filter is set to another type than the questions below ask about (direct P2 against
  // Pxm20, 32 bit against 16 bit), so a filter left behind by a question would show.
  ASSERT_EQ(addresses->put_DigitalIOType(diotDirectP2), S_OK);
  ASSERT_EQ(channels->put_AnalogIOType(aiotDirectIn), S_OK);
  ASSERT_EQ(counters->put_CounterType(dctDirect32bit), S_OK);
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
  auto stranger = com::Make<FakeExpansion>();
  // Goes through the implementing class because the interface's Add builds its own item from a
  // type and couldn't bring in a foreign object.
  ASSERT_EQ(static_cast<quendo::AnalogInputs*>(inputs.Get())->AppendItem(stranger->GetUnknown()), S_OK);

  // Reads all three filters at once, so a question that disturbs the filter of another catalogue
  // is caught as well.
  const auto filters = [&] {
    DigitalIOType digital = diotUnknown;
    AnalogIOType analog = aiotUnknown;
    DeviceCounterType counter = dctUnknown;
    EXPECT_EQ(addresses->get_DigitalIOType(&digital), S_OK);
    EXPECT_EQ(channels->get_AnalogIOType(&analog), S_OK);
    EXPECT_EQ(counters->get_CounterType(&counter), S_OK);
    return std::tuple(digital, analog, counter);
  };
  const auto before = filters();
  CComPtr<_IIntDevice> inner = Inner(device);
  BOOL occupied = FALSE;
  const struct {
    const char* what;
    // std::function because these lambdas capture `inner` and `occupied`, which a plain function
    // pointer couldn't hold.
    std::function<HRESULT()> ask;
  } questions[] = {
      {"base address", [&] { return inner->IsBaseAddressOccupied(dbaP2Address0, diotPxm20, &occupied); }},
      {"counter position", [&] { return inner->IsCounterPositionOccupied(dcpCounter0, dctDirect16bit, &occupied); }},
      {"analog module position",
       [&] { return inner->IsAnalogModulePositionOccupied(dbcVyxChannel0, dmpPosition0, aiotPxm4, &occupied); }},
      {"digital module position",
       [&] { return inner->IsDigitalModulePositionOccupied(dbaP2Address0, dmpPosition0, diotPxm20, &occupied); }},
  };
  for (const auto& q : questions) {
    // Failure is required here: a question that succeeded would not go through the path that has
    // to restore the filter. The exact code is left open.
    EXPECT_TRUE(FAILED(q.ask())) << q.what;
    TakeErrorText();
    EXPECT_EQ(filters(), before) << q.what;
  }
}

TEST_F(DeviceObjectTest, DeviceBufferSizeIsReadFromTremolux516Units) {
  // Added after the fixture has built the acquisition, so the device must find it when it opens
  // and not rely on an earlier list.
  hardware_.devices.push_back({"Trx", 12});
  hardware_.fifoSize = 8192;
  LONG size = 0;
  ASSERT_EQ(AddDevice(dtOstrane2000)->get_DeviceBufferSize(&size), S_OK);
  // A model whose buffer size isn't read from the hardware answers -1 with S_OK, so callers have
  // to check for it before they calculate with the size.
  EXPECT_EQ(size, -1);
  ASSERT_EQ(AddDevice(dtTremolux516)->get_DeviceBufferSize(&size), S_OK);
  EXPECT_EQ(size, 8192);
  // Two devices were asked but this request is logged once. The single close below likewise
  // belongs to the Tremolux516 alone.
  EXPECT_EQ(hardware_.Count("info 7 1 51"), 1);
  EXPECT_EQ(hardware_.Count("close 7"), 1) << "the handle is given back";
}

// ---- rates ----

// What each family's driver paces: the shortest period of a scan of S
// samples and the longest period (in whole microseconds, as the drivers are
// handed it). The slow models' driver takes no period below 20 us a
// sample; the PC card's pacer divides 5 MHz by 51 at the least and its
// driver refuses periods past 166,666 ms; the /512 program counts whole
// seconds below 100; the units and the ISA board end at 1,000 s. The
// Pelmora112 shares its type bit with a Tremolux unit but paces as its own
// family.
struct PacedLimits {
  DeviceType type;
  // Entries put into the device's vector, which is the number of samples in one scan.
  LONG samples;
  // Highest rate in scans, not samples, per second.
  float maximum;
  double longestUs;
};

// At 20 us a sample, four samples take 80 us, which gives 12500 scans per second; at 10 us they
// take 40 us, which gives 25000. The PC card's 51 / 5 MHz is 10.2 us, seen directly in the row
// with one sample. 1e9 us is 1,000 s, so the lowest rate there is 0.001 scans per second.
const PacedLimits kPacedLimits[] = {
    {dtPelmora100, 4, 12500.0f, 1e9},      {dtPelmora112, 4, 12500.0f, 1e9},
    {dtPelmora120, 4, 12500.0f, 1e9},      {dtPelmora200, 4, 25000.0f, 1e9},
    {dtPelmora260, 4, 25000.0f, 1e9},      {dtPelmora216, 4, 25000.0f, 1e9},
    {dtOstrane100, 4, 12500.0f, 1e9},      {dtOstrane112, 4, 12500.0f, 1e9},
    {dtOstrane200, 4, 25000.0f, 1e9},      {dtOstrane216, 4, 25000.0f, 1e9},
    {dtKelthorn66, 4, 12500.0f, 1e9},      {dtVyx112, 4, 25000.0f, 166'666'999},
    {dtVyx216, 1, 1e6f / 10.2f, 166'666'999}, {dtTremolux512, 4, 250000.0f, 99'999'999},
    {dtTremolux512H, 4, 250000.0f, 99'999'999}, {dtTremolux516, 4, 250000.0f, 1e8},
};

TEST_F(DeviceObjectTest, FetchRatesOffersWhatTheDriverPaces) {
  for (const PacedLimits& row : kPacedLimits) {
    SCOPED_TRACE(row.type);
    CComPtr<IDevice> device = AddDevice(row.type);
    ASSERT_TRUE(device);
    CComPtr<_IIntDevice> inner = Inner(device);
    auto expansion = com::Make<FakeExpansion>();
    // Starts from an empty vector and adds one entry per sample, because the highest scan rate
    // depends on how many samples a scan has.
    ASSERT_EQ(inner->ClearVector(), S_OK);
    for (LONG channel = 1; channel <= row.samples; ++channel) {
      ASSERT_EQ(inner->AddToVector(1, expansion, channel, channel - 1, nullptr), S_OK);
    }
    FLOAT actual = 0, minimum = 0, maximum = 0;
    // A million scans per second is above each maximum in the table, the highest being 250000, so
    // the actual rate must come back cut to the maximum.
    ASSERT_EQ(inner->FetchRates(1e6f, &actual, &minimum, &maximum), S_OK);
    EXPECT_FLOAT_EQ(maximum, row.maximum);
    EXPECT_FLOAT_EQ(actual, row.maximum) << "a faster rate runs at the highest";
    const double lowest = 1e6 / row.longestUs;
    EXPECT_NEAR(minimum, lowest, lowest * 1e-6);
    // The limit must hold after the minimum has been rounded to a float. Near 0.006 scans per
    // second one float step moves the period by about 13 us, so a minimum rounded the wrong way
    // gives a period that the driver refuses, and the tolerance above wouldn't notice.
    EXPECT_LE(std::llround(1e6 / static_cast<double>(minimum)), std::llround(row.longestUs));
    // 1000 lies between the lowest and the highest rate of each row, so it must come back
    // unchanged.
    ASSERT_EQ(inner->FetchRates(1000.0f, &actual, &minimum, &maximum), S_OK);
    EXPECT_FLOAT_EQ(actual, 1000.0f) << "a rate within the limits stands";
  }
}

// ---- persistence ----

struct SavedDevices {
  CComPtr<IQvnPersistNode> top;
  CComPtr<IQvnPersistNode> devices;
};

// The top node is initialized first because it supplies the document that the collection needs to
// create its own node. That node becomes part of the tree only with the final append. The first
// failing step ends the save and its code is returned, possibly with `saved` half filled.
HRESULT Save(IDevices* devices, SavedDevices* saved) {
  RETURN_IF_FAILED(quendo::CreatePersistNode(&saved->top));
  RETURN_IF_FAILED(saved->top->Initialize(nullptr, quendo::PersistKey(quendo::pkTopLevelNode)));
  CComPtr<IUnknown> document;
  RETURN_IF_FAILED(saved->top->FetchTopLevelNode(&document));
  RETURN_IF_FAILED(CComPtr<IDevices>(devices).As<IQvnPersist>()->CreateOwnNode(document, &saved->devices));
  return saved->top->AppendNode(saved->devices);
}

TEST_F(DeviceObjectTest, SavedDevicesComeBackWithTypeNameComputerAndSettings) {
  CComPtr<IDevice> pelmora;
  ASSERT_EQ(devices_->Add(dtPelmora100, CComVariant(CComBSTR(std::u16string_view(u"<Local>"))), &pelmora), S_OK);
  ASSERT_EQ(pelmora->put_Name(CComBSTR(std::u16string_view(u"Rig"))), S_OK);
  // The settings are moved away from their defaults (buffer 1000000 to 5000, auto sizing on to
  // off, the jumper from set to cleared), so a value that was never loaded can't pass for a saved
  // one.
  ASSERT_EQ(pelmora->put_ClockSource(dcsExternal), S_OK);
  ASSERT_EQ(pelmora->put_BufferSize(5000), S_OK);
  ASSERT_EQ(pelmora->put_AutoSizeBuffers(VARIANT_FALSE), S_OK);
  ASSERT_EQ(pelmora->put_IdleInterval(250), S_OK);
  CComPtr<IPelmora100> hundred = pelmora.As<IPelmora100>();
  ASSERT_EQ(hundred->put_DifferentialMode(VARIANT_TRUE), S_OK);
  ASSERT_EQ(hundred->put_BipolarJumperSetting(VARIANT_FALSE), S_OK);
  CComPtr<IDevice> unit = AddDevice(dtPelmora2000);
  ASSERT_EQ(unit.As<IPelmora2000>()->put_ExternalClockDivisor(9), S_OK);

  SavedDevices file;
  ASSERT_EQ(Save(devices_, &file), S_OK) << TakeErrorText();

  // Loads into a second acquisition of the same system, whose device collection is separate from
  // the one that was saved.
  CComPtr<IAcq> other;
  ASSERT_EQ(system_->Add(&other), S_OK);
  CComPtr<IDevices> loaded;
  ASSERT_EQ(other->get_Devices(&loaded), S_OK);
  ASSERT_EQ(loaded.As<IQvnPersist>()->ConsumeOwnNode(file.devices), S_OK);
  // Loading must not leave an error text behind, even though it returned S_OK.
  EXPECT_EQ(TakeErrorText(), "");

  LONG count = 0;
  ASSERT_EQ(loaded->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  CComPtr<IDevice> first;
  ASSERT_EQ(loaded->get_Item(1, &first), S_OK);
  DeviceType type = dtUnknown;
  ASSERT_EQ(first->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, dtPelmora100);
  EXPECT_EQ(NameOf(first), "Rig");
  // The computer name is read from the implementing class, so the interface pointer is cast down
  // and the result checked before use.
  auto* device = dynamic_cast<quendo::Device*>(first.Get());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->ComputerName(), u"<Local>");
  // Each variable starts at a value other than the one expected after loading, so a getter that
  // writes nothing is noticed.
  DeviceClockSource clock = dcsInternal;
  LONG buffer = 0, idle = 0;
  VARIANT_BOOL autoSize = 1, differential = 0, bipolar = 1;
  ASSERT_EQ(first->get_ClockSource(&clock), S_OK);
  ASSERT_EQ(first->get_BufferSize(&buffer), S_OK);
  ASSERT_EQ(first->get_AutoSizeBuffers(&autoSize), S_OK);
  ASSERT_EQ(first->get_IdleInterval(&idle), S_OK);
  ASSERT_EQ(first.As<IPelmora100>()->get_DifferentialMode(&differential), S_OK);
  ASSERT_EQ(first.As<IPelmora100>()->get_BipolarJumperSetting(&bipolar), S_OK);
  EXPECT_EQ(clock, dcsExternal);
  EXPECT_EQ(buffer, 5000);
  EXPECT_EQ(autoSize, 0);
  EXPECT_EQ(idle, 100) << "the idle interval is not saved";
  // Put as VARIANT_TRUE, which is -1, but read back as 1.
  EXPECT_EQ(differential, 1);
  EXPECT_EQ(bipolar, 0);

  CComPtr<IDevice> second;
  ASSERT_EQ(loaded->get_Item(2, &second), S_OK);
  LONG divisor = 0;
  ASSERT_EQ(second.As<IPelmora2000>()->get_ExternalClockDivisor(&divisor), S_OK);
  EXPECT_EQ(divisor, 9);
  LONG index = 0;
  ASSERT_EQ(second->get_Index(&index), S_OK);
  // The order of the devices survives too: the second one saved is numbered 2 again.
  EXPECT_EQ(index, 2);
}

// Each child collection is saved under its own element name, in the order
// the device's reader looks them up.
TEST_F(DeviceObjectTest, ASavedDeviceNamesEachOfItsCollections) {
  AddDevice(dtOstrane2000);
  SavedDevices file;
  ASSERT_EQ(Save(devices_, &file), S_OK) << TakeErrorText();
  CComPtr<IQvnPersistNode> device;
  // Nodes count their children from 0, while the collections' get_Item counts from 1.
  ASSERT_EQ(file.devices->LoadChildByIndex(0, &device), S_OK);
  ASSERT_NE(device, nullptr);
  LONG count = 0;
  ASSERT_EQ(device->get_ChildCount(&count), S_OK);
  std::vector<std::string> names;
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IQvnPersistNode> child;
    ASSERT_EQ(device->LoadChildByIndex(i, &child), S_OK);
    CComPtr<IUnknown> dom;
    // The persist node is asked for its underlying DOM node, because the element name is what the
    // saved document really contains.
    ASSERT_EQ(child.As<IQvnPersistNodeXML>()->GetDOMNodePtr(&dom), S_OK);
    names.push_back(dom.As<quendo::IXMLDOMNode>()->DomNode().name());
  }
  // Comparing the whole vector also fails on an extra child, a missing one or a changed order, any
  // of which would alter the saved format.
  EXPECT_EQ(names, (std::vector<std::string>{"AnalogInputs", "AnalogOutputs", "DigitalIOs", "Counters", "TimerOutputs"}));
}

// ---- removal ----

TEST_F(DeviceObjectTest, RemovalChecksTheIndexFirstAndNamesWhatItCannotFind) {
  AddDevice(dtOstrane2000);
  // With one device in the collection these are just below the first index, just past the last,
  // and negative.
  for (const LONG index : {0L, 2L, -5L}) {
    EXPECT_EQ(devices_->RemoveByIndex(index), VYX_E_INDEX_OUT_OF_RANGE) << index;
    TakeErrorText();
  }
  EXPECT_EQ(devices_->RemoveByName(CComBSTR(std::u16string_view(u"nothing"))), VYX_E_NAME_NOT_FOUND);
  TakeErrorText();
  AddDevice(dtPelmora2000);
  // Names are matched without regard to case: "ostrane2000" finds "Ostrane2000".
  ASSERT_EQ(devices_->RemoveByName(CComBSTR(std::u16string_view(u"ostrane2000"))), S_OK);
  CComPtr<IDevice> left;
  ASSERT_EQ(devices_->get_Item(1, &left), S_OK);
  EXPECT_EQ(NameOf(left), "Pelmora2000");
  LONG index = 0;
  ASSERT_EQ(left->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1) << "renumbered";
  ASSERT_EQ(devices_->RemoveAll(), S_OK);
  // Starts at -1 so that the expected 0 has to come from the getter.
  LONG count = -1;
  ASSERT_EQ(devices_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

// A device whose channels the scan list refuses to give up (it is armed)
// stays, whether it is removed by index or by name.
TEST_F(DeviceObjectTest, ADeviceTheScanListKeepsStaysInTheCollection) {
  CComPtr<IConfig> config;
  ASSERT_EQ(acq_->get_Config(&config), S_OK);
  CComPtr<IScanList> scanList;
  ASSERT_EQ(config->get_ScanList(&scanList), S_OK);
  // The rig brings a fake device whose state the test can set by hand, tied to the acquisition's
  // real scan list.
  acquisition_test::FakeRig rig = acquisition_test::AddFakeDevice(acq_, scanList);
  ASSERT_EQ(rig.device->put_Name(CComBSTR(std::u16string_view(u"Busy"))), S_OK);
  auto* collection = static_cast<quendo::Devices*>(devices_.Get());
  // Appended through the implementing class, since the interface's Add would create a device of
  // its own instead of taking this one.
  ASSERT_EQ(collection->AppendItem(rig.device->GetUnknown()), S_OK);
  // Waiting for its start is already enough to count as armed; the device need not be acquiring
  // yet.
  rig.device->state = asWaitingForStart;

  EXPECT_EQ(devices_->RemoveByName(CComBSTR(std::u16string_view(u"busy"))), VYX_E_ARMED);
  EXPECT_EQ(TakeErrorText(), "Operation not available while the acquisition is armed.");
  // The refusal by name must have left the device in place, or index 1 would now be out of range
  // instead of armed.
  EXPECT_EQ(devices_->RemoveByIndex(1), VYX_E_ARMED);
  EXPECT_EQ(TakeErrorText(), "Operation not available while the acquisition is armed.");
  LONG count = 0;
  ASSERT_EQ(devices_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);

  rig.device->state = asIdle;
  // Once idle, the same call succeeds, so the refused attempts left nothing behind that blocks a
  // later removal.
  EXPECT_EQ(devices_->RemoveByName(CComBSTR(std::u16string_view(u"busy"))), S_OK);
  ASSERT_EQ(devices_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace devices_test
