// AnalogInputCore: the state and behaviour every analog-input expansion
// shares (place on the device, channels, scan bookkeeping, hardware channel
// numbers, scan entries, conversion of raw samples, persistence). The
// expansion class template (analog_input.h) holds one.
#pragma once

#include <atomic>

#include "analog_inputs/analog_input_kind.h"
#include "base/vyx_object.h"
#include "channels/scanned_channels.h"
#include "com/com_ptr.h"
#include "devices/device_expansion_ops.h"
#include "quendo/analog_io.h"
#include "quendo/persist.h"

namespace quendo {

class AnalogInputCore {
 public:
  AnalogInputCore(VyxObject& self, const ExpansionKind& kind) noexcept : self_(self), kind_(kind) {}
  AnalogInputCore(const AnalogInputCore&) = delete;
  AnalogInputCore& operator=(const AnalogInputCore&) = delete;

  // The class's Init: type and limit, the common part (name, object type,
  // future index, the type's name), the channel collection and its channels.
  HRESULT Init() noexcept;
  void Release() noexcept;

  // ---- IExpansion ----
  HRESULT AddToScanList() noexcept;
  HRESULT SetSamplingInterval(ChannelSamplingInterval interval) noexcept;
  HRESULT Test(VARIANT_BOOL* working, TestStatus* result) noexcept;

  // ---- IAnalogInputVirtual ----
  HRESULT GetBaseChannel(DeviceBaseChannel* channel) const noexcept;
  HRESULT PutBaseChannel(DeviceBaseChannel channel) noexcept;
  HRESULT GetModulePosition(DeviceModulePosition* position) const noexcept;
  HRESULT PutModulePosition(DeviceModulePosition position) noexcept;
  HRESULT GetModuleLimit(LONG* limit) const noexcept;
  HRESULT GetAnalogInputType(AnalogInputType* type) const noexcept;
  HRESULT GetChannels(REFIID iid, void** channels) const noexcept;

  // ---- _IIntAnalogInput ----
  HRESULT GetVqxChannel(LONG* channel) noexcept;
  HRESULT UpdateABCs() noexcept;
  HRESULT SetModulePosition(DeviceModulePosition position) noexcept;
  HRESULT SetBaseChannel(DeviceBaseChannel channel) noexcept;

  // ---- _IIntExpansion ----
  HRESULT AddToVector(LONG position, IScannable* channel) noexcept { return scanned_.Add(channel, position); }
  void ClearVector() noexcept { scanned_.Clear(); }
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) const noexcept {
    return scanned_.CountSamplingIntervals(five, ten);
  }

  // ---- IQvnPersist ----
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  HRESULT ReadNode(IUnknown* node) noexcept;

  // ---- for the device's engine ----
  // One entry (hardware channel, gain code, flags) per listed channel,
  // appended; with handle >= 0 each channel sends its options, and the walk
  // ends after the first that fails.
  HRESULT BuildScanArrays(LONG handle, std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) noexcept;
  // The listed channels' raw columns from *rawColumn on into volts (or raw
  // counts), output units and user scale; both columns come back advanced.
  // The result is that of the last channel.
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) noexcept;
  // The same conversion as per-column tables (raw x a + b), appended to
  // `columns`; S_FALSE when some channel does not convert that way.
  HRESULT FetchLinearColumns(const ConversionBlock& block, LONG* rawColumn, LONG* column,
                             std::vector<LinearColumn>& columns) noexcept;
  HRESULT FetchFirstVqxChannel(LONG* channel) noexcept;
  // ModulePosition x channels + BaseChannel x 16 + 16; -1 without a count.
  LONG ComputeBaseVqxChannel() const noexcept;

 private:
  DeviceType FetchDeviceType() noexcept;
  HRESULT AskOccupied(DeviceBaseChannel channel, DeviceModulePosition position) noexcept;
  LONG ChannelCount() const noexcept;

  VyxObject& self_;
  const ExpansionKind& kind_;
  std::atomic<LONG> baseChannel_{dbcUnknown};
  std::atomic<LONG> modulePosition_{dmpUnknown};
  std::atomic<LONG> moduleLimit_{-1};
  std::atomic<LONG> type_{aitUnknown};
  CComPtr<IInputChannels> channels_;  // set once by Init, released at the end
  ScannedChannels scanned_;
};

}  // namespace quendo
