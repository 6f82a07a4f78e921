// DataStore: the acquisition's window onto its scans. It keeps no samples:
// the scans stay in the devices' buffers and the scan list assembles them.
// It takes them block by block as the scan list reports new data, fires
// AcquiredData per block and appends the blocks to the data file.
//
// The acquisition is its parent; the scan list is reached through it
// (IAcq::Config, IConfig::ScanList). Sources: data_store.cpp (properties and
// reads), data_store_blocks.cpp (the scan list's events, the data file),
// data_store_persist.cpp (its element in a saved acquisition).
#pragma once

#include <cstddef>
#include <string>

#include "base/vyx_base.h"
#include "com/dispatch_sink.h"
#include "com/event_source.h"
#include "com/safe_array.h"
#include "data/data_file.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/persist.h"
#include "quendo/scan_list.h"

namespace quendo {

// Makes the data store of `acquisition` (its parent, answering IAcq). The
// configuration and its scan list must exist: the store listens to the scan
// list from here on.
HRESULT CreateDataStore(IUnknown* acquisition, IDataStore** store) noexcept;

class DataStore final : public VyxBase<IDataStore, _IIntDataStore, IQvnPersist, com::ConnectionPointContainer> {
 public:
  DataStore();

  const CLSID& ClassId() const noexcept override { return CLSID_DataStore; }
  // Names the store, sets every property's initial value and subscribes to
  // the scan list's data events (the subscription's result is Init's).
  HRESULT Init() override;

  // IDataStore
  HRESULT FetchData(SAFEARRAY** data, VARIANT desiredScans, LONG* returnedScans) override;
  HRESULT PeekData(SAFEARRAY** data, VARIANT desiredScans, LONG* returnedScans) override;
  HRESULT FlushData(VARIANT desiredScans, LONG* returnedScans) override;
  HRESULT get_WriteDataToFile(VARIANT_BOOL* write) override;
  HRESULT put_WriteDataToFile(VARIANT_BOOL write) override;
  HRESULT get_DataFileName(BSTR* fileName) override;
  HRESULT put_DataFileName(BSTR fileName) override;
  HRESULT get_PeekNewest(VARIANT_BOOL* newest) override;
  HRESULT put_PeekNewest(VARIANT_BOOL newest) override;
  HRESULT get_IgnoreBufferOverruns(VARIANT_BOOL* ignore) override;
  HRESULT put_IgnoreBufferOverruns(VARIANT_BOOL ignore) override;
  HRESULT get_BufferMode(DataBufferMode* mode) override;
  HRESULT put_BufferMode(DataBufferMode mode) override;
  HRESULT get_DataEventBlockSize(LONG* scans) override;
  HRESULT put_DataEventBlockSize(LONG scans) override;
  HRESULT get_SendDataWithEvent(VARIANT_BOOL* send) override;
  HRESULT put_SendDataWithEvent(VARIANT_BOOL send) override;
  HRESULT get_DataOrientation(DataOrientation* orientation) override;
  HRESULT put_DataOrientation(DataOrientation orientation) override;
  HRESULT WriteFileHeader(LONG preStartScanCount, LONG totalScanCount) override;
  HRESULT get_AvailablePreStartScans(DOUBLE* scans) override;
  HRESULT get_AvailableScans(DOUBLE* scans) override;

  // _IIntDataStore
  HRESULT Unsubscribe() override;

  // IQvnPersist: element DataStore with Name, BufferMode, PeekNewest,
  // IgnoreBufferOverruns, WriteDataToFile and DataFileName. The reader applies
  // each through its setter, except the file name, which it only takes as a
  // name: nothing is created before a run.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

 protected:
  void FinalRelease() noexcept override;

 private:
  // The objects above: the configuration, the scan list and its run side.
  struct Links {
    CComPtr<IConfig> config;
    CComPtr<IScanList> list;
    CComPtr<_IIntScanList> run;
  };
  HRESULT FetchLinks(Links* links);

  HRESULT Subscribe();
  // FetchData and PeekData.
  HRESULT ReadScans(SAFEARRAY** data, const VARIANT& desiredScans, LONG* returnedScans, bool advance);
  // The number of scans a read of `desired` returns, or the refusal.
  HRESULT ValidateDesiredScans(_IIntScanList* run, const VARIANT& desired, LONG* scans);
  // Arranges an assembled by-scan array of `scans` scans as DataOrientation says.
  HRESULT Arrange(com::SafeArray& data, LONG scans);

  // The scan list's data events (data_store_blocks.cpp).
  HRESULT OnAcqStarted();
  HRESULT OnDataAvailable();
  HRESULT OnAcqFinished();
  // Takes every whole block; with `last` also what is left as one shorter block.
  HRESULT TakeBlocks(_IIntScanList* run, bool last);
  // The same for blocks whose values go nowhere: the devices pass over them
  // and only their events go out.
  HRESULT PassBlocks(_IIntScanList* run, bool last);
  // AcquiredData `blocks` times, carrying `block` (nullptr: an empty array).
  HRESULT FireAcquiredData(SAFEARRAY* block, LONG blocks);
  // Of `whole` blocks of `blockFloats` floats (0: not known yet), those one
  // TakeBlock takes together when their values go out as assembled.
  static LONG BlocksTakenTogether(std::size_t blockFloats, LONG whole);
  // Takes `blocks` blocks of `scans` scans with one fetch (*floats: the
  // floats taken): an AcquiredData event per block, and the blocks appended
  // to the data file. Several blocks only when the event carries no array
  // and the file by-scan values.
  HRESULT TakeBlock(_IIntScanList* run, LONG scans, LONG blocks, std::size_t* floats);
  HRESULT AppendToFile(const com::SafeArray& block, LONG scans);
  HRESULT FinishFile(const Links& links);

  com::ConnectionPoint& events_;
  CComPtr<com::DispatchSink> sink_;  // advised on the scan list's data events
  DWORD cookie_ = 0;
  // The scan list's event point while subscribed: held, so that the store
  // lets go of it even while its acquisition is on its way out (the store
  // can no longer reach the scan list through it then).
  CComPtr<IConnectionPoint> point_;

  // Properties, under ObjectLock().
  std::u16string fileName_;
  DataOrientation orientation_ = doByScan;
  VARIANT_BOOL writeToFile_ = VARIANT_FALSE;
  VARIANT_BOOL ignoreOverruns_ = VARIANT_FALSE;
  VARIANT_BOOL peekNewest_ = VARIANT_FALSE;
  VARIANT_BOOL sendData_ = VARIANT_FALSE;
  DataBufferMode bufferMode_ = dbmDataStore;
  LONG blockSize_ = 100;

  // The current run's data file, under ObjectLock().
  RegularFile file_;
  std::string filePath_;  // the name the file was created under
  LONG scansWritten_ = 0;
  bool fileFailed_ = false;  // a block could not be written (or the file created)
};

}  // namespace quendo
