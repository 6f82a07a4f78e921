// Scannable: the class template every channel kind builds on. `Identity` is
// the kind's own interface (IScannable or one derived from it, such as
// IInputChannel); `More` are the kind's further interfaces.
//
//   class CounterChannel : public Scannable<ICounterChannel> {
//    public:
//     HRESULT Init() override {
//       RETURN_IF_FAILED(InitScannable());
//       SetObjectType(otCounterChannel);
//       Core().SetScannable(true);
//       RETURN_IF_FAILED(Core().Units()->Add(utCounts));
//       Core().SetEngrUnitsUnchecked(utCounts);
//       ...
//     }
//     HRESULT FetchGain(FLOAT* gain) override;        // and FetchScanFlags, FetchGainCode
//   };
//
// The kind supplies FetchGain, FetchScanFlags and FetchGainCode and the
// conversions to and from its output units (the base: identity); it may
// override FetchVqxChannel, VqxSetOptions and the persistence members
// (calling WriteScannableNode / ReadScannableNode for the base's part), and
// GainsByCode where its gain codes stand for other gains than powers of two.
#pragma once

#include <array>
#include <span>

#include "base/deliver.h"
#include "base/vyx_base.h"
#include "channels/scannable_core.h"
#include "channels/scannable_ops.h"
#include "quendo/channels.h"
#include "quendo/persist.h"
#include "quendo/scan_list.h"

namespace quendo {

// The gains of the channel kinds that define none of their own: 2 to the
// power of the gain code, codes 0 to 6.
std::span<const FLOAT> PowerOfTwoGains() noexcept;
// The entry of `gains` at `gainCode`; false for a code the table lacks.
bool GainFromTable(std::span<const FLOAT> gains, LONG gainCode, FLOAT* gain) noexcept;

template <class Identity, class... More>
class Scannable
    : public VyxBase<Identity, _IIntScannable, IQvnPersist, _IIntScannableOps, _IIntScannableConditions, More...> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Scannable; }

  // IScannable (Starts and Stops also answer _IIntScannableConditions)
  HRESULT get_Scannable(VARIANT_BOOL* scannable) override { return core_.GetScannable(scannable); }
  HRESULT AddToScanList() override { return core_.AddToScanList(); }
  HRESULT get_SupportedSamplingIntervals(ISamplingIntervals** intervals) override {
    return core_.GetSupportedSamplingIntervals(intervals);
  }
  HRESULT get_SamplingInterval(ChannelSamplingInterval* interval) override {
    return core_.GetSamplingInterval(interval);
  }
  HRESULT put_SamplingInterval(ChannelSamplingInterval interval) override {
    return core_.PutSamplingInterval(interval);
  }
  HRESULT get_Starts(IStarts** starts) override { return core_.GetStarts(starts); }
  HRESULT get_Stops(IStops** stops) override { return core_.GetStops(stops); }
  HRESULT get_EnableUserScaling(VARIANT_BOOL* enabled) override { return core_.GetEnableUserScaling(enabled); }
  HRESULT put_EnableUserScaling(VARIANT_BOOL enabled) override { return core_.PutEnableUserScaling(enabled); }
  HRESULT get_UserM(FLOAT* m) override { return core_.GetUserM(m); }
  HRESULT put_UserM(FLOAT m) override { return core_.PutUserM(m); }
  HRESULT get_UserB(FLOAT* b) override { return core_.GetUserB(b); }
  HRESULT put_UserB(FLOAT b) override { return core_.PutUserB(b); }
  HRESULT get_UnitsLabel(BSTR* label) override { return core_.GetUnitsLabel(label); }
  HRESULT put_UnitsLabel(BSTR label) override { return core_.PutUnitsLabel(label); }
  HRESULT get_EngrUnits(UnitType* units) override { return core_.GetEngrUnits(units); }
  HRESULT put_EngrUnits(UnitType units) override { return core_.PutEngrUnits(units); }
  HRESULT get_SupportedUnits(ISupportedUnits** units) override { return core_.GetSupportedUnits(units); }
  HRESULT get_Index(LONG* index) override { return core_.GetIndex(index); }

  // _IIntScannable (put_ID comes from VyxBase)
  HRESULT ConvertFromUserScale(FLOAT value, FLOAT* result) override {
    return core_.ConvertFromUserScale(value, result);
  }
  HRESULT ConvertFromOutputUnits(FLOAT value, FLOAT* result) override { return Identical(value, result); }
  HRESULT ConvertFromHardwareSettings(FLOAT value, LONG, FLOAT* result) override { return Identical(value, result); }
  HRESULT get_ChannelNumber(LONG* number) override { return core_.GetChannelNumber(number); }
  HRESULT put_ChannelNumber(LONG number) override { return core_.PutChannelNumber(number); }
  HRESULT VqxSetOptions(LONG) override { return S_OK; }
  HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) override { return Identical(value, result); }
  HRESULT ConvertToUserScale(FLOAT value, FLOAT* result) override { return core_.ConvertToUserScale(value, result); }
  HRESULT get_DeviceType(DeviceType* type) override { return core_.GetDeviceType(type); }

  // _IIntScannableOps (FetchGain, FetchScanFlags, FetchGainCode: the kind)
  HRESULT FetchGainMultiplier(FLOAT* multiplier) override {
    if (!multiplier) return VYX_E_NULL_POINTER;
    LONG code = 0;
    RETURN_IF_FAILED(this->FetchGainCode(&code));
    return GainFromTable(GainsByCode(), code, multiplier) ? S_OK : VYX_E_INVALID_VALUE;
  }
  HRESULT FetchVqxChannel(LONG* channel) override {
    return Deliver(channel, core_.FetchVqxChannel());
  }
  HRESULT ConvertHardwareValue(FLOAT value, FLOAT* result) override { return Identical(value, result); }
  HRESULT GetParameters(IParameters** parameters) override { return core_.GetParameters(parameters); }

  // IQvnPersist: the base's element alone.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override {
    return WriteScannableNode(document, node);
  }
  HRESULT ConsumeOwnNode(IUnknown* node) override { return ReadScannableNode(node); }

 protected:
  // The first step of every kind's Init.
  HRESULT InitScannable() { return core_.Init(); }
  HRESULT WriteScannableNode(IUnknown* document, IQvnPersistNode** node) { return core_.WriteNode(document, node); }
  HRESULT ReadScannableNode(IUnknown* node) { return core_.ReadNode(node); }
  ScannableCore& Core() noexcept { return core_; }
  const ScannableCore& Core() const noexcept { return core_; }
  // The gain each gain code of the kind stands for, indexed by the code.
  virtual std::span<const FLOAT> GainsByCode() { return PowerOfTwoGains(); }

  void FinalRelease() noexcept override { core_.Release(); }

 private:
  static HRESULT Identical(FLOAT value, FLOAT* result) {
    return Deliver(result, value);
  }

  ScannableCore core_{*this};
};

}  // namespace quendo
