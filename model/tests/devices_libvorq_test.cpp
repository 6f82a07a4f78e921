// The devices through libvorq itself: the installed devices of a temporary
// device configuration store, and opening the default simulated machine's board.
#include <gtest/gtest.h>

#include "api_fixture.h"
#include "devices/device.h"
#include "devices_test_support.h"
#include "testing/temp_registry.h"
#include "vorq/config_store/simulated_machine.h"

namespace devices_test {
namespace {

class DevicesThroughLibvorqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Bench1 is a Pelmora/2000 unit, Lab2 a Pelmora216; code 31 has no model.
    static constexpr vorq::config_store::SimulatedDevice kStore[] = {
        {23, 0, "Bench1", {}}, {31, 0, "Odd", {}}, {4, 0, "Lab2", {}}};
    ASSERT_TRUE(vorq::config_store::writeSimulatedMachineStore(kStore).ok());
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_InstalledDevices(Missing(), &installed_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
  }
  void TearDown() override {
    installed_.Release();
    devices_.Release();
    acq_.Release();
    system_.Release();
    CoUninitialize();
  }

  test_support::TempRegistry registry_{"quendo-devices"};
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IInstalledDevices> installed_;
  CComPtr<IDevices> devices_;
};

TEST_F(DevicesThroughLibvorqTest, TheStoreGivesTwoInstalledDevices) {
  LONG count = 0;
  ASSERT_EQ(installed_->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  CComPtr<IInstalledDevice> lab;
  ASSERT_EQ(installed_->get_ItemByName(CComBSTR(std::u16string_view(u"LAB2")), &lab), S_OK);
  DeviceType type = dtUnknown;
  ASSERT_EQ(lab->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, dtPelmora216);
}

TEST_F(DevicesThroughLibvorqTest, UnknownNamesAndIndexesAreRefusedWithTheirTexts) {
  CComPtr<IDevice> device;
  EXPECT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"ghost")), Missing(), &device),
            VYX_E_HARDWARE_NOT_FOUND);
  EXPECT_EQ(TakeErrorText(), "The device 'ghost' was not found on the system.");
  EXPECT_EQ(installed_->CreateFromIndex(0, &device), VYX_E_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Index must be between 1 and current size (2)");
}

TEST_F(DevicesThroughLibvorqTest, AddedByNameTheDeviceTakesItsModelFromTheStore) {
  CComPtr<IDevice> device;
  ASSERT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"Bench1")), Missing(), &device), S_OK);
  DeviceType type = dtUnknown;
  ASSERT_EQ(device->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, dtPelmora2000);
  // Whatever the list order, the entry picked is the device bound.
  for (LONG index = 1; index <= 2; ++index) {
    CComPtr<IInstalledDevice> entry;
    ASSERT_EQ(installed_->get_Item(index, &entry), S_OK);
    CComBSTR name;
    ASSERT_EQ(entry->get_Name(&name), S_OK);
    CComPtr<IDevice> picked;
    ASSERT_EQ(installed_->CreateFromIndex(index, &picked), S_OK);
    EXPECT_EQ(NameOf(picked), name.ToUtf8());
  }
}

}  // namespace
}  // namespace devices_test

namespace devices_test {
namespace {

// The default simulated machine with its store, its PCI board driven
// through the host: the device opens the real board.
class DevicesOnSimulatedMachineTest : public vorq::api::testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
  }
  void TearDown() override {
    devices_.Release();
    acq_.Release();
    system_.Release();
    CoUninitialize();
    ApiTest::TearDown();
  }

  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
};

TEST_F(DevicesOnSimulatedMachineTest, ManualLockHoldsTheBoardAgainstOtherUsers) {
  CComPtr<IDevice> named;
  ASSERT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"PciBoard")), Missing(), &named), S_OK);
  ASSERT_EQ(named->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  auto* device = dynamic_cast<quendo::Device*>(named.Get());
  ASSERT_NE(device, nullptr);
  EXPECT_NE(device->Handle(), VYX_INVALID_HANDLE);

  // A second device of the same model finds the board taken.
  CComPtr<IDevice> byType;
  ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &byType), S_OK);
  EXPECT_EQ(byType->put_ManualLock(VARIANT_TRUE), VYX_E_DEVICE_LOCKED);
  EXPECT_EQ(TakeErrorText(), "Device is currently locked.  Free device and try again.");

  ASSERT_EQ(named->put_ManualLock(VARIANT_FALSE), S_OK);
  EXPECT_EQ(device->Handle(), VYX_INVALID_HANDLE);
  VARIANT_BOOL available = VARIANT_FALSE;
  ASSERT_EQ(byType->IsDeviceAvailable(&available), S_OK);
  EXPECT_TRUE(available) << "free again once the lock is let go";
}

}  // namespace
}  // namespace devices_test
