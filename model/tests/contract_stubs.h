// Test stand-ins for channels, expansions and devices implement only what
// the code under test calls; these layers answer every other member of the
// contract with E_NOTIMPL:
//
//   class FakeDevice final : public contract_stubs::DeviceStubs<quendo::VyxBase<IDevice, ...>> { ... };
#pragma once

#include "quendo/acquisition.h"
#include "quendo/channels.h"
#include "quendo/data_store.h"
#include "quendo/devices.h"
#include "quendo/expansions.h"

namespace contract_stubs {

template <class Impl>
class ScannableStubs : public Impl {
 public:
  HRESULT get_SupportedSamplingIntervals(ISamplingIntervals**) override { return E_NOTIMPL; }
  HRESULT get_SamplingInterval(ChannelSamplingInterval*) override { return E_NOTIMPL; }
  HRESULT put_SamplingInterval(ChannelSamplingInterval) override { return E_NOTIMPL; }
  HRESULT get_Starts(IStarts**) override { return E_NOTIMPL; }
  HRESULT get_Stops(IStops**) override { return E_NOTIMPL; }
  HRESULT get_EnableUserScaling(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_EnableUserScaling(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT get_UserM(FLOAT*) override { return E_NOTIMPL; }
  HRESULT put_UserM(FLOAT) override { return E_NOTIMPL; }
  HRESULT get_UserB(FLOAT*) override { return E_NOTIMPL; }
  HRESULT put_UserB(FLOAT) override { return E_NOTIMPL; }
  HRESULT get_UnitsLabel(BSTR*) override { return E_NOTIMPL; }
  HRESULT put_UnitsLabel(BSTR) override { return E_NOTIMPL; }
  HRESULT get_EngrUnits(UnitType*) override { return E_NOTIMPL; }
  HRESULT put_EngrUnits(UnitType) override { return E_NOTIMPL; }
  HRESULT get_SupportedUnits(ISupportedUnits**) override { return E_NOTIMPL; }
};

template <class Impl>
class ExpansionStubs : public Impl {
 public:
  HRESULT SetSamplingInterval(ChannelSamplingInterval) override { return E_NOTIMPL; }
  HRESULT Test(VARIANT_BOOL*, LONG, TestStatus*) override { return E_NOTIMPL; }
};

template <class Impl>
class DeviceStubs : public Impl {
 public:
  // IDeviceNoExpansion
  HRESULT get_DeviceType(DeviceType*) override { return E_NOTIMPL; }
  HRESULT get_ClockSource(DeviceClockSource*) override { return E_NOTIMPL; }
  HRESULT put_ClockSource(DeviceClockSource) override { return E_NOTIMPL; }
  HRESULT get_SupportedClockSources(ISupportedClockSources**) override { return E_NOTIMPL; }
  HRESULT get_ManualLock(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_ManualLock(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT AddToScanList() override { return E_NOTIMPL; }
  HRESULT get_AutoSizeBuffers(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT put_AutoSizeBuffers(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT get_BufferSize(LONG*) override { return E_NOTIMPL; }
  HRESULT put_BufferSize(LONG) override { return E_NOTIMPL; }
  HRESULT get_DriverBufferSize(LONG*) override { return E_NOTIMPL; }
  HRESULT put_DriverBufferSize(LONG) override { return E_NOTIMPL; }
  HRESULT get_DeviceBufferSize(LONG*) override { return E_NOTIMPL; }
  HRESULT IsDeviceAvailable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT SetSamplingInterval(ChannelSamplingInterval) override { return E_NOTIMPL; }
  HRESULT get_IdleInterval(LONG*) override { return E_NOTIMPL; }
  HRESULT put_IdleInterval(LONG) override { return E_NOTIMPL; }
  HRESULT Test(VARIANT_BOOL*, LONG, TestStatus*) override { return E_NOTIMPL; }
  // IDevice
  HRESULT get_AnalogInputs(IAnalogInputs**) override { return E_NOTIMPL; }
  HRESULT get_SupportedAnalogInputs(ISupportedAnalogInputs**) override { return E_NOTIMPL; }
  HRESULT get_AnalogOutputs(IAnalogOutputs**) override { return E_NOTIMPL; }
  HRESULT get_SupportedAnalogOutputs(ISupportedAnalogOutputs**) override { return E_NOTIMPL; }
  HRESULT get_Counters(ICounters**) override { return E_NOTIMPL; }
  HRESULT get_SupportedCounters(ISupportedCounters**) override { return E_NOTIMPL; }
  HRESULT get_TimerOutputs(ITimerOutputs**) override { return E_NOTIMPL; }
  HRESULT get_SupportedTimerOutputs(ISupportedTimerOutputs**) override { return E_NOTIMPL; }
  HRESULT get_DigitalIOs(IDigitalIOs**) override { return E_NOTIMPL; }
  HRESULT get_SupportedDigitalIOs(ISupportedDigitalIOs**) override { return E_NOTIMPL; }
  HRESULT get_AvailableBaseChannels(IAvailableBaseChannels**) override { return E_NOTIMPL; }
  HRESULT get_AvailableBaseAddresses(IAvailableBaseAddresses**) override { return E_NOTIMPL; }
  HRESULT get_AvailableCounterPositions(IAvailableCounterPositions**) override { return E_NOTIMPL; }
  HRESULT get_AvailableTimerPositions(IAvailableTimerPositions**) override { return E_NOTIMPL; }
};

// A device whose buffer is always empty and drained: the buffer queries of
// the scan list's device interface.
template <class Impl>
class IdleBufferStubs : public Impl {
 public:
  HRESULT FlushBuffer(LONG) override { return S_OK; }
  HRESULT get_TotalScans(DOUBLE* scans) override {
    *scans = 0;
    return S_OK;
  }
  HRESULT get_AvailableScans(LONG* scans) override {
    *scans = 0;
    return S_OK;
  }
  HRESULT get_AvailableDataEventScans(LONG* scans) override {
    *scans = 0;
    return S_OK;
  }
  HRESULT get_DataAccessDone(VARIANT_BOOL* done) override {
    *done = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT DeviceBuffer(LONG, VARIANT_BOOL, VARIANT_BOOL, SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT FetchEventBuffer(LONG, SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT SkipEventBuffer(LONG) override { return E_NOTIMPL; }
};

// An acquisition that holds what the objects under test ask of it
// (configuration, stops, starts, index) and runs nothing itself.
template <class Impl>
class AcqStubs : public Impl {
 public:
  HRESULT Arm() override { return E_NOTIMPL; }
  HRESULT Disarm() override { return E_NOTIMPL; }
  HRESULT Abort() override { return E_NOTIMPL; }
  HRESULT Start() override { return E_NOTIMPL; }
  HRESULT Stop() override { return E_NOTIMPL; }
  HRESULT get_Active(BOOL*) override { return E_NOTIMPL; }
  HRESULT get_AcquiredScans(DOUBLE*) override { return E_NOTIMPL; }
  HRESULT get_AcqState(AcqState*) override { return E_NOTIMPL; }
  HRESULT get_CompletionStatus(AcqCompletionStatus*) override { return E_NOTIMPL; }
  HRESULT get_InstalledDevices(VARIANT, IInstalledDevices**) override { return E_NOTIMPL; }
  HRESULT get_Devices(IDevices**) override { return E_NOTIMPL; }
  HRESULT get_DataStore(IDataStore**) override { return E_NOTIMPL; }
  HRESULT get_SupportedDevices(ISupportedDevices**) override { return E_NOTIMPL; }
  HRESULT Test() override { return E_NOTIMPL; }
};

}  // namespace contract_stubs
