// Config: the acquisition's configuration. The acquisition creates it with
// CreateChild<Config>(acq, &config) as its first child; Init builds the scan
// list. Boolean settings are kept as -1 and 0.
#pragma once

#include "base/vyx_base.h"
#include "com/com_ptr.h"
#include "quendo/config.h"
#include "scan_list/scan_list.h"

namespace quendo {

class Config final : public VyxBase<IConfig, _IIntConfig, IQvnPersist> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Config; }
  HRESULT Init() override;

  // IConfig
  HRESULT get_ScanList(IScanList** scanList) override;
  HRESULT get_SelectedStart(IStart** start) override;
  HRESULT put_SelectedStart(IStart* start) override;
  HRESULT get_SelectedStop(IStop** stop) override;
  HRESULT put_SelectedStop(IStop* stop) override;
  HRESULT get_ScanRate(FLOAT* rate) override;
  HRESULT put_ScanRate(FLOAT rate) override;
  HRESULT get_MaxScanRate(FLOAT* rate) override;
  HRESULT get_MinScanRate(FLOAT* rate) override;
  HRESULT get_PreStartScanCount(LONG* scans) override;
  HRESULT put_PreStartScanCount(LONG scans) override;
  HRESULT get_ScanCount(LONG* scans) override;
  HRESULT put_ScanCount(LONG scans) override;
  HRESULT get_SimulatedMode(VARIANT_BOOL* simulated) override;
  HRESULT put_SimulatedMode(VARIANT_BOOL simulated) override;
  HRESULT get_SimulatedDataType(SimulatedDataType* type) override;
  HRESULT put_SimulatedDataType(SimulatedDataType type) override;
  HRESULT get_SimulatedDataRange(SimulatedDataRange* range) override;
  HRESULT put_SimulatedDataRange(SimulatedDataRange range) override;
  HRESULT get_SimulatedDataFreq(FLOAT* frequency) override;
  HRESULT put_SimulatedDataFreq(FLOAT frequency) override;

  // _IIntConfig
  HRESULT get_StoredScanRate(FLOAT* rate) override;

  // IQvnPersist: element Config with Name, SimulatedMode, ScanRate and
  // PreStartScanCount, then the scan list, SelectedStop and SelectedStart.
  // The reader passes the attributes through the setters; a refused value
  // keeps the one already there.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 protected:
  void FinalRelease() noexcept override;

 private:
  // The scan list's internal side.
  HRESULT IntScanList(_IIntScanList** list);
  // The acquisition's ScanCount stop, as IStopScans.
  HRESULT FetchScanCountStop(IStopScans** stop);
  HRESULT WriteSelected(IUnknown* document, IQvnPersistNode* parent, bool stop);
  HRESULT ReadSelected(IQvnPersistNode* own, bool stop);

  // Under ObjectLock(); never held while another object is called.
  LONG preStartScanCount_ = 0;
  FLOAT scanRate_ = 100.0f;
  VARIANT_BOOL simulatedMode_ = VARIANT_FALSE;
  CComPtr<IStart> selectedStart_;
  CComPtr<IStop> selectedStop_;
  CComPtr<ScanList> scanList_;
  FLOAT simulatedDataFreq_ = 10.0f;
  SimulatedDataRange simulatedDataRange_ = sdrBipolar10V;
  SimulatedDataType simulatedDataType_ = sdtSine;
};

}  // namespace quendo
