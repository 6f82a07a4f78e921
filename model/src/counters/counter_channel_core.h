// CounterChannelCore: what both counter channel classes do (counting mode
// and the units it allows, counting edge, last value, the numbers the scan
// list takes, the direct hardware operations, persistence). The channel
// class template (counter_channel.h) holds one beside its scannable base.
#pragma once

#include <atomic>

#include "base/vyx_object.h"
#include "channels/scannable_core.h"
#include "counters/counter_kind.h"
#include "quendo/persist.h"

namespace quendo {

class CounterChannelCore {
 public:
  CounterChannelCore(VyxObject& self, ScannableCore& scannable, const CounterKind& kind) noexcept
      : self_(self), scannable_(scannable), kind_(kind) {}
  CounterChannelCore(const CounterChannelCore&) = delete;
  CounterChannelCore& operator=(const CounterChannelCore&) = delete;

  // The channel's Init after the scannable base's.
  HRESULT Init() noexcept;

  // ---- ICounterChannel ----
  HRESULT GetMode(CounterMode* mode) const noexcept;
  HRESULT PutMode(CounterMode mode) noexcept;
  HRESULT GetRisingEdge(VARIANT_BOOL* rising) const noexcept;
  HRESULT PutRisingEdge(VARIANT_BOOL rising) noexcept;
  HRESULT Start() noexcept;
  HRESULT Stop() noexcept;
  HRESULT Reset() noexcept;
  HRESULT Read(FLOAT* value) noexcept;
  HRESULT Update() noexcept;
  HRESULT GetValue(FLOAT* value) noexcept;

  // ---- units ----
  HRESULT ConvertToOutputUnits(FLOAT value, FLOAT* result) const noexcept;
  HRESULT ConvertFromOutputUnits(FLOAT value, FLOAT* result) const noexcept;

  // ---- numbers for the scan list ----
  // Counts per scan become counts per second in PulseRate: the scan rate.
  HRESULT FetchGain(FLOAT* gain) noexcept;
  LONG FetchScanFlags() const noexcept;
  // The counter's position; -1 when the counter cannot be reached.
  LONG FetchVqxCounter() noexcept;

  // ---- persistence: the scannable element with the counter's attributes ----
  HRESULT WriteNode(IQvnPersistNode* scannableNode) const noexcept;
  // The mode, read before the base so that its units are allowed.
  HRESULT ReadMode(IQvnPersistNode* scannableNode) noexcept;
  HRESULT ReadNode(IQvnPersistNode* scannableNode) noexcept;

 private:
  bool OnTremolux() const noexcept;
  enum class Direct { kStart, kStop, kReset };
  // The option steps of one direct operation on the hardware counter(s).
  HRESULT RunDirect(Direct operation) noexcept;
  // Reads the hardware count without storing it.
  HRESULT ReadHardware(FLOAT* value) noexcept;

  VyxObject& self_;
  ScannableCore& scannable_;
  const CounterKind& kind_;
  std::atomic<LONG> mode_{cmTotalize};
  std::atomic<bool> rising_{true};
  std::atomic<FLOAT> value_{0.0f};
};

}  // namespace quendo
