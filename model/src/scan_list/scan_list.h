// ScanList: the acquisition's scan list (a full collection of scannables),
// its device table, the relay of the devices' events and the walks over the
// devices. The configuration creates it (CreateChild<ScanList>) and is its
// parent.
//
// Sources by concern: scan_list.cpp (items and table), scan_list_rates.cpp,
// scan_list_events.cpp (subscriptions and relay), scan_list_run.cpp (run
// operations and aggregates), scan_list_persist.cpp.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "base/collection.h"
#include "com/dispatch_sink.h"
#include "com/error_info.h"
#include "com/event_source.h"
#include "quendo/scan_list.h"
#include "scan_list/device_table.h"
#include "scan_list/scan_rate_rule.h"
#include "scan_list/weak_object_ref.h"

namespace quendo {

class ScanList final : public Collection<IScanList, _IIntScanList, com::ConnectionPointContainer> {
 public:
  ScanList();

  const CLSID& ClassId() const noexcept override { return CLSID_ScanList; }
  HRESULT Init() override;

  // IScanList
  HRESULT Add(IVyxBase* object, VARIANT indexToInsertAfter) override;
  HRESULT IsInScanList(IScannable* channel, VARIANT_BOOL* found) override;

  // _IIntScanList
  HRESULT ArmDevices(VARIANT_BOOL simulated) override;
  HRESULT DisarmDevices() override;
  HRESULT TriggerDevices() override;
  HRESULT FetchInterleavedBuffer(LONG scans, VARIANT_BOOL advance, VARIANT_BOOL peekNewest, SAFEARRAY** data) override;
  HRESULT get_AvailableScans(LONG* scans) override;
  HRESULT get_DataAccessDone(VARIANT_BOOL* done) override;
  HRESULT RemoveDevice(IDevice* device) override;
  HRESULT RemoveExp(IExpansion* expansion) override;
  HRESULT SetScanRate(FLOAT desired, FLOAT* actual) override;
  HRESULT FlushBuffers(LONG scans) override;
  HRESULT FetchMaxScanRate(FLOAT* rate) override;
  HRESULT FetchMinScanRate(FLOAT* rate) override;
  HRESULT get_Active(VARIANT_BOOL* active) override;
  HRESULT get_TotalScans(DOUBLE* scans) override;
  HRESULT get_Status(AcqState* state) override;
  HRESULT get_CompletionStatus(AcqCompletionStatus* status) override;
  HRESULT Abort() override;
  HRESULT SubscribeToDevices() override;
  HRESULT UnsubscribeToDevices() override;
  HRESULT get_AvailableDataEventScans(LONG* scans) override;
  HRESULT FetchDataEventBuffer(LONG scans, SAFEARRAY** data) override;
  HRESULT SkipDataEventScans(LONG scans) override;
  HRESULT StopDevices() override;

  // IQvnPersist: ScanList element with one ScannedObject per item; the
  // reader appends the channels it finds through the acquisition.
  HRESULT CreateOwnNode(IUnknown* document, IQvnPersistNode** node) override;
  HRESULT ConsumeOwnNode(IUnknown* node) override;

  // ---- for the model's own code ----

  // Inserts `item` at `index` (1 to Count; else appends), then rebuilds.
  HRESULT InsertAndRebuild(LONG index, IDispatch* item);
  // Rebuilds the device table from the items; VYX_E_ARMED during a run.
  HRESULT RebuildDeviceTable();
  // A copy of the device table as it stands.
  std::vector<DeviceTableEntry> DeviceTable() const;
  // Whether a run holds the devices: subscribed to them, or one of them busy.
  bool IsArmed();
  bool IsSimulated() const noexcept;

 protected:
  void FinalRelease() noexcept override;

 private:
  // One device of the table, alive for the length of a walk.
  struct LiveDevice {
    CComPtr<_IIntScanListDevice> device;
    LONG count;
    std::vector<LONG> positions;
  };
  // The devices of the table that still live, in table order.
  std::vector<LiveDevice> LiveDevices() const;
  std::size_t DeviceCount() const noexcept;
  // Whether every device of the table still lives.
  bool AllDevicesLive() const noexcept;
  // The live devices alone, without their positions.
  std::vector<CComPtr<_IIntScanListDevice>> LiveDevicePointers() const;

  HRESULT AddChannel(IVyxBase* object, LONG insertAfter);
  HRESULT CheckNotArmed();
  // Removes every item for which `belongs` answers true, after re-selecting
  // a start or stop that watches one of them.
  template <class Belongs>
  HRESULT RemoveItemsWhere(Belongs belongs);
  HRESULT CollectRates(FLOAT desired, std::vector<DeviceRates>* rates);
  // The rate the devices agree on for the configuration's stored rate; the
  // arm keeps it as the run's rate.
  HRESULT AgreeOnRunRate();
  // Once the devices are armed: the rate they run at, as their drivers set
  // their pacers.
  HRESULT SettleRunRate();

  // Aggregates over the live devices (walk rules of the run operations).
  HRESULT AggregateActive(bool* active);
  HRESULT AggregateStatus(AcqState* state);
  HRESULT AggregateCompletion(AcqCompletionStatus* status);
  bool AnyDeviceBusy();

  // The relay of the device events.
  HRESULT OnDataAvailable(const com::DispArgs& args);
  HRESULT OnAcqFinished(const com::DispArgs& args);
  HRESULT OnAcqStarted(const com::DispArgs& args);
  HRESULT OnStateChanged(const com::DispArgs& args);
  HRESULT OnActiveChanged(const com::DispArgs& args);
  HRESULT OnCompletionChanged(const com::DispArgs& args);
  void RelayActiveIfChanged();
  // The sink's table; it reaches the scan list through `self`, weakly, so a
  // device that fires after the scan list has gone finds nobody.
  std::vector<com::DispatchSink::Method> DeviceEventHandlers(const WeakObjectRef& self);

  // The bodies of SubscribeToDevices and UnsubscribeToDevices.
  HRESULT Subscribe();
  HRESULT Unsubscribe();

  // Walks the live devices calling `step`; stops at the first failure and
  // answers the last status (S_OK for none).
  template <class Step>
  HRESULT WalkDevices(Step step);
  // Which reader of the devices a fetch reads.
  enum class ScanSource { User, DataEvent };
  HRESULT AssembleScans(LONG scans, SAFEARRAY** data, ScanSource source, VARIANT_BOOL advance,
                        VARIANT_BOOL peekNewest);
  // DeviceAcqStarted to the data listeners, keeping the first refusal (the
  // data file that cannot be created) for the arm to answer.
  void FireStartedToDataListeners();

  // One rebuild of the devices' vectors at a time: a rebuild clears each
  // device's vector and fills it again, so two at once (a data listener
  // asking the rate on the transfer thread as the run ends, while the
  // client arms again) would leave duplicates. The items the devices were
  // last given, and that rebuild's outcome: a rebuild for the same items
  // (and every device still there) leaves the vectors as they are.
  std::mutex rebuildMutex_;
  std::optional<std::uint64_t> builtFor_;  // the items' revision
  HRESULT builtResult_ = S_OK;

  com::ConnectionPoint& dataEvents_;
  com::ConnectionPoint& stateEvents_;
  CComPtr<com::DispatchSink> deviceSink_;  // advised on every device of the table during a run

  // Under ObjectLock(): the table, the relay memory and the simulated flag.
  std::vector<DeviceTableEntry> table_;
  bool subscribed_ = false;
  bool simulated_ = false;
  std::optional<FLOAT> runRate_;  // agreed at the arm: what rate questions answer while armed
  bool lastActive_ = false;
  AcqState lastState_ = asIdle;
  AcqCompletionStatus lastStatus_ = acsComplete;
  LONG finished_ = 0;
  LONG started_ = 0;
  HRESULT startRefusal_ = S_OK;       // a data listener's refusal of the start
  CComPtr<IErrorInfo> startError_;    // and its error information
};

}  // namespace quendo
