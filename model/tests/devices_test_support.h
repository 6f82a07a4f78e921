// What the device tests share: an acquisition of a fresh system built over
// the recording hardware fake, and reading back error texts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "com/ccomvariant.h"
#include "devices_fake_hardware.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/devices.h"
#include "quendo/errors.h"
#include "quendo/system.h"

namespace devices_test {

using acquisition_test::NameOf;
using acquisition_test::TakeErrorText;

// A missing optional argument.
inline VARIANT Missing() { return com::MissingArgument(); }

class AcqFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    scope_.emplace(hardware_);
  }
  // Builds the acquisition: it reads the installed devices now.
  void Build() {
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
  }
  void TearDown() override {
    devices_.Release();
    acq_.Release();
    system_.Release();
    scope_.reset();
    CoUninitialize();
  }

  CComPtr<IDevice> AddDevice(DeviceType type) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->Add(type, Missing(), &device), S_OK);
    return device;
  }

  FakeHardware hardware_;
  std::optional<FakeHardwareScope> scope_;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
};

}  // namespace devices_test
