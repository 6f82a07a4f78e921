// CounterCore: what both counter expansion classes do (their position on
// the device, their one channel, the scan entries and the conversion of
// the raw counts of their listed channel, persistence). The counter class
// template (counter.h) holds one.
#pragma once

#include <atomic>
#include <vector>

#include "base/vyx_object.h"
#include "channels/device_expansion_ops.h"
#include "channels/scanned_channels.h"
#include "com/com_ptr.h"
#include "counters/counter_kind.h"
#include "quendo/persist.h"

namespace quendo {

class CounterCore {
 public:
  CounterCore(VyxObject& self, const CounterKind& kind) noexcept : self_(self), kind_(kind) {}
  CounterCore(const CounterCore&) = delete;
  CounterCore& operator=(const CounterCore&) = delete;

  // Names, object type, future index, type, the channel collection and its channel.
  HRESULT Init() noexcept;
  void Release() noexcept;

  // ---- IExpansion ----
  // Every channel joins the scan list; a channel's refusal is the answer.
  HRESULT AddToScanList() noexcept;
  HRESULT Test(VARIANT_BOOL* working, TestStatus* result) noexcept;

  // ---- ICounter, _IIntCounter ----
  HRESULT GetChannels(REFIID iid, void** channels) const noexcept;
  HRESULT GetPosition(DeviceCounterPosition* position) const noexcept;
  // Validated against the device's free positions.
  HRESULT PutPosition(DeviceCounterPosition position) noexcept;
  HRESULT SetPosition(DeviceCounterPosition position) noexcept;
  HRESULT GetType(DeviceCounterType* type) const noexcept;
  void SetType(DeviceCounterType type) noexcept { type_ = type; }
  HRESULT UpdateACPs() noexcept;

  // ---- _IIntExpansion ----
  HRESULT AddToVector(LONG position, IScannable* channel) noexcept { return scanned_.Add(channel, position); }
  void ClearVector() noexcept { scanned_.Clear(); }
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) const noexcept {
    return scanned_.CountSamplingIntervals(five, ten);
  }

  // ---- for the device's engine ----
  // One entry per listed 16-bit channel, two per 32-bit one (its low and
  // its high counter, scanned in consecutive raw columns).
  HRESULT BuildScanArrays(std::vector<DWORD>& channels, std::vector<DWORD>& gains,
                          std::vector<DWORD>& flags) noexcept;
  // Raw counts (unsigned) x the channel's gain, into output units and user
  // scale. A failing conversion ends its channel and is the answer; both
  // columns still advance past every listed channel.
  HRESULT ConvertScans(const ConversionBlock& block, LONG* rawColumn, LONG* column) noexcept;

  // ---- IQvnPersist ----
  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  HRESULT ReadNode(IUnknown* node) noexcept;

 private:
  LONG RawWidth() const noexcept { return kind_.wide ? 2 : 1; }

  VyxObject& self_;
  const CounterKind& kind_;
  std::atomic<LONG> position_{dcpCounter0};
  std::atomic<LONG> type_{dctUnknown};
  CComPtr<ICounterChannels> channels_;  // set once by Init, released at the end
  ScannedChannels scanned_;
};

}  // namespace quendo
