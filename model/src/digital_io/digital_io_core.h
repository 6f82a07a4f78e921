// DigitalIOCore: the state and behaviour every digital I/O card shares: its
// place on the device (base address, module position), its ports, its base
// hardware channel, scan entries and conversion of its ports' samples, the
// kind's configuration write and persistence. The card class template
// (digital_io.h) holds one.
#pragma once

#include <atomic>
#include <vector>

#include "base/vyx_object.h"
#include "channels/device_expansion_ops.h"
#include "channels/scanned_channels.h"
#include "com/com_ptr.h"
#include "digital_io/digital_io_kind.h"
#include "quendo/persist.h"

namespace quendo {

class DigitalIOCore {
 public:
  DigitalIOCore(VyxObject& self, const DigitalIOKind& kind) noexcept : self_(self), kind_(kind) {}
  DigitalIOCore(const DigitalIOCore&) = delete;
  DigitalIOCore& operator=(const DigitalIOCore&) = delete;

  // The kind's members, the common part (name, type, future index), then
  // the port collection and the ports in number order; the last port's
  // result is the answer.
  HRESULT Init() noexcept;
  void Release() noexcept;

  // ---- IExpansion ----
  // Every port joins the scan list; the first that refuses ends the walk
  // and its refusal is returned.
  HRESULT AddToScanList() noexcept;
  HRESULT SetSamplingInterval(ChannelSamplingInterval interval) noexcept;
  HRESULT Test(VARIANT_BOOL* working, TestStatus* result) noexcept;

  // ---- IDigitalIOVirtual, IDigitalIO ----
  HRESULT GetDigitalIOType(DigitalIOType* type) const noexcept;
  HRESULT GetBaseAddress(DeviceBaseAddress* address) const noexcept;
  HRESULT PutBaseAddress(DeviceBaseAddress address) noexcept;
  HRESULT GetModulePosition(DeviceModulePosition* position) const noexcept;
  HRESULT PutModulePosition(DeviceModulePosition position) noexcept;
  HRESULT GetModuleLimit(LONG* limit) const noexcept;
  HRESULT GetPorts(REFIID iid, void** ports) const noexcept;

  // ---- _IIntDigitalIO ----
  HRESULT SetConfiguration() noexcept;
  HRESULT PutBaseAddressNoVerify(DeviceBaseAddress address) noexcept;
  HRESULT PutModulePositionNoVerify(DeviceModulePosition position) noexcept;
  HRESULT UpdateABAs() noexcept;
  HRESULT GetVqxChannel(LONG* channel) const noexcept;

  // ---- _IIntExpansion ----
  HRESULT AddToVector(LONG position, IScannable* channel) noexcept { return scanned_.Add(channel, position); }
  void ClearVector() noexcept { scanned_.Clear(); }
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) const noexcept {
    return scanned_.CountSamplingIntervals(five, ten);
  }

  // ---- for the device's engine ----
  // One entry (port channel, gain code 0, the port's scan flags) per listed port.
  HRESULT BuildScanArrays(std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) noexcept;
  // Each listed port's raw column, read as unsigned 16-bit lines, through
  // the port's user scale to its list position; both columns come back advanced.
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) noexcept;

  // ---- IQvnPersist ----
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  HRESULT ReadNode(IUnknown* node) noexcept;

 private:
  HRESULT AskOccupied(DeviceBaseAddress address, DeviceModulePosition position) noexcept;
  template <class Visit>
  HRESULT ForEachPort(Visit&& visit) noexcept;

  VyxObject& self_;
  const DigitalIOKind& kind_;
  std::atomic<LONG> baseAddress_{dbaUnknown};
  std::atomic<LONG> modulePosition_{dmpUnknown};
  std::atomic<LONG> moduleLimit_{0};
  std::atomic<LONG> cfgPort_{0};  // the kind's, or the Tremolux family's
  CComPtr<IPorts> ports_;         // set once by Init, released at the end
  ScannedChannels scanned_;
};

}  // namespace quendo
