// A test fixture base for one acquisition on this process's own copy of the
// default simulated machine, reached as a client program reaches it (the
// model's class recorded by qvnregsvr, the system object created by
// CoCreateInstance) in a single-threaded apartment, as a GUI's. A fixture
// calls OpenAcquisition() in its SetUp and CloseAcquisition() last in its
// TearDown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "com/testing/error_text.h"
#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/class_factory.h"
#include "com/error_info.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/devices.h"
#include "quendo/scan_list.h"
#include "quendo/system.h"

namespace vorq::testing {

class ClientAcquisitionTest : public ::testing::Test {
 protected:
  // Starts the machine in a fresh folder named after `prefix` and opens a new
  // acquisition with its devices, configuration and scan list.
  void OpenAcquisition(const std::string& prefix, const char* registrar) {
    const ClientMachine client = StartClientMachine(prefix, registrar);
    folder_ = client.folder;
    ASSERT_TRUE(client.ok()) << client.error;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    apartment_ = true;
    ASSERT_EQ(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                               reinterpret_cast<void**>(&system_)),
              S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
    ASSERT_EQ(acq_->get_Config(&config_), S_OK);
    ASSERT_EQ(config_->get_ScanList(&scanList_), S_OK);
  }

  // Stops the acquisition, releases the model, leaves the apartment and stops
  // the machine; every driver service must have stopped.
  void CloseAcquisition() {
    if (acq_) acq_->Abort();
    scanList_.Release();
    config_.Release();
    devices_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    if (apartment_) CoUninitialize();
    apartment_ = false;
    EXPECT_EQ(StopPrivateMachine(folder_), std::vector<std::string>{});
  }

  CComPtr<IDevice> AddDevice(DeviceType type) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->Add(type, com::MissingArgument(), &device), S_OK) << TakeErrorText();
    return device;
  }

  // The channels of a new analog input of `type` on `base`.
  CComPtr<IInputChannels> AddInput(IDevice* device, AnalogInputType type, DeviceBaseChannel base) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(inputs->Add(type, base, com::MissingArgument(), &input), S_OK) << TakeErrorText();
    CComPtr<IInputChannels> channels;
    if (input) {
      EXPECT_EQ(input->get_Channels(&channels), S_OK);
    }
    return channels;
  }

  // The description of the error the last failed call left, taking it.
  static std::string TakeErrorText() { return com::testing::TakeErrorText(""); }

  std::filesystem::path folder_;
  bool apartment_ = false;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
  CComPtr<IConfig> config_;
  CComPtr<IScanList> scanList_;
};

}  // namespace vorq::testing
