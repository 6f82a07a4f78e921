// The configuration of an acquisition: scan rate, pre-start scans, the
// selected start and stop conditions, the simulated-data settings and the
// scan list, which it owns. The rate limits come from the devices through
// the scan list; ScanCount is a window onto the acquisition's ScanCount stop.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/conditions.h"
#include "quendo/enums.h"
#include "quendo/scan_list.h"

struct IConfig : IVyxBase {
  static constexpr IID iid = com::Guid("000C7FA0-A1B5-4170-9316-3EDEC7AE3761");
  using Base = IVyxBase;

  virtual HRESULT get_ScanList(IScanList** scanList) = 0;
  virtual HRESULT get_SelectedStart(IStart** start) = 0;
  // Not a start condition: VYX_E_INVALID_VALUE.
  virtual HRESULT put_SelectedStart(IStart* start) = 0;
  virtual HRESULT get_SelectedStop(IStop** stop) = 0;
  // Not a stop condition: VYX_E_INVALID_VALUE; with pre-start scans, any
  // stop but ScanCount: VYX_E_INVALID_STOP.
  virtual HRESULT put_SelectedStop(IStop* stop) = 0;
  // The rate the devices would run at for the stored rate (the stored rate
  // itself is not changed); VYX_E_ARMED during a run.
  virtual HRESULT get_ScanRate(FLOAT* rate) = 0;
  // Stored unchanged when above 0, at most 1e9 and within the limits give or
  // take 1 Hz; else VYX_E_RATE_OUT_OF_RANGE. Always validated.
  virtual HRESULT put_ScanRate(FLOAT rate) = 0;
  virtual HRESULT get_MaxScanRate(FLOAT* rate) = 0;
  virtual HRESULT get_MinScanRate(FLOAT* rate) = 0;
  virtual HRESULT get_PreStartScanCount(LONG* scans) = 0;
  // Negative: VYX_E_NEGATIVE_PRESTART; above 0 unless the ScanCount stop is
  // selected: VYX_E_INVALID_STOP.
  virtual HRESULT put_PreStartScanCount(LONG scans) = 0;
  // The ScanCount of the acquisition's ScanCount stop.
  virtual HRESULT get_ScanCount(LONG* scans) = 0;
  virtual HRESULT put_ScanCount(LONG scans) = 0;
  // -1 or 0; put stores -1 for any non-zero value.
  virtual HRESULT get_SimulatedMode(VARIANT_BOOL* simulated) = 0;
  virtual HRESULT put_SimulatedMode(VARIANT_BOOL simulated) = 0;
  virtual HRESULT get_SimulatedDataType(SimulatedDataType* type) = 0;
  virtual HRESULT put_SimulatedDataType(SimulatedDataType type) = 0;
  virtual HRESULT get_SimulatedDataRange(SimulatedDataRange* range) = 0;
  virtual HRESULT put_SimulatedDataRange(SimulatedDataRange range) = 0;
  virtual HRESULT get_SimulatedDataFreq(FLOAT* frequency) = 0;
  // Not above 0: VYX_E_OUT_OF_RANGE.
  virtual HRESULT put_SimulatedDataFreq(FLOAT frequency) = 0;

 protected:
  ~IConfig() = default;
};

// Internal: what the device engine and the data store read during a run,
// when asking the devices again is not allowed.
struct _IIntConfig : IUnknown {
  static constexpr IID iid = com::Guid("E79B0FC6-FEFB-481D-BB9A-23896524F402");
  using Base = IUnknown;

  // The desired scan rate as stored.
  virtual HRESULT get_StoredScanRate(FLOAT* rate) = 0;

 protected:
  ~_IIntConfig() = default;
};

inline constexpr CLSID CLSID_Config = com::Guid("D769B6D6-05B0-4C07-ABBD-40801D0DB611");
