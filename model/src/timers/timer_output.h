// TimerOutput: one of the device's timer outputs, at one of the two timer
// positions, holding one TimerChannel. TimerOutputs: the device's
// collection of them; every change of place refreshes the device's
// AvailableTimerPositions.
#pragma once

#include <atomic>

#include "base/collection.h"
#include "base/vyx_base.h"
#include "quendo/counters_timers.h"
#include "quendo/expansions.h"

namespace quendo {

class TimerOutput final : public VyxBase<ITimerOutput, _IIntTimerOutput, _IIntExpansion, IQvnPersist> {
 public:
  TimerOutput() { SetName(u"TimerOutput"); }

  const CLSID& ClassId() const noexcept override { return CLSID_TimerOutput; }
  HRESULT Init() override;

  // IExpansion: nothing to scan; no test of its own.
  HRESULT AddToScanList() override { return S_OK; }
  HRESULT SetSamplingInterval(ChannelSamplingInterval) override { return S_OK; }
  HRESULT Test(VARIANT_BOOL*, LONG, TestStatus*) override { return E_NOTIMPL; }
  HRESULT get_Index(LONG* index) override;

  // ITimerOutput
  HRESULT get_TimerPosition(DeviceTimerPosition* position) override;
  // 0 or 1 and free on the device (its own current place included).
  HRESULT put_TimerPosition(DeviceTimerPosition position) override;
  HRESULT get_Channels(ITimerChannels** channels) override;
  HRESULT get_TimerType(DeviceTimerType* type) override;

  // _IIntExpansion (put_ID comes from VyxBase): the scan vector stays empty.
  HRESULT AddToVector(LONG, LONG, IScannable*) override { return S_OK; }
  HRESULT ClearVector() override { return S_OK; }
  HRESULT FetchSamplingIntervals(LONG* five, LONG* ten) override;
  HRESULT SetVqxConfig(LONG) override { return S_OK; }

  // IQvnPersist: element TimerOutput with Name, TimerPosition, TimerType and
  // the channels' element.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 protected:
  void FinalRelease() noexcept override { channels_.Release(); }

 private:
  std::atomic<LONG> position_{dtpTimerOutput0};
  CComPtr<ITimerChannels> channels_;  // set once by Init
};

class TimerOutputs final : public Collection<ITimerOutputs> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_TimerOutputs; }
  HRESULT Init() override;

  HRESULT Add(DeviceTimerType type, DeviceTimerPosition position, ITimerOutput** output) override;
  // IVyxCollFull: each followed, when it succeeded, by a refresh of the
  // device's AvailableTimerPositions.
  HRESULT RemoveAll();
  HRESULT RemoveByIndex(LONG index);
  HRESULT RemoveByName(BSTR name);

  // IQvnPersist: element TimerOutputs; the reader adds each saved timer
  // output again, and the first failure ends it.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;
};

// The device's AvailableTimerPositions brought up to date.
HRESULT RefreshTimerPositions(IUnknown* device) noexcept;

// The device's timer-output collection, with `device` as its parent.
HRESULT CreateTimerOutputCollection(IUnknown* device, ITimerOutputs** out) noexcept;

}  // namespace quendo
