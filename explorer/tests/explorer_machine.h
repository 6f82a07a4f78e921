// The explorer's tests on this process's own copy of the default simulated
// machine: a registry and runtime folder of the test's own, the model's class
// recorded by qvnregsvr, and a system object created as the explorer creates
// it (CoCreateInstance in the multithreaded apartment), with one acquisition.
// The GUI's boxes and dialogs go through recording services.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/brisel_pictures.h"
#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/class_factory.h"
#include "com/error_info.h"
#include "kernel/window_thread.h"
#include "private_machine.h"
#include "quendo/acquisition.h"
#include "quendo/devices.h"
#include "quendo/system.h"
#include "registry/database.h"
#include "sim/machine.h"
#include "testing/qt_offscreen.h"
#include "testing/temp_folder.h"
#include "ui/apartment_pump.h"
#include "ui/testing/recording_services.h"

namespace explorer_test {

inline QString Artifact(const char* name) { return QStringLiteral(QUENDO_ARTIFACTS_DIR "/") + name; }

class ExplorerMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::OffscreenApp();
    explorer::AddBriselPictures();
    const vorq::testing::ClientMachine client = vorq::testing::StartClientMachine("quendo-explorer", QVN_REGSVR);
    folder_ = client.folder;
    ASSERT_TRUE(client.ok()) << client.error;
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    apartment_ = true;
    ASSERT_EQ(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid,
                               reinterpret_cast<void**>(&system_)),
              S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    // A unit waited on where the windows run fails the test there and then.
    kernel::SetUnitWaitOnWindowThreadHandler(
        [](const char* where) { ADD_FAILURE() << where << " began on the windows' thread"; });
  }

  void TearDown() override {
    kernel::SetUnitWaitOnWindowThreadHandler(nullptr);
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    if (apartment_) CoUninitialize();
    EXPECT_EQ(vorq::testing::StopPrivateMachine(folder_), std::vector<std::string>{});
  }

  // The names of the acquisition's devices, in order.
  std::vector<std::string> DeviceNames() const {
    CComPtr<IDevices> devices;
    EXPECT_EQ(acq_->get_Devices(&devices), S_OK);
    LONG count = 0;
    EXPECT_EQ(devices->get_Count(&count), S_OK);
    std::vector<std::string> names;
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IDevice> device;
      EXPECT_EQ(devices->get_Item(i, &device), S_OK);
      CComBSTR name;
      EXPECT_EQ(device->get_Name(&name), S_OK);
      names.push_back(name.ToUtf8());
    }
    return names;
  }

  CComPtr<IDevice> AddDevice(DeviceType type) const {
    CComPtr<IDevices> devices;
    EXPECT_EQ(acq_->get_Devices(&devices), S_OK);
    CComPtr<IDevice> device;
    EXPECT_EQ(devices->Add(type, com::MissingArgument(), &device), S_OK);
    return device;
  }

  std::filesystem::path folder_;
  bool apartment_ = false;
  ui::testing::RecordingServices services_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
};

// The whole program's tests: the GUI thread serves the model's waits as
// the explorer's does, and projects are made in a folder of the test's own
// (the working folder while the test runs).
class ExplorerProgramMachine : public ExplorerMachine {
 protected:
  void SetUp() override {
    ExplorerMachine::SetUp();
    if (HasFatalFailure()) return;
    ui::InstallApartmentPump();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(projects_.path());
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    ui::RemoveApartmentPump();
    ExplorerMachine::TearDown();
  }

  test_support::TempFolder projects_{"quendo-brisel-program"};
  std::filesystem::path previous_;
};

}  // namespace explorer_test
