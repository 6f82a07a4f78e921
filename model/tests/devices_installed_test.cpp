// The installed devices and adding devices by name or from the list, over
// the recording hardware fake; which computer a name means.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "com/testing/leak_check.h"
#include "devices/local_computer.h"
#include "devices/remote_client/remote_gateway.h"
#include "devices_test_support.h"

namespace devices_test {
namespace {

// Checks the list of installed devices, and adding devices by name, by list entry or for a named
// computer, against a fake that records library calls and can be told to fail. SetUp seeds the
// fake with three entries, and a test changes the fake before the acquisition is built when the
// change has to affect building, because the list is read then. Tests that expect building to
// succeed mostly call Build, while those about failures during building create the system and call
// Add themselves. Results are judged by return code, by the error text left behind and by the
// recorded calls.
class InstalledDevicesTest : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    // Codes 23 and 4 map to models and 31 does not, so three stored entries give a list of two,
    // with Lab2 moving up to position 2.
    hardware_.devices = {{"Bench1", 23}, {"Odd", 31}, {"Lab2", 4}};
  }

  // Leaving the computer name out asks for this computer's list. EXPECT is used because ASSERT
  // contains a plain return, which does not compile in a function that returns a value.
  CComPtr<IInstalledDevices> Installed() {
    CComPtr<IInstalledDevices> installed;
    EXPECT_EQ(acq_->get_InstalledDevices(Missing(), &installed), S_OK);
    return installed;
  }

  static CComVariant Text(const char16_t* text) { return CComVariant(CComBSTR(std::u16string_view(text))); }
};

TEST_F(InstalledDevicesTest, ListsTheModelledDevicesOfTheStore) {
  Build();
  CComPtr<IInstalledDevices> installed = Installed();
  LONG count = 0;
  ASSERT_EQ(installed->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2) << "code 31 has no model";
  EXPECT_EQ(NameOf(installed), "Installed Devices");
  const struct {
    const char* name;
    DeviceType type;
  } expected[] = {{"Bench1", dtPelmora2000}, {"Lab2", dtPelmora216}};
  // The list counts from 1 and the array from 0, hence i - 1: item 2 is compared with expected[1],
  // Lab2, though it is third in the store.
  for (LONG i = 1; i <= 2; ++i) {
    CComPtr<IInstalledDevice> entry;
    ASSERT_EQ(installed->get_Item(i, &entry), S_OK);
    CComBSTR name;
    ASSERT_EQ(entry->get_Name(&name), S_OK);
    EXPECT_EQ(name.ToUtf8(), expected[i - 1].name);
    DeviceType type = dtUnknown;
    ASSERT_EQ(entry->get_DeviceType(&type), S_OK);
    EXPECT_EQ(type, expected[i - 1].type);
    // Starts at a value other than -1, so the check passes only if the call wrote the -1 itself.
    LONG index = 0;
    ASSERT_EQ(entry->get_Index(&index), S_OK);
    EXPECT_EQ(index, -1) << "entries are not numbered";
  }
  CComBSTR computer;
  ASSERT_EQ(installed->get_ComputerName(&computer), S_OK);
  EXPECT_EQ(computer.ToUtf8(), quendo::ThisComputerName());
  // The library's own error report is switched off by the system before it
  // builds the acquisition, and again by the enumeration.
  EXPECT_EQ(hardware_.Count("handler off"), 2);
  // Find gives -1 for a call never recorded, which would also satisfy this comparison; the count
  // of 2 just above rules that case out.
  EXPECT_LT(hardware_.Find("handler off"), hardware_.Find("count"));
}

TEST_F(InstalledDevicesTest, AddFailsWhenTheLibrarysErrorHandlerCannotBeSwitchedOff) {
  hardware_.handlerError = VYX_ERROR_INTERNAL;
  ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
  EXPECT_EQ(system_->Add(&acq_), VYX_E_HARDWARE_CALL);
  // Error information is a single slot per thread, so it is taken before further calls could
  // replace it.
  const acquisition_test::ReportedError error = acquisition_test::TakeError();
  EXPECT_EQ(error.description, "Failed to set default error handler.");
  EXPECT_EQ(error.interfaceId, IVyxSystem::iid);
  EXPECT_EQ(acq_, nullptr);
  // Starts at -1 so that the 0 expected below must come from the call: the failed Add left nothing
  // in the collection.
  LONG count = -1;
  ASSERT_EQ(system_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(hardware_.Find("count"), -1) << "no acquisition was built";
}

// The listing goes on past such an entry and still succeeds; the failure is
// left as error information for whoever looks.
TEST_F(InstalledDevicesTest, EntriesWhosePropertiesCannotBeReadAreReportedAndLeftOut) {
  // Bench1 is the entry spoiled. With Odd dropped for want of a model, Lab2 alone remains, at
  // position 1.
  hardware_.devices[0].propertiesFail = true;
  ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
  // Clears whatever error an earlier call left on this thread, so the one found after the
  // successful Add was put there by Add.
  SetErrorInfo(0, nullptr);
  ASSERT_EQ(system_->Add(&acq_), S_OK);
  const acquisition_test::ReportedError error = acquisition_test::TakeError();
  EXPECT_EQ(error.description, "Failed to get device properties.");
  EXPECT_EQ(error.interfaceId, IInstalledDevices::iid);
  CComPtr<IInstalledDevices> installed = Installed();
  LONG count = 0;
  ASSERT_EQ(installed->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1);
  CComPtr<IInstalledDevice> entry;
  ASSERT_EQ(installed->get_Item(1, &entry), S_OK);
  CComBSTR name;
  ASSERT_EQ(entry->get_Name(&name), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Lab2") << "the entries after it are listed";
}

TEST_F(InstalledDevicesTest, AFailedListFailsTheAcquisition) {
  // Unlike one entry's unreadable properties, a failure of the list call itself makes Add fail.
  hardware_.listError = VYX_ERROR_INTERNAL;
  ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
  EXPECT_EQ(system_->Add(&acq_), VYX_E_HARDWARE_CALL);
  EXPECT_EQ(TakeErrorText(), "Failed to get system device list.");
}

// The list buffer follows the count the list itself gives, not an earlier one.
TEST_F(InstalledDevicesTest, ADeviceAddedAfterTheCountIsStillListed) {
  // The count claims 1 while the store holds 3. The first list call is made for 1, the list
  // reports 3, and a second call is made for 3. The result is 2 because Odd is still left out.
  hardware_.reportedCount = 1;
  Build();
  LONG count = 0;
  ASSERT_EQ(Installed()->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(hardware_.Count("list 1"), 1);
  EXPECT_EQ(hardware_.Count("list 3"), 1);
}

TEST_F(InstalledDevicesTest, CreateFromIndexOutsideTheListNamesTheCount) {
  Build();
  CComPtr<IInstalledDevices> installed = Installed();
  // The valid range is 1 to 2, so 0 and 3 are the nearest values outside it on either side, and -1
  // covers negatives.
  for (const LONG index : {0L, 3L, -1L}) {
    CComPtr<IDevice> device;
    EXPECT_EQ(installed->CreateFromIndex(index, &device), VYX_E_INDEX_OUT_OF_RANGE) << index;
    EXPECT_EQ(TakeErrorText(), "Index must be between 1 and current size (2)");
    EXPECT_EQ(device, nullptr);
  }
  // The index is valid here, so the missing output pointer is the only thing to refuse.
  EXPECT_EQ(installed->CreateFromIndex(1, nullptr), VYX_E_NULL_POINTER);
}

// Two devices of one model: the one picked is the one opened.
TEST_F(InstalledDevicesTest, CreateFromIndexBindsTheDevicePicked) {
  // Both entries have code 23, so the type cannot tell them apart; only the name shows which one
  // was bound.
  hardware_.devices = {{"First", 23}, {"Second", 23}};
  Build();
  CComPtr<IDevice> device;
  ASSERT_EQ(Installed()->CreateFromIndex(2, &device), S_OK);
  EXPECT_EQ(NameOf(device), "Second");
  CComPtr<_IIntDevice> inner;
  ASSERT_EQ(device.QueryInterface(&inner), S_OK);
  VARIANT_BOOL byName = VARIANT_FALSE;
  ASSERT_EQ(inner->get_OpenByName(&byName), S_OK);
  EXPECT_TRUE(byName);
  // The recorded open shows which name reaches the library, which the device's own properties
  // could not prove.
  ASSERT_EQ(inner->VqxOpenDevice(nullptr), S_OK);
  EXPECT_EQ(hardware_.Count("open Second"), 1);
  EXPECT_EQ(hardware_.Count("open First"), 0);
  ASSERT_EQ(inner->VqxCloseDevice(), S_OK);
}

TEST_F(InstalledDevicesTest, AddByNameBindsTheInstalledDevice) {
  Build();
  CComPtr<IDevice> device;
  // The lower-case spelling must still match Bench1, so names are compared without regard to case.
  ASSERT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"bench1")), Missing(), &device), S_OK);
  EXPECT_EQ(NameOf(device), "Bench1") << "the store's spelling, which the library opens";
  DeviceType type = dtUnknown;
  ASSERT_EQ(device->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, dtPelmora2000);
  // Unlike an installed entry, which reports -1, a device added to the collection is numbered, and
  // the first gets 1.
  LONG index = 0;
  ASSERT_EQ(device->get_Index(&index), S_OK);
  EXPECT_EQ(index, 1);
  CComPtr<_IIntDevice> inner;
  ASSERT_EQ(device.QueryInterface(&inner), S_OK);
  VARIANT_BOOL byName = VARIANT_FALSE;
  ASSERT_EQ(inner->get_OpenByName(&byName), S_OK);
  EXPECT_TRUE(byName);
}

TEST_F(InstalledDevicesTest, AddByNameRefusesWhatTheLibraryDoesNotList) {
  Build();
  CComPtr<IDevice> device;
  EXPECT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"ghost")), Missing(), &device),
            VYX_E_HARDWARE_NOT_FOUND);
  EXPECT_EQ(TakeErrorText(), "The device 'ghost' was not found on the system.");
  EXPECT_EQ(device, nullptr);

  // Set after Build, so only the lookup made by AddByName meets the failure. Bench1 is in the
  // store, yet the answer must be the hardware error and not "not found".
  hardware_.countFails = true;
  EXPECT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"Bench1")), Missing(), &device), VYX_E_HARDWARE_CALL);
  EXPECT_EQ(TakeErrorText(), "Failed to get installed device count.");
  LONG count = -1;
  // Neither refused call may leave a half-made device in the collection.
  ASSERT_EQ(devices_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(InstalledDevicesTest, LocalNamesMeanThisComputerAndOthersGoToTheRemoteGateway) {
  Build();
  std::string own = quendo::ThisComputerName();
  // Upper-casing shows that this computer's name is matched without regard to case. The unsigned
  // char parameter matters because toupper is undefined for negative values other than EOF.
  std::transform(own.begin(), own.end(), own.begin(), [](unsigned char c) { return std::toupper(c); });
  const CComVariant local[] = {Text(u"<Local>"), Text(u"<local>"), Text(u"0"), Text(u""),
                               CComVariant(CComBSTR::FromUtf8(own)), Missing()};
  for (const CComVariant& name : local) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->Add(dtOstrane2000, name, &device), S_OK);
  }
  CComPtr<IDevice> far;
  // No gateway has been set in this test, so a name that is not local ends in a
  // class-not-registered error that names the computer.
  EXPECT_EQ(devices_->Add(dtOstrane2000, Text(u"faraway"), &far), REGDB_E_CLASSNOTREG);
  EXPECT_NE(TakeErrorText().find("'faraway' cannot be reached"), std::string::npos);
  CComPtr<IInstalledDevices> remote;
  EXPECT_EQ(acq_->get_InstalledDevices(Text(u"faraway"), &remote), REGDB_E_CLASSNOTREG);
  EXPECT_NE(TakeErrorText().find("QuendoServer.QvnServer.1"), std::string::npos);

  CComPtr<IInstalledDevices> mine;
  ASSERT_EQ(acq_->get_InstalledDevices(Text(u"<Local>"), &mine), S_OK);
  // Compares pointers, not contents: asking for the local computer by name must return the very
  // same list object.
  EXPECT_EQ(mine, Installed()) << "this computer's list is the acquisition's own";
}

// Another computer reached through a gateway that hands out no link of its
// own, so the list's library calls meet the recording fake: a count that
// fails with a lost connection is that computer's answer, not an empty list.
TEST_F(InstalledDevicesTest, AComputerWhoseConnectionWasLostGivesTheLostConnectionNotAnEmptyList) {
  Build();
  struct Gateway final : quendo::RemoteDeviceGateway {
    HRESULT Connect(IUnknown* acquisition, BSTR, IUnknown** server) override {
      // The reference handed out belongs to the caller, so it needs its own AddRef; without it the
      // caller's release would drop one that the acquisition's other holders count on.
      acquisition->AddRef();
      *server = acquisition;
      return S_OK;
    }
    // Unregisters the gateway on every way out of the test, including an early return from ASSERT,
    // so no pointer to this local object stays behind.
    ~Gateway() override { quendo::UseRemoteDeviceGateway(nullptr); }
  } gateway;
  quendo::UseRemoteDeviceGateway(&gateway);
  hardware_.countFails = true;
  hardware_.countFailure = VYX_ERROR_CONNECTION_LOST;
  // Declared after the gateway and therefore released before the gateway is destroyed.
  CComPtr<IInstalledDevices> remote;
  EXPECT_EQ(acq_->get_InstalledDevices(Text(u"faraway"), &remote), VYX_E_HARDWARE_CALL);
  EXPECT_EQ(TakeErrorText(),
            "Failed to get installed device count: the connection to the device's computer was lost.");
  EXPECT_EQ(remote, nullptr);
  // Any other failed count is still an empty list.
  hardware_.countFailure = VYX_ERROR_INTERNAL;
  // countFails is still set and only the code differs, so the error code alone decides between
  // failure and an empty list. ASSERT guards the use of remote below.
  ASSERT_EQ(acq_->get_InstalledDevices(Text(u"faraway"), &remote), S_OK) << TakeErrorText();
  LONG count = -1;
  ASSERT_EQ(remote->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace devices_test
