// A system object made on fake hardware in the test thread's apartment, closed and let go after each test.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "com/apartment.h"
#include "devices_fake_hardware.h"
#include "module/server.h"
#include "quendo/system.h"

namespace devices_test {

class SystemOnFakeHardware : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    scope_.emplace(hardware_);
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
  }
  void TearDown() override {
    system_->Close();
    system_.Release();
    scope_.reset();
    CoUninitialize();
  }

  FakeHardware hardware_;
  std::optional<FakeHardwareScope> scope_;
  CComPtr<IVyxSystem> system_;
};

}  // namespace devices_test
