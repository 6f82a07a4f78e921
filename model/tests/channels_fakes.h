// Stand-ins for what channels and free-place catalogues live under: a device
// that answers _IIntChannelOwner with facts the test sets, an analog-input
// expansion with the place and first hardware channel the test sets, and a
// plain channel kind built on the scannable base (volts and millivolts).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/create.h"
#include "base/vyx_base.h"
#include "channels/channel_owner.h"
#include "channels/scannable.h"
#include "channels/unit_conversion.h"
#include "com/ccombstr.h"
#include "com/testing/error_text.h"
#include "quendo/analog_io.h"
#include "quendo/scan_list.h"

namespace channels_test {

using com::testing::TakeErrorText;

// Each fake that reports a class id needs its own, so that code asking for ClassId can tell the
// device from the expansion. The voltage channel defines none here.
inline constexpr CLSID CLSID_FakeDevice = com::Guid("0D3B5A3E-6B3C-4F0B-9E51-8C2A7F64D1A9");
inline constexpr CLSID CLSID_FakeExpansion = com::Guid("5C9E2D71-3A48-4B6F-8D10-E7F2A19B4C63");

// It also takes its share of a scan list (recorded), so that channels under it
// can stand in a real acquisition's scan list.
class FakeDevice : public quendo::VyxBase<IVyxBase, quendo::_IIntChannelOwner, _IIntScanListDevice> {
 public:
  // The model and the differential mode are fixed for the object's lifetime; a test that needs
  // another combination creates another device.
  explicit FakeDevice(DeviceType type, bool diffMode = false) : type_(type), diffMode_(diffMode) {}
  const CLSID& ClassId() const noexcept override { return CLSID_FakeDevice; }
  HRESULT Init() override { return SetObjectType(otDevice); }

  HRESULT get_DeviceType(DeviceType* type) override {
    *type = type_;
    return S_OK;
  }
  HRESULT get_DiffMode(VARIANT_BOOL* on) override {
    *on = diffMode_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  // Hands out a copy of `taken` as it is at the time of the call. A test may change `taken` at any
  // time, but a catalogue sees the change only when it asks the device again.
  HRESULT GetPlacesTaken(quendo::PlacesTaken* places) override {
    *places = taken;
    return S_OK;
  }

  // _IIntScanListDevice: the scan list's share is recorded, the rest unused here.
  HRESULT ClearVector() override {
    scanPositions.clear();
    return S_OK;
  }
  // Keeps the position and ignores the other arguments, so the fake holds no reference to the
  // channel or its expansion. Positions stay in call order, and duplicates are kept.
  HRESULT AddToVector(LONG, IExpansion*, LONG, LONG position, IScannable*) override {
    scanPositions.push_back(position);
    return S_OK;
  }
  // The calls for rates, arming, status and data return E_NOTIMPL, so a test that strays into
  // running an acquisition gets an error code and not an invented result.
  HRESULT FetchRates(FLOAT, FLOAT*, FLOAT*, FLOAT*) override { return E_NOTIMPL; }
  HRESULT VqxOpenDevice(BSTR) override { return E_NOTIMPL; }
  HRESULT VqxArmDevice(IScanList*, LONG) override { return E_NOTIMPL; }
  HRESULT SimArm(LONG) override { return E_NOTIMPL; }
  HRESULT VqxTrigger() override { return E_NOTIMPL; }
  HRESULT UserStop() override { return E_NOTIMPL; }
  HRESULT UserDisarm() override { return E_NOTIMPL; }
  HRESULT Abort() override { return E_NOTIMPL; }
  HRESULT FlushBuffer(LONG) override { return E_NOTIMPL; }
  HRESULT get_Status(AcqState*) override { return E_NOTIMPL; }
  HRESULT get_CompletionStatus(AcqCompletionStatus*) override { return E_NOTIMPL; }
  HRESULT get_TotalScans(DOUBLE*) override { return E_NOTIMPL; }
  HRESULT get_AvailableScans(LONG*) override { return E_NOTIMPL; }
  HRESULT get_AvailableDataEventScans(LONG*) override { return E_NOTIMPL; }
  HRESULT get_DataAccessDone(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT DeviceBuffer(LONG, VARIANT_BOOL, VARIANT_BOOL, SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT FetchEventBuffer(LONG, SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT SkipEventBuffer(LONG) override { return E_NOTIMPL; }

  // Public so that a test can fill it directly, without adding real expansions to the device.
  quendo::PlacesTaken taken;
  // The positions recorded since the last ClearVector, for a test to compare with the scan list it
  // built.
  std::vector<LONG> scanPositions;

 private:
  DeviceType type_;
  bool diffMode_;
};

class FakeExpansion : public quendo::VyxBase<IAnalogInput, _IIntAnalogInput> {
 public:
  // The hardware channel is given separately and not derived from the base channel and module
  // position. A test that depends on their relation has to pass values that agree.
  FakeExpansion(AnalogInputType type, DeviceBaseChannel baseChannel, DeviceModulePosition position, LONG vqxChannel)
      : type_(type), baseChannel_(baseChannel), position_(position), vqxChannel_(vqxChannel) {}
  const CLSID& ClassId() const noexcept override { return CLSID_FakeExpansion; }
  HRESULT Init() override { return SetObjectType(otAI); }

  // IExpansion
  HRESULT AddToScanList() override { return E_NOTIMPL; }
  // The index is the object's own id from the base class, not a position looked up in a
  // collection.
  HRESULT get_Index(LONG* index) override {
    *index = Id();
    return S_OK;
  }
  HRESULT SetSamplingInterval(ChannelSamplingInterval) override { return E_NOTIMPL; }
  HRESULT Test(VARIANT_BOOL*, LONG, TestStatus*) override { return E_NOTIMPL; }
  // IAnalogInputVirtual, IAnalogInput
  HRESULT get_BaseChannel(DeviceBaseChannel* channel) override {
    *channel = baseChannel_;
    return S_OK;
  }
  // The place cannot be changed after construction. The setters here and the internal ones below
  // refuse, so a test that moves a card needs a new fake.
  HRESULT put_BaseChannel(DeviceBaseChannel) override { return E_NOTIMPL; }
  HRESULT get_ModulePosition(DeviceModulePosition* position) override {
    *position = position_;
    return S_OK;
  }
  HRESULT put_ModulePosition(DeviceModulePosition) override { return E_NOTIMPL; }
  // A limit of 1 is reported whatever the type and position, so this does not describe how many
  // modules a real card of that type allows.
  HRESULT get_ModuleLimit(LONG* limit) override {
    *limit = 1;
    return S_OK;
  }
  HRESULT get_AnalogInputType(AnalogInputType* type) override {
    *type = type_;
    return S_OK;
  }
  // No collection is offered. A channel under this expansion is linked through its parent only and
  // cannot be reached from the expansion.
  HRESULT get_Channels(IInputChannels**) override { return E_NOTIMPL; }
  // _IIntAnalogInput
  HRESULT get_VqxChannel(LONG* channel) override {
    *channel = vqxChannel_;
    return S_OK;
  }
  HRESULT UpdateABCs() override { return E_NOTIMPL; }
  HRESULT SetModulePosition(DeviceModulePosition) override { return E_NOTIMPL; }
  HRESULT SetBaseChannel(DeviceBaseChannel) override { return E_NOTIMPL; }

 private:
  AnalogInputType type_;
  DeviceBaseChannel baseChannel_;
  DeviceModulePosition position_;
  LONG vqxChannel_;
};

// A voltage channel: the smallest channel kind on the scannable base.
class VoltageChannel : public quendo::Scannable<IScannable> {
 public:
  // Sets up the base first, since the later steps work on its core, then the unit list, and last
  // the current unit and the name. A failure while adding a unit ends the setup with that error.
  HRESULT Init() override {
    RETURN_IF_FAILED(InitScannable());
    SetObjectType(otInputChannel);
    Core().SetScannable(true);
    RETURN_IF_FAILED(Core().Units()->Add(utVolts));
    RETURN_IF_FAILED(Core().Units()->Add(utMillivolts));
    // The unchecked setter is used after both units are in the list; keeping that order means the
    // current unit is one the channel offers.
    Core().SetEngrUnitsUnchecked(utVolts);
    return SetName(u"Channel00");
  }
  HRESULT FetchGain(FLOAT* gain) override {
    *gain = 1.0f;
    return S_OK;
  }
  // The same value that the cards' tests expect for a bipolar range.
  HRESULT FetchScanFlags(LONG* flags) override {
    *flags = 6;
    return S_OK;
  }
  HRESULT FetchGainCode(LONG* code) override {
    *code = gainCode;
    return S_OK;
  }
  // Goes by the unit current at the time of the call. A unit the conversion cannot handle is
  // reported as VYX_E_INVALID_VALUE.
  HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) override {
    return quendo::ConvertToUnit(Core().EngrUnits(), value, result) ? S_OK : VYX_E_INVALID_VALUE;
  }

  // Read on each FetchGainCode, so a test can change the code after the channel has been created.
  LONG gainCode = 0;
};

// A device of `type` (under `acquisition` when one is given), an expansion
// under it and a voltage channel under that, as the model links them.
struct ChannelTree {
  // The defaults give a Pxm4 at the first base channel, module position 0 and hardware channel 0.
  // Without an acquisition the device has no parent.
  explicit ChannelTree(DeviceType type, AnalogInputType expansionType = aitPxm4,
                       DeviceBaseChannel baseChannel = dbcVyxChannel0, DeviceModulePosition position = dmpPosition0,
                       LONG vqxChannel = 0, IUnknown* acquisition = nullptr) {
    // Built from the top down, because each child is created with its parent's IUnknown.
    EXPECT_EQ(quendo::CreateChild<FakeDevice>(acquisition, &device, type), S_OK);
    EXPECT_EQ(quendo::CreateChild<FakeExpansion>(device->GetUnknown(), &expansion, expansionType, baseChannel,
                                                 position, vqxChannel),
              S_OK);
    EXPECT_EQ(quendo::CreateChild<VoltageChannel>(expansion->GetUnknown(), &channel), S_OK);
  }

  // Declared parent first. C++ destroys members in reverse order, so the channel's reference is
  // released first and the device's last.
  CComPtr<FakeDevice> device;
  CComPtr<FakeExpansion> expansion;
  CComPtr<VoltageChannel> channel;
};

}  // namespace channels_test
