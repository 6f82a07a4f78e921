// Stand-ins for what the scan list and the configuration meet until the
// device engine exists: an acquisition holding the real configuration (with
// its real scan list) and the real start and stop collections, and devices
// with expansions and channels parented as the real ones will be
// (channel -> expansion -> device -> acquisition).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/testing/error_text.h"
#include "base/create.h"
#include "base/vyx_base.h"
#include "com/error_info.h"
#include "com/event_source.h"
#include "conditions/condition_collections.h"
#include "config/config.h"
#include "fake_acq_core.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/errors.h"
#include "quendo/events.h"
#include "quendo/scan_list.h"
#include "scan_list/scan_list.h"

namespace scan_list_test {

inline constexpr CLSID CLSID_Fake = com::Guid("6B1E4A0C-8D52-4F3B-A4E7-0C9D2B7F5A13");

// Takes the thread's error object: its description, or "<none>".
using com::testing::TakeErrorText;

inline VARIANT Missing() { return com::MissingArgument(); }

class FakeChannel;

// A device whose rates, state and completion status the test sets, and that
// fires device events as its transfer thread would.
class FakeDevice final
    : public contract_stubs::IdleBufferStubs<
          contract_stubs::DeviceStubs<quendo::VyxBase<IDevice, _IIntScanListDevice, com::ConnectionPointContainer>>> {
 public:
  FakeDevice() : events_(AddConnectionPoint(DIID__IDeviceEvents, com::SourceLock(ObjectLock()))) {
    SetObjectType(otDevice);
  }
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }

  // What FetchRates answers: the actual rate is `actual` when set, else the desired one.
  FLOAT actual = 0.0f;
  FLOAT minimum = 1.0f;
  FLOAT maximum = 100000.0f;
  AcqState state = asIdle;
  AcqCompletionStatus completion = acsComplete;
  // What the scan list did: ClearVector calls and the positions handed over.
  int clears = 0;
  std::vector<LONG> vector;
  int rateQuestions = 0;  // FetchRates calls

  void FireState(AcqState s) {
    state = s;
    events_.Fire(quendo::device_events::kDeviceAcqStateChanged, {quendo::event_args::Long(s)});
  }
  void FireActive(bool active) {
    events_.Fire(quendo::device_events::kDeviceActiveChanged, {quendo::event_args::Flag(active)});
  }
  void FireCompletion(AcqCompletionStatus status) {
    completion = status;
    events_.Fire(quendo::device_events::kDeviceCompletionStatusChanged, {quendo::event_args::Long(status)});
  }
  void FireFinished() { events_.Fire(quendo::device_events::kDeviceAcqFinished); }
  void FireStarted() { events_.Fire(quendo::device_events::kDeviceAcqStarted); }
  void FireData(LONG device, LONG scan) {
    events_.Fire(quendo::device_events::kDeviceDataAvailable,
                 {quendo::event_args::NoData(), quendo::event_args::Long(device), quendo::event_args::Long(scan)});
  }
  std::size_t Listeners() const { return events_.ConnectionCount(); }

  // IDevice
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
  // _IIntScanListDevice
  HRESULT ClearVector() override {
    ++clears;
    vector.clear();
    return S_OK;
  }
  HRESULT AddToVector(LONG, IExpansion*, LONG, LONG position, IScannable*) override {
    vector.push_back(position);
    return S_OK;
  }
  HRESULT FetchRates(FLOAT desired, FLOAT* a, FLOAT* mn, FLOAT* mx) override {
    ++rateQuestions;
    *a = actual != 0.0f ? actual : desired;
    *mn = minimum;
    *mx = maximum;
    return S_OK;
  }
  HRESULT VqxOpenDevice(BSTR) override { return S_OK; }
  HRESULT VqxArmDevice(IScanList*, LONG) override { return Arm(); }
  HRESULT SimArm(LONG) override { return Arm(); }
  HRESULT VqxTrigger() override { return S_OK; }
  HRESULT UserStop() override { return S_OK; }
  HRESULT UserDisarm() override {
    state = asIdle;
    return S_OK;
  }
  HRESULT Abort() override { return UserDisarm(); }
  HRESULT get_Status(AcqState* s) override {
    *s = state;
    return S_OK;
  }
  HRESULT get_CompletionStatus(AcqCompletionStatus* status) override {
    *status = completion;
    return S_OK;
  }

  std::vector<CComPtr<IUnknown>> expansions;  // owned, as a device owns its collections

 private:
  HRESULT Arm() {
    state = asWaitingForStart;
    completion = acsPending;
    return S_OK;
  }
  com::ConnectionPoint& events_;
};

class FakeExpansion final : public contract_stubs::ExpansionStubs<quendo::VyxBase<IExpansion>> {
 public:
  explicit FakeExpansion(ObjectType type) { SetObjectType(type); }
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }

  // Appends each of its channels, as a real expansion does.
  HRESULT AddToScanList() override;
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }

  std::vector<CComPtr<FakeChannel>> channels;
};

class FakeChannel final : public contract_stubs::ScannableStubs<quendo::VyxBase<IScannable, _IIntScannableConditions>> {
 public:
  explicit FakeChannel(ObjectType type, bool scannable = true) : scannable_(scannable) { SetObjectType(type); }
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }
  HRESULT Init() override {
    RETURN_IF_FAILED(quendo::CreateChild<quendo::Starts>(GetUnknown(), &starts));
    return quendo::CreateChild<quendo::Stops>(GetUnknown(), &stops);
  }

  HRESULT get_Scannable(VARIANT_BOOL* scannable) override {
    *scannable = scannable_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Appends itself to the scan list of its acquisition.
  HRESULT AddToScanList() override;
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
  HRESULT get_Starts(IStarts** out) override { return starts.As<IStarts>().CopyTo(out); }
  HRESULT get_Stops(IStops** out) override { return stops.As<IStops>().CopyTo(out); }

  CComPtr<quendo::Starts> starts;
  CComPtr<quendo::Stops> stops;

 protected:
  void FinalRelease() noexcept override {
    starts.Release();
    stops.Release();
  }

 private:
  bool scannable_;
};

// The acquisition: the real configuration, the real Starts and Stops with
// the default conditions, the devices, and the lookup a saved acquisition's
// reader uses.
class FakeAcq final
    : public contract_stubs::FakeAcqCore<quendo::VyxBase<IAcq, _IIntConditionHost, _IIntScannableLookup>, 100> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Fake; }

  // A device numbered `index` (its position in the device collection).
  FakeDevice& AddDevice(LONG index) {
    CComPtr<FakeDevice> device;
    EXPECT_EQ(quendo::CreateChild<FakeDevice>(GetUnknown(), &device), S_OK);
    device->SetId(index);
    devices.push_back(device);
    return *device;
  }
  // An expansion of `device` numbered `index`, with `channels` channels numbered from 1.
  FakeExpansion& AddExpansion(FakeDevice& device, LONG index, int channels, ObjectType type = otAI,
                              ObjectType channelType = otInputChannel) {
    CComPtr<FakeExpansion> expansion;
    EXPECT_EQ(quendo::CreateChild<FakeExpansion>(device.GetUnknown(), &expansion, type), S_OK);
    expansion->SetId(index);
    for (int i = 1; i <= channels; ++i) {
      CComPtr<FakeChannel> channel;
      EXPECT_EQ(quendo::CreateChild<FakeChannel>(expansion->GetUnknown(), &channel, channelType), S_OK);
      channel->SetId(i);
      expansion->channels.push_back(channel);
    }
    device.expansions.push_back(expansion->GetUnknown());
    return *expansion;
  }

  quendo::ScanList& Scan() { return *dynamic_cast<quendo::ScanList*>(List().Get()); }

  // _IIntScannableLookup
  HRESULT FindScannable(ObjectType type, LONG device, LONG expansion, LONG channel, IScannable** out) override {
    for (const CComPtr<FakeDevice>& d : devices) {
      if (d->Id() != device) continue;
      for (const CComPtr<IUnknown>& e : d->expansions) {
        auto* fake = dynamic_cast<FakeExpansion*>(e.Get());
        if (fake->Id() != expansion) continue;
        for (const CComPtr<FakeChannel>& c : fake->channels) {
          if (c->Id() == channel && c->GetObjectType() == type) return CComPtr<IScannable>(c).CopyTo(out);
        }
      }
    }
    return VYX_E_NAME_NOT_FOUND;
  }

  std::vector<CComPtr<FakeDevice>> devices;

 protected:
  void FinalRelease() noexcept override {
    devices.clear();
    FakeAcqCore::FinalRelease();
  }
};

inline CComPtr<FakeAcq> MakeAcq() {
  CComPtr<FakeAcq> acq;
  EXPECT_EQ(quendo::CreateChild<FakeAcq>(nullptr, &acq), S_OK);
  return acq;
}

inline HRESULT FakeExpansion::AddToScanList() {
  for (const CComPtr<FakeChannel>& channel : channels) RETURN_IF_FAILED(channel->AddToScanList());
  return S_OK;
}

inline HRESULT FakeChannel::AddToScanList() {
  const CComPtr<IUnknown> expansion = GetParent();
  const CComPtr<IUnknown> device = expansion ? dynamic_cast<quendo::VyxObject*>(expansion.Get())->GetParent() : nullptr;
  const CComPtr<IUnknown> acq = device ? dynamic_cast<quendo::VyxObject*>(device.Get())->GetParent() : nullptr;
  auto* owner = dynamic_cast<FakeAcq*>(acq.Get());
  if (!owner) return E_FAIL;
  return owner->List()->Add(this, Missing());
}

}  // namespace scan_list_test
