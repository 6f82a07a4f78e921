// Channels: the scannable base every channel and port shares (IScannable,
// _IIntScannable), the input channel and its collection, and the input
// channel kinds several expansions share (temperature, 5B, Tremolux option
// channels). Output channels are in analog_io.h, ports in digital_io.h,
// counter and timer channels in counters_timers.h.
//
// A channel's parent is its expansion (not the channel collection); the
// expansion's parent is the device.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/conditions.h"
#include "quendo/enums.h"
#include "quendo/interface_macros.h"
#include "quendo/ranges_units.h"

// ---- the scannable base ----

// Everything a scan list can hold: input channels, ports, counter channels
// (output and timer channels answer it too, not scannable).
struct IScannable : IVyxBase {
  static constexpr IID iid = com::Guid("4E08638D-4ECE-4E47-8003-E6A90319AD65");
  using Base = IVyxBase;

  // Whether the channel may stand in a scan list (-1/1 true, 0 false).
  virtual HRESULT get_Scannable(VARIANT_BOOL* scannable) = 0;
  // Appends the channel to its acquisition's scan list.
  virtual HRESULT AddToScanList() = 0;
  virtual HRESULT get_SupportedSamplingIntervals(ISamplingIntervals** intervals) = 0;
  virtual HRESULT get_SamplingInterval(ChannelSamplingInterval* interval) = 0;
  virtual HRESULT put_SamplingInterval(ChannelSamplingInterval interval) = 0;
  // The start and stop conditions that watch this channel.
  virtual HRESULT get_Starts(IStarts** starts) = 0;
  virtual HRESULT get_Stops(IStops** stops) = 0;
  // User scaling y = UserM x + UserB, with its own units label.
  virtual HRESULT get_EnableUserScaling(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_EnableUserScaling(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_UserM(FLOAT* m) = 0;
  // 0: VYX_E_OUT_OF_RANGE.
  virtual HRESULT put_UserM(FLOAT m) = 0;
  virtual HRESULT get_UserB(FLOAT* b) = 0;
  virtual HRESULT put_UserB(FLOAT b) = 0;
  // The custom label with user scaling on, else the name of EngrUnits.
  virtual HRESULT get_UnitsLabel(BSTR* label) = 0;
  virtual HRESULT put_UnitsLabel(BSTR label) = 0;
  virtual HRESULT get_EngrUnits(UnitType* units) = 0;
  virtual HRESULT put_EngrUnits(UnitType units) = 0;
  virtual HRESULT get_SupportedUnits(ISupportedUnits** units) = 0;
  // The channel's position in its collection, from 1.
  virtual HRESULT get_Index(LONG* index) = 0;

 protected:
  ~IScannable() = default;
};

// Internal: conversions between raw, delivered and user-scaled values, and
// the channel's hardware identity.
struct _IIntScannable : IDispatch {
  static constexpr IID iid = com::Guid("76D685FE-AF79-4DFA-8B63-A9D0F106E10F");
  using Base = IDispatch;

  virtual HRESULT put_ID(LONG id) = 0;
  // (value - UserB) / UserM with user scaling on, else the value.
  virtual HRESULT ConvertFromUserScale(FLOAT value, FLOAT* result) = 0;
  virtual HRESULT ConvertFromOutputUnits(FLOAT value, FLOAT* result) = 0;
  // A condition parameter (1 or 2) in the card's hardware terms.
  virtual HRESULT ConvertFromHardwareSettings(FLOAT value, LONG parameter, FLOAT* result) = 0;
  // The channel's number within its expansion.
  virtual HRESULT get_ChannelNumber(LONG* number) = 0;
  virtual HRESULT put_ChannelNumber(LONG number) = 0;
  // Sends the channel's hardware options for the device handle.
  virtual HRESULT VqxSetOptions(LONG handle) = 0;
  virtual HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) = 0;
  // value x UserM + UserB with user scaling on, else the value.
  virtual HRESULT ConvertToUserScale(FLOAT value, FLOAT* result) = 0;
  // The DeviceType of the device that owns the channel.
  virtual HRESULT get_DeviceType(DeviceType* type) = 0;

 protected:
  ~_IIntScannable() = default;
};

// ---- input channels ----

struct IInputChannel : IScannable {
  static constexpr IID iid = com::Guid("7B431731-F18C-47CD-9895-D1F5EA97F37E");
  using Base = IScannable;

  // None selected: VYX_E_NULL_POINTER with "No SelectedRange".
  virtual HRESULT get_SelectedRange(IRange** range) = 0;
  // A range of this channel's Ranges; anything else: VYX_E_INVALID_VALUE.
  virtual HRESULT put_SelectedRange(IRange* range) = 0;
  virtual HRESULT get_Ranges(IRanges** ranges) = 0;

 protected:
  ~IInputChannel() = default;
};

// Internal identity of the input channels (the channel engine reaches their
// operations in C++).
struct _IIntInputChannel : IDispatch {
  static constexpr IID iid = com::Guid("68246786-7013-4052-B3D7-9DB63D2866FE");
  using Base = IDispatch;

 protected:
  ~_IIntInputChannel() = default;
};

QUENDO_TYPED_COLLECTION(IInputChannels, IInputChannel, IVyxColl, "AA7ADCDC-0C39-469B-B3F3-67A94DFA2FA1");

// Thermocouple and temperature channels.
QUENDO_EMPTY_INTERFACE(IChannelTemperature, IInputChannel, "9D5C7D27-1DC1-4AF4-809A-4B62859F12D8");
QUENDO_EMPTY_INTERFACE(IInputChannel82Series, IChannelTemperature, "C86137CF-0303-4966-80DE-416AEA476541");
QUENDO_EMPTY_INTERFACE(IInputChannel90Series, IChannelTemperature, "32C56242-322A-4F01-8488-FC92AAAC888F");

// Channels of a 5B signal-conditioning module: the selected range names the module.
QUENDO_EMPTY_INTERFACE(IInputChannel5B, IInputChannel, "50911C27-5B73-4FC9-B0C9-F6D9D6DB0697");

struct _IIntInputChannel5B : IDispatch {
  static constexpr IID iid = com::Guid("F950438E-B184-441F-8B3F-A08C0C8759C5");
  using Base = IDispatch;

  // The module's (scale, offset): a sample s reads (s + 32767) x scale + offset.
  virtual HRESULT GetScalingParameters(FLOAT* scale, FLOAT* offset) = 0;

 protected:
  ~_IIntInputChannel5B() = default;
};

// Channels of a Tremolux unit or option module, with the filter of a
// Tqm12 or Tqm13 option card; without such a card every member answers
// VYX_E_PRECONDITION.
struct ITremoOptionChannel : IInputChannel {
  static constexpr IID iid = com::Guid("74827087-18A2-478E-98B5-FFD19BFDD142");
  using Base = IInputChannel;

  virtual HRESULT get_PortFilterCutoff(FLOAT* hertz) = 0;
  // Limited to 400 .. 100000 Hz (50000 with the linear filter), for the group of four.
  virtual HRESULT put_PortFilterCutoff(FLOAT hertz) = 0;
  virtual HRESULT get_PortFilterType(OptionFilterType* type) = 0;
  virtual HRESULT put_PortFilterType(OptionFilterType type) = 0;
  virtual HRESULT get_FilterEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_FilterEnabled(VARIANT_BOOL enabled) = 0;
  virtual HRESULT get_PreFilterEnabled(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT put_PreFilterEnabled(VARIANT_BOOL enabled) = 0;

 protected:
  ~ITremoOptionChannel() = default;
};

struct _IIntTremoOptionChannel : IDispatch {
  static constexpr IID iid = com::Guid("5F7396B3-2226-454C-80B0-F36723949D7A");
  using Base = IDispatch;

  // Rebuilds the channel's Ranges for the installed option; above 4: VYX_E_INVALID_VALUE.
  virtual HRESULT SetRanges(TremoluxOption option) = 0;
  // Store without checks (keeps a group of channels equal).
  virtual HRESULT SetFilterCutoff(FLOAT hertz) = 0;
  virtual HRESULT SetFilterType(OptionFilterType type) = 0;

 protected:
  ~_IIntTremoOptionChannel() = default;
};

// ---- class identities ----

// The shared classes that channel failures are reported under.
inline constexpr CLSID CLSID_Scannable = com::Guid("4F914836-4388-4B29-9757-68751FE3144E");
inline constexpr CLSID CLSID_InputChannel = com::Guid("1041D828-5ECA-44D9-893C-F0454A100176");
inline constexpr CLSID CLSID_InputChannels = com::Guid("5FDDD733-9244-4FD3-863F-6B30FDFC41B4");
inline constexpr CLSID CLSID_InputChannel5B = com::Guid("5741C765-A956-4CE6-A22F-6522D891B4C9");
inline constexpr CLSID CLSID_TremoOptionChannel = com::Guid("59A3424A-5C46-4A0A-900A-C168E23B2A32");
