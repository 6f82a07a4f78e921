// An acquisition with one Ostrane/2000 board on the default simulated
// machine, its model created in this process's single-threaded apartment
// (as a GUI's), for the tests of the windows that edit its objects.
#pragma once

#include <gtest/gtest.h>

#include "api_fixture.h"
#include "com/apartment.h"
#include "com/ccomvariant.h"
#include "com/error_info.h"
#include "module/server.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/system.h"

namespace vorq::api::testing {

// An optional argument left out.
inline VARIANT Missing() {
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

class BoardTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
    ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &board_), S_OK);
  }
  void TearDown() override {
    board_.Release();
    devices_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    CoUninitialize();
    ApiTest::TearDown();
  }

  // Channel `index` (from 1) of a new analog input of `type` on `base`.
  CComPtr<IInputChannel> AddInput(AnalogInputType type, DeviceBaseChannel base, LONG index = 1) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(board_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(inputs->Add(type, base, Missing(), &input), S_OK);
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(input->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(index, &channel), S_OK);
    return channel;
  }

  // Port `index` (from 1) of a new digital I/O card of `type` at `address`
  // on `device` (the board when none is named).
  CComPtr<IPort> AddPort(DigitalIOType type, DeviceBaseAddress address, LONG index, IDevice* device = nullptr) {
    CComPtr<IDigitalIOs> cards;
    EXPECT_EQ((device ? device : board_.Get())->get_DigitalIOs(&cards), S_OK);
    CComPtr<IDigitalIO> card;
    EXPECT_EQ(cards->Add(type, address, CComVariant(0L), &card), S_OK);
    CComPtr<IPorts> ports;
    EXPECT_EQ(card->get_Ports(&ports), S_OK);
    CComPtr<IPort> port;
    EXPECT_EQ(ports->get_Item(index, &port), S_OK);
    return port;
  }

  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
  CComPtr<IDevice> board_;
};

}  // namespace vorq::api::testing
