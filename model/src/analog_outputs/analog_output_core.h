// AnalogOutputCore: the state and behaviour every output expansion shares
// (place on the device, channels, hardware channel numbers, the card's
// last first-channel value, persistence). The expansion class template
// (analog_output.h) holds one with its kind's row.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "analog_outputs/analog_output_kind.h"
#include "base/vyx_object.h"
#include "com/com_ptr.h"
#include "quendo/persist.h"

namespace quendo {

class AnalogOutputCore {
 public:
  AnalogOutputCore(VyxObject& self, const AnalogOutputKind& kind) noexcept : self_(self), kind_(kind) {}
  AnalogOutputCore(const AnalogOutputCore&) = delete;
  AnalogOutputCore& operator=(const AnalogOutputCore&) = delete;

  // The common part (name, object type, index among the device's outputs,
  // which already hold it), then the kind's name, limit and type, the
  // channel collection and its channels (the first failure ends it).
  HRESULT Init() noexcept;
  void Release() noexcept { channels_.Release(); }

  HRESULT GetBaseChannel(DeviceBaseChannel* channel) const noexcept;
  HRESULT PutBaseChannel(DeviceBaseChannel channel) noexcept;
  HRESULT GetModulePosition(DeviceModulePosition* position) const noexcept;
  HRESULT PutModulePosition(DeviceModulePosition position) noexcept;
  HRESULT GetModuleLimit(LONG* limit) const noexcept;
  HRESULT GetAnalogOutputType(AnalogOutputType* type) const noexcept;
  HRESULT PutAnalogOutputType(AnalogOutputType type) noexcept;
  HRESULT GetChannels(REFIID iid, void** channels) const noexcept;

  // Store without checks, then UpdateABCs.
  HRESULT SetModulePosition(DeviceModulePosition position) noexcept;
  HRESULT SetBaseChannel(DeviceBaseChannel channel) noexcept;
  HRESULT UpdateABCs() noexcept;
  // ModulePosition x channels + BaseChannel x 16 + 16.
  HRESULT GetVqxChannel(LONG* channel) const noexcept;

  // The cards' LastUpdatedValue: S_FALSE (and 0) before the first channel's
  // first update.
  HRESULT GetLastUpdatedValue(FLOAT* value) const noexcept;
  HRESULT PutLastUpdatedValue(FLOAT value) noexcept;

  HRESULT WriteNode(IUnknown* document, IQvnPersistNode** node) noexcept;
  HRESULT ReadNode(IUnknown* node) noexcept;

 private:
  HRESULT AskOccupied(DeviceBaseChannel channel, DeviceModulePosition position) noexcept;
  LONG ChannelCount() const noexcept;

  VyxObject& self_;
  const AnalogOutputKind& kind_;
  std::atomic<LONG> baseChannel_{dbcUnknown};
  std::atomic<LONG> modulePosition_{dmpUnknown};
  std::atomic<LONG> moduleLimit_{-1};
  std::atomic<LONG> type_{-1};
  CComPtr<IOutputChannels> channels_;  // set once by Init, released at the end
  mutable std::mutex lastMutex_;
  std::optional<FLOAT> lastUpdated_;
};

}  // namespace quendo
