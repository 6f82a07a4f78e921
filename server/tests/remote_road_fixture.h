// The road to "\\OTHER": this test process is the client whose model
// reaches the other computer through its remote-device gateway; a second
// registry and simulated machine, served by the quendo-server daemon in a
// process of its own, play the other computer. The fixture lists installed
// devices, adds the Ostrane/2000 board by name and runs its two inputs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "other_computer.h"
#include "quendo/conditions.h"

namespace remote_test {

using devices_test::Missing;
using devices_test::TakeErrorText;
using devices_test::WaitFor;

inline CComVariant Text(const char16_t* text) { return CComVariant(CComBSTR(std::u16string_view(text))); }

class RemoteRoadTest : public devices_test::RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string clientRegistry = (folder_ / "registry.db").string();
    // The server's class is known here too: the model looks it up first.
    ASSERT_TRUE(remote_test::RegisterModule(clientRegistry, QUENDO_SERVER_MODULE));
    other_ = std::make_unique<remote_test::OtherComputer>(folder_ / "other", clientRegistry, otherAddress_);
    if (!otherAddresses_.empty()) other_->SetServerAddresses(otherAddresses_);
    ASSERT_TRUE(other_->Start(launcher_)) << other_->error();
    ConfigureComputer("OTHER", other_->port(), other_->secretFile(), otherAddress_);
    ostrane_ = InstalledNameOfType(acq_, dtOstrane2000);
    ASSERT_FALSE(ostrane_.empty());
  }
  void TearDown() override {
    RoadAcquisitionTest::TearDown();
    other_.reset();
  }

  static std::u16string InstalledNameOfType(IAcq* acq, DeviceType wanted, const VARIANT& computer = Missing()) {
    CComPtr<IInstalledDevices> installed;
    EXPECT_EQ(acq->get_InstalledDevices(computer, &installed), S_OK) << TakeErrorText();
    LONG count = 0;
    if (!installed || FAILED(installed->get_Count(&count))) return {};
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IInstalledDevice> item;
      DeviceType type = dtUnknown;
      CComBSTR name;
      if (SUCCEEDED(installed->get_Item(i, &item)) && SUCCEEDED(item->get_DeviceType(&type)) && type == wanted &&
          SUCCEEDED(item->get_Name(&name))) {
        return std::u16string(com::BstrView(name));
      }
    }
    return {};
  }

  std::vector<std::u16string> InstalledNames(const VARIANT& computer, std::u16string* computerName = nullptr) {
    CComPtr<IInstalledDevices> installed;
    EXPECT_EQ(acq_->get_InstalledDevices(computer, &installed), S_OK) << TakeErrorText();
    std::vector<std::u16string> names;
    LONG count = 0;
    if (!installed || FAILED(installed->get_Count(&count))) return names;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IInstalledDevice> item;
      CComBSTR name;
      EXPECT_EQ(installed->get_Item(i, &item), S_OK);
      EXPECT_EQ(item->get_Name(&name), S_OK);
      names.emplace_back(com::BstrView(name));
    }
    if (computerName) {
      CComBSTR text;
      EXPECT_EQ(installed->get_ComputerName(&text), S_OK);
      *computerName = com::BstrView(text);
    }
    return names;
  }

  CComPtr<IDevice> AddOstrane(IAcq* acq, const VARIANT& computer) {
    CComPtr<IDevices> devices;
    EXPECT_EQ(acq->get_Devices(&devices), S_OK);
    CComPtr<IDevice> device;
    EXPECT_EQ(devices->AddByName(CComBSTR(ostrane_), computer, &device), S_OK) << TakeErrorText();
    return device;
  }

  // 1000 scans of the board's first two inputs at 10 kHz in a new acquisition
  // of the system, read back in volts.
  std::vector<float> RunTwoInputs(const VARIANT& computer) {
    CComPtr<IAcq> acq;
    EXPECT_EQ(system_->Add(&acq), S_OK);
    CComPtr<IDevice> device = AddOstrane(acq, computer);
    if (!device) return {};
    AddTwoInputs(device);
    CComPtr<IConfig> config;
    EXPECT_EQ(acq->get_Config(&config), S_OK);
    EXPECT_EQ(config->put_ScanRate(10000.0f), S_OK);
    EXPECT_EQ(config->put_ScanCount(1000), S_OK);
    EXPECT_EQ(acq->Arm(), S_OK) << TakeErrorText();
    CComPtr<IDataStore> store;
    EXPECT_EQ(acq->get_DataStore(&store), S_OK);
    AcqCompletionStatus status = acsPending;
    EXPECT_TRUE(WaitFor([&] { return SUCCEEDED(acq->get_CompletionStatus(&status)) && status != acsPending; }));
    EXPECT_EQ(status, acsComplete);
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_TRUE(WaitFor([&] {
      return SUCCEEDED(store->FetchData(&data, CComVariant(1000), &returned)) && returned == 1000;
    })) << TakeErrorText();
    std::vector<float> values;
    for (const float v : data.Access<float>()) values.push_back(v);
    acq->Abort();
    device.Release();
    return values;
  }

  // Where the other computer's server listens and what starts it there; a
  // fixture that puts it in a network namespace of its own changes both.
  std::string otherAddress_ = "127.0.0.1";
  std::vector<std::string> otherAddresses_;  // all it listens on, when more than that
  std::vector<std::string> launcher_;
  std::unique_ptr<remote_test::OtherComputer> other_;
  std::u16string ostrane_;
};

}  // namespace remote_test
