// A stand-in for a device of an acquisition until the device engine exists:
// one device with one expansion and one scannable channel, parented like the
// real ones (channel -> expansion -> device -> acquisition), so that the real
// scan list builds its device table from it, arms it, reads its state and
// relays the device events it fires.
#pragma once

#include <vector>

#include "base/vyx_base.h"
#include "com/event_source.h"
#include "contract_stubs.h"
#include "quendo/acquisition.h"
#include "quendo/events.h"
#include "quendo/scan_list.h"

namespace acquisition_test {

inline constexpr CLSID CLSID_FakeDevice = com::Guid("5C0B9D7E-0E51-4B36-9C1B-2A6F7D0C3E11");

class FakeDevice final
    : public contract_stubs::IdleBufferStubs<
          contract_stubs::DeviceStubs<quendo::VyxBase<IDevice, _IIntScanListDevice, com::ConnectionPointContainer>>> {
 public:
  FakeDevice() : events_(AddConnectionPoint(DIID__IDeviceEvents, com::SourceLock(ObjectLock()))) {
    SetObjectType(otDevice);
    SetId(1);
  }
  const CLSID& ClassId() const noexcept override { return CLSID_FakeDevice; }

  // What the test makes the device report, and what the scan list did to it.
  AcqState state = asIdle;
  std::vector<const char*> calls;

  // Fires a device event as the device's transfer thread would.
  void FireState(AcqState s) {
    state = s;
    events_.Fire(quendo::device_events::kDeviceAcqStateChanged, {quendo::event_args::Long(s)});
  }
  void FireCompletion(AcqCompletionStatus status) {
    events_.Fire(quendo::device_events::kDeviceCompletionStatusChanged, {quendo::event_args::Long(status)});
  }

  // IDevice
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }

  // _IIntScanListDevice
  HRESULT ClearVector() override { return S_OK; }
  HRESULT AddToVector(LONG, IExpansion*, LONG, LONG, IScannable*) override { return S_OK; }
  HRESULT FetchRates(FLOAT desired, FLOAT* actual, FLOAT* minimum, FLOAT* maximum) override {
    *actual = desired;
    *minimum = 1;
    *maximum = 1000;
    return S_OK;
  }
  HRESULT VqxOpenDevice(BSTR) override { return Record("open"); }
  HRESULT VqxArmDevice(IScanList*, LONG) override {
    state = asWaitingForStart;
    return Record("arm");
  }
  HRESULT SimArm(LONG) override {
    state = asWaitingForStart;
    return Record("simarm");
  }
  HRESULT VqxTrigger() override { return Record("trigger"); }
  HRESULT UserStop() override { return Record("stop"); }
  HRESULT UserDisarm() override {
    state = asIdle;
    return Record("disarm");
  }
  HRESULT Abort() override {
    state = asIdle;
    return Record("abort");
  }
  HRESULT get_Status(AcqState* s) override {
    *s = state;
    return S_OK;
  }
  HRESULT get_CompletionStatus(AcqCompletionStatus* status) override {
    *status = acsPending;
    return S_OK;
  }

 private:
  HRESULT Record(const char* call) {
    calls.push_back(call);
    return S_OK;
  }

  com::ConnectionPoint& events_;
};

class FakeExpansion final : public contract_stubs::ExpansionStubs<quendo::VyxBase<IExpansion>> {
 public:
  FakeExpansion() {
    SetObjectType(otAI);
    SetId(1);
  }
  const CLSID& ClassId() const noexcept override { return CLSID_FakeDevice; }
  HRESULT AddToScanList() override { return E_NOTIMPL; }
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
};

class FakeChannel final : public contract_stubs::ScannableStubs<quendo::VyxBase<IScannable>> {
 public:
  FakeChannel() {
    SetObjectType(otInputChannel);
    SetId(1);
  }
  const CLSID& ClassId() const noexcept override { return CLSID_FakeDevice; }
  HRESULT get_Scannable(VARIANT_BOOL* scannable) override {
    *scannable = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT AddToScanList() override { return E_NOTIMPL; }
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
};

// The device, its expansion and its channel under `acq`, the channel in the
// acquisition's scan list. The test keeps the rig (and so the device) alive,
// as the acquisition's device collection will.
struct FakeRig {
  CComPtr<FakeDevice> device;
  CComPtr<FakeExpansion> expansion;
  CComPtr<FakeChannel> channel;
};

inline FakeRig AddFakeDevice(IAcq* acq, IScanList* scanList) {
  FakeRig rig{com::Make<FakeDevice>(), com::Make<FakeExpansion>(), com::Make<FakeChannel>()};
  EXPECT_EQ(rig.device->SetParent(acq), S_OK);
  EXPECT_EQ(rig.expansion->SetParent(rig.device->GetUnknown()), S_OK);
  EXPECT_EQ(rig.channel->SetParent(rig.expansion->GetUnknown()), S_OK);
  VARIANT append{};
  EXPECT_EQ(scanList->Add(rig.channel, append), S_OK);
  return rig;
}

}  // namespace acquisition_test
