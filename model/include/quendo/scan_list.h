// The scan list: the ordered channels whose readings make up one scan, and
// the one place where an acquisition meets its devices. Beside the items it
// keeps a device table (one entry per device with items in the list, in the
// order of each device's first item), relays the devices' events (events.h)
// and walks the devices for every run operation.
//
// This header also holds the scan list's side of the objects it lists: the
// conditions of a channel (_IIntScannableConditions), the device's share of
// a run (_IIntScanListDevice) and the channel lookup of a saved acquisition
// (_IIntScannableLookup). The channel, expansion and device interfaces
// themselves are in channels.h, expansions.h and devices.h.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/channels.h"
#include "quendo/conditions.h"
#include "quendo/devices.h"
#include "quendo/enums.h"
#include "quendo/events.h"
#include "quendo/expansions.h"

struct IScanList;

// ---- what the scan list needs of channels, expansions and devices ----
// (IScannable: channels.h, IExpansion: expansions.h, IDevice: devices.h)

// Internal, answered by every scannable channel: the start and stop
// conditions that watch it (a saved acquisition's selection names them).
struct _IIntScannableConditions : IUnknown {
  static constexpr IID iid = com::Guid("9EA28869-11CC-414B-9969-DAD9C429DB4F");
  using Base = IUnknown;

  virtual HRESULT get_Starts(IStarts** starts) = 0;
  virtual HRESULT get_Stops(IStops** stops) = 0;

 protected:
  ~_IIntScannableConditions() = default;
};

// Internal: the scan list's side of a device. The device also fires
// _IDeviceEvents through IConnectionPointContainer. Scan arrays are
// SAFEARRAYs of VT_R4, lower bound 0, by scan: value i of scan s at s * k + i,
// k the number of the device's scan-list items, in list order.
struct _IIntScanListDevice : IUnknown {
  static constexpr IID iid = com::Guid("933EB7D7-0E00-439B-9089-4A7E72C40BBE");
  using Base = IUnknown;

  // ---- the device's share of the scan list (called by every table rebuild) ----
  // Forgets the device's channel list.
  virtual HRESULT ClearVector() = 0;
  // Appends one channel: its expansion's index and the expansion, the
  // channel's index, its 0-based list position and the channel.
  virtual HRESULT AddToVector(LONG expansionIndex, IExpansion* expansion, LONG channelIndex, LONG position,
                              IScannable* channel) = 0;
  // What the device would run at for `desired` with its current channel
  // list, and its limits.
  virtual HRESULT FetchRates(FLOAT desired, FLOAT* actual, FLOAT* minimum, FLOAT* maximum) = 0;

  // ---- one run ----
  // Opens the device (by its own name or as the first installed device of its type).
  virtual HRESULT VqxOpenDevice(BSTR name) = 0;
  // Arms the hardware for `channelCount` items of `scanList` and starts the transfer.
  virtual HRESULT VqxArmDevice(IScanList* scanList, LONG channelCount) = 0;
  // The same without hardware.
  virtual HRESULT SimArm(LONG channelCount) = 0;
  virtual HRESULT VqxTrigger() = 0;
  virtual HRESULT UserStop() = 0;
  virtual HRESULT UserDisarm() = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT FlushBuffer(LONG scans) = 0;
  virtual HRESULT get_Status(AcqState* state) = 0;
  virtual HRESULT get_CompletionStatus(AcqCompletionStatus* status) = 0;
  virtual HRESULT get_TotalScans(DOUBLE* scans) = 0;
  virtual HRESULT get_AvailableScans(LONG* scans) = 0;
  virtual HRESULT get_AvailableDataEventScans(LONG* scans) = 0;
  virtual HRESULT get_DataAccessDone(VARIANT_BOOL* done) = 0;
  // `scans` scans from the reader's position (advancing it when asked), or
  // the newest ones.
  virtual HRESULT DeviceBuffer(LONG scans, VARIANT_BOOL advance, VARIANT_BOOL peekNewest, SAFEARRAY** block) = 0;
  // `scans` scans from the data-event position.
  virtual HRESULT FetchEventBuffer(LONG scans, SAFEARRAY** block) = 0;
  // The data-event position moved past `scans` scans, which nobody reads.
  virtual HRESULT SkipEventBuffer(LONG scans) = 0;

 protected:
  ~_IIntScanListDevice() = default;
};

// Internal, answered by the acquisition: a scannable channel found by the
// place a saved acquisition names (the owner's ObjectType: otInputChannel,
// otPort or otCounterChannel, and the 1-based device, expansion and channel
// indices). VYX_E_NAME_NOT_FOUND when there is no such channel.
struct _IIntScannableLookup : IUnknown {
  static constexpr IID iid = com::Guid("5F16F398-085D-4274-AB8C-ED888C3A0CFB");
  using Base = IUnknown;

  virtual HRESULT FindScannable(ObjectType type, LONG deviceIndex, LONG expansionIndex, LONG channelIndex,
                                IScannable** channel) = 0;

 protected:
  ~_IIntScannableLookup() = default;
};

// ---- the scan list ----

// Item and ItemByName answer channels. Removing items keeps the others' IDs.
struct IScanList : IVyxTypedColl<IScannable, IVyxCollFull> {
  static constexpr IID iid = com::Guid("2838703C-EF2A-4FEA-B28E-72B2020EEDCD");

  // Adds a channel (at position `indexToInsertAfter` when it is 1 to Count
  // (VT_I4 or any integer), else at the end) or every scannable channel of
  // an expansion (at the end). A device: E_NOTIMPL; a channel that is not
  // scannable or another kind of object: VYX_E_INVALID_VALUE; a channel of
  // another acquisition: VYX_E_INVALID_VALUE; while armed: VYX_E_ARMED.
  virtual HRESULT Add(IVyxBase* object, VARIANT indexToInsertAfter) = 0;
  // Whether `channel` (compared by identity) stands in the list.
  virtual HRESULT IsInScanList(IScannable* channel, VARIANT_BOOL* found) = 0;

 protected:
  ~IScanList() = default;
};

// Internal: what the configuration, the acquisition and the data store ask
// of the scan list. Walks go through the device table in table order.
// Operations that rebuild the table (FetchMaxScanRate, FetchMinScanRate,
// RemoveExp, RemoveDevice, ArmDevices) answer VYX_E_ARMED while a run holds
// the devices; SetScanRate then answers the rate agreed at the arm.
struct _IIntScanList : IDispatch {
  static constexpr IID iid = com::Guid("C89CC28B-9A4A-480E-8F19-D75E8B661812");
  using Base = IDispatch;

  // Opens and arms every device of the table (VYX_E_EMPTY_SCAN_LIST for none).
  virtual HRESULT ArmDevices(VARIANT_BOOL simulated) = 0;
  virtual HRESULT DisarmDevices() = 0;
  virtual HRESULT TriggerDevices() = 0;
  // `scans` scans of every device assembled in list order (by scan).
  virtual HRESULT FetchInterleavedBuffer(LONG scans, VARIANT_BOOL advance, VARIANT_BOOL peekNewest,
                                         SAFEARRAY** data) = 0;
  virtual HRESULT get_AvailableScans(LONG* scans) = 0;
  virtual HRESULT get_DataAccessDone(VARIANT_BOOL* done) = 0;
  // Removes the items of the device's input, digital I/O and counter
  // expansions; a selected start or stop watching one of them gives way to
  // the Immediate start or the ScanCount stop.
  virtual HRESULT RemoveDevice(IDevice* device) = 0;
  // The same for one expansion.
  virtual HRESULT RemoveExp(IExpansion* expansion) = 0;
  // The rate the devices would run at for `desired`: their common rate, the
  // floor of their minima, or 1e10 when they do not agree. During a run: the
  // rate they were armed at, without asking them again.
  virtual HRESULT SetScanRate(FLOAT desired, FLOAT* actual) = 0;
  virtual HRESULT FlushBuffers(LONG scans) = 0;
  // The smallest maximum of the devices (1,000,000 with none).
  virtual HRESULT FetchMaxScanRate(FLOAT* rate) = 0;
  // The smallest minimum of the devices (2.3148148e-05, one scan in 12 hours, with none).
  virtual HRESULT FetchMinScanRate(FLOAT* rate) = 0;
  // True when there is a device and none is idle.
  virtual HRESULT get_Active(VARIANT_BOOL* active) = 0;
  virtual HRESULT get_TotalScans(DOUBLE* scans) = 0;
  // The smallest state of the devices (asIdle with none).
  virtual HRESULT get_Status(AcqState* state) = 0;
  // The largest completion status of the devices (acsComplete with none).
  virtual HRESULT get_CompletionStatus(AcqCompletionStatus* status) = 0;
  virtual HRESULT Abort() = 0;
  // Listens to (stops listening to) every device of the table.
  virtual HRESULT SubscribeToDevices() = 0;
  virtual HRESULT UnsubscribeToDevices() = 0;
  virtual HRESULT get_AvailableDataEventScans(LONG* scans) = 0;
  virtual HRESULT FetchDataEventBuffer(LONG scans, SAFEARRAY** data) = 0;
  // Every device's data-event position moved past `scans` scans with no
  // copy, or none when a device holds fewer.
  virtual HRESULT SkipDataEventScans(LONG scans) = 0;
  virtual HRESULT StopDevices() = 0;

 protected:
  ~_IIntScanList() = default;
};

inline constexpr CLSID CLSID_ScanList = com::Guid("ED9353BB-595F-4C96-B25E-9858D9CD62F9");
