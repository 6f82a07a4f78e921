// ScannableCore: the state and behaviour every scannable channel shares (its
// child collections, sampling interval, units, user scaling, channel
// number, persistence). The channel class template (scannable.h) holds one
// and forwards its interface members to it.
#pragma once

#include <mutex>
#include <string>

#include "base/vyx_object.h"
#include "channels/channel_catalogues.h"
#include "com/com_ptr.h"
#include "conditions/condition_collections.h"
#include "conditions/parameters.h"
#include "quendo/channels.h"

namespace quendo {

class ScannableCore {
 public:
  explicit ScannableCore(VyxObject& self) noexcept : self_(self) {}
  ScannableCore(const ScannableCore&) = delete;
  ScannableCore& operator=(const ScannableCore&) = delete;

  // The base part of a channel's Init: defaults, then Parameters,
  // SamplingIntervals (and the device's default interval), Stops, Starts
  // and SupportedUnits holding utRawData. The first failure is returned.
  HRESULT Init() noexcept;
  // Releases the five child collections (at the channel's final release).
  void Release() noexcept;

  // ---- IScannable ----
  HRESULT GetScannable(VARIANT_BOOL* scannable) const noexcept;
  HRESULT AddToScanList() noexcept;
  HRESULT GetSupportedSamplingIntervals(ISamplingIntervals** intervals) const noexcept;
  HRESULT GetSamplingInterval(ChannelSamplingInterval* interval) const noexcept;
  HRESULT PutSamplingInterval(ChannelSamplingInterval interval) noexcept;
  HRESULT GetStarts(IStarts** starts) const noexcept;
  HRESULT GetStops(IStops** stops) const noexcept;
  HRESULT GetEnableUserScaling(VARIANT_BOOL* enabled) const noexcept;
  HRESULT PutEnableUserScaling(VARIANT_BOOL enabled) noexcept;
  HRESULT GetUserM(FLOAT* m) const noexcept;
  HRESULT PutUserM(FLOAT m) noexcept;
  HRESULT GetUserB(FLOAT* b) const noexcept;
  HRESULT PutUserB(FLOAT b) noexcept;
  HRESULT GetUnitsLabel(BSTR* label) const noexcept;
  HRESULT PutUnitsLabel(BSTR label) noexcept;
  HRESULT GetEngrUnits(UnitType* units) const noexcept;
  HRESULT PutEngrUnits(UnitType units) noexcept;
  HRESULT GetSupportedUnits(ISupportedUnits** units) const noexcept;
  HRESULT GetIndex(LONG* index) const noexcept;

  // ---- _IIntScannable ----
  HRESULT ConvertToUserScale(FLOAT value, FLOAT* result) const noexcept;
  HRESULT ConvertFromUserScale(FLOAT value, FLOAT* result) const noexcept;
  HRESULT GetChannelNumber(LONG* number) const noexcept;
  HRESULT PutChannelNumber(LONG number) noexcept;
  HRESULT GetDeviceType(DeviceType* type) const noexcept;

  // ---- internal operations ----

  // The DeviceType of the device above the channel's expansion; dtUnknown
  // when the channel has no expansion or the expansion no device.
  DeviceType FetchDeviceType() const noexcept;
  // The default hardware channel of input channels (0 when a step fails).
  LONG FetchVqxChannel() const noexcept;
  HRESULT GetParameters(IParameters** parameters) const noexcept;

  // The element "Scannable" with the base's attributes and the Starts and
  // Stops elements; the channel kinds add their own attributes to it.
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  // Reads that element back through the public setters; a refused value
  // keeps the member. Fails only for a node that is not a persistence node.
  HRESULT ReadNode(IUnknown* node) noexcept;

  // For the channel kinds.
  void SetScannable(bool scannable) noexcept;
  void SetChannelWord(LONG word) noexcept;
  LONG ChannelWord() const noexcept;
  // Stores the unit without checking SupportedUnits (a kind's default).
  void SetEngrUnitsUnchecked(UnitType units) noexcept;
  UnitType EngrUnits() const noexcept;
  SupportedUnits* Units() const noexcept { return units_.Get(); }
  Starts* StartConditions() const noexcept { return starts_.Get(); }
  Stops* StopConditions() const noexcept { return stops_.Get(); }

 private:
  struct State {
    ChannelSamplingInterval interval = csi10us;
    LONG channelWord = 0;
    LONG channelNumber = 0;
    bool scannable = false;
    bool userScaling = false;
    FLOAT userM = 1.0f;
    FLOAT userB = 0.0f;
    std::u16string unitsLabel = u"!!Forgot to set this!!";
    UnitType units = utUnknown;
  };

  State Snapshot() const;
  IUnknown* Identity() const noexcept { return self_.IdentityNoRef(); }

  VyxObject& self_;
  mutable std::mutex stateMutex_;  // guards state_ only; never held across a call out
  State state_;
  CComPtr<SupportedUnits> units_;
  CComPtr<Parameters> parameters_;
  CComPtr<Stops> stops_;
  CComPtr<Starts> starts_;
  CComPtr<SamplingIntervals> intervals_;
};

}  // namespace quendo
