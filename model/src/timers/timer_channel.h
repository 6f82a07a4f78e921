// TimerChannel: the one channel of a timer output, a scannable channel that
// is never scanned. Frequency is what the output runs at once started;
// Start programs the divisor and enables the timer at the output's
// position, Stop disables it. TimerChannels: its fixed collection.
#pragma once

#include <atomic>

#include "base/collection.h"
#include "channels/scannable.h"
#include "quendo/counters_timers.h"
#include "quendo/timer_run_state.h"

namespace quendo {

class TimerChannel final : public Scannable<IScannable, ITimerChannel, ITimerRunState> {
 public:
  TimerChannel() { SetName(u"TimerChannel"); }

  const CLSID& ClassId() const noexcept override { return CLSID_TimerChannel; }
  HRESULT Init() override;

  // ITimerChannel (Scannable and Index are the base's)
  HRESULT Start() override;
  HRESULT Stop() override;
  HRESULT get_Frequency(FLOAT* hertz) override;
  HRESULT put_Frequency(FLOAT hertz) override;

  // ITimerRunState
  HRESULT get_Running(VARIANT_BOOL* running) override;

  // _IIntScannableOps: gain 1, no flags, gain code 0 (never scanned).
  HRESULT FetchGain(FLOAT* gain) override;
  HRESULT FetchScanFlags(LONG* flags) override;
  HRESULT FetchGainCode(LONG* code) override;

  // IQvnPersist: element TimerChannel with Name and Frequency only.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 private:
  // Runs `body` (handle, the timer's position) with the device's hardware
  // handle, given back on every path.
  template <class Body>
  HRESULT WithHandle(Body&& body);

  std::atomic<FLOAT> frequency_{1000.0f};
  std::atomic<bool> running_{false};
};

class TimerChannels final : public Collection<ITimerChannels, _IIntTimerChannels> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_TimerChannels; }

  // _IIntTimerChannels: a timer channel (the type is not examined).
  HRESULT Add(LONG type) override;

  // IQvnPersist: element TimerChannels; children go to the channels by position.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;
};

}  // namespace quendo
