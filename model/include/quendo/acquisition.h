// The acquisition: one run set up by a client. It owns its configuration,
// its start and stop conditions and (in later parts of the model) its data
// store, devices and device catalogues. Arming, starting, stopping and the
// run state go to the scan list of its configuration; the scan list's state
// changes come back to the acquisition's clients as _IAcqEvents.
#pragma once

#include "com/automation.h"
#include "com/guid.h"
#include "quendo/base_interfaces.h"
#include "quendo/conditions.h"
#include "quendo/enums.h"

struct IConfig;
struct IDataStore;
struct IDevices;
struct IInstalledDevices;
struct ISupportedDevices;

// Dispatch identifiers of the acquisition's members.
namespace quendo::dispid {
inline constexpr DISPID kAcqArm = 81;
inline constexpr DISPID kAcqDisarm = 82;
inline constexpr DISPID kAcqAbort = 83;
inline constexpr DISPID kAcqStart = 84;
inline constexpr DISPID kAcqStop = 85;
inline constexpr DISPID kAcqActive = 89;
inline constexpr DISPID kAcqAcquiredScans = 90;
inline constexpr DISPID kAcqAcqState = 91;
inline constexpr DISPID kAcqCompletionStatus = 92;
inline constexpr DISPID kAcqIndex = 93;
inline constexpr DISPID kAcqInstalledDevices = 94;
inline constexpr DISPID kAcqDevices = 95;
inline constexpr DISPID kAcqConfig = 96;
inline constexpr DISPID kAcqStops = 97;
inline constexpr DISPID kAcqStarts = 98;
inline constexpr DISPID kAcqDataStore = 99;
inline constexpr DISPID kAcqSupportedDevices = 100;
inline constexpr DISPID kAcqTest = 101;
inline constexpr DISPID kIntAcqUnsubscribe = 1;
}  // namespace quendo::dispid

struct IAcq : IVyxBase {
  static constexpr IID iid = com::Guid("A67C9287-6A50-4419-A9B7-5AB55BA15CA8");
  using Base = IVyxBase;

  // Opens and arms every device of the scan list. Not idle:
  // VYX_E_ALREADY_ARMED and the run goes on untouched; any other failure
  // disarms what was armed and is returned.
  virtual HRESULT Arm() = 0;
  // Ends the run; the data already acquired stays readable.
  virtual HRESULT Disarm() = 0;
  // Ends the run and discards the buffered data.
  virtual HRESULT Abort() = 0;
  // Triggers the armed devices; VYX_E_PRECONDITION unless the selected
  // start is Manual.
  virtual HRESULT Start() = 0;
  // Stops the devices; VYX_E_PRECONDITION unless the selected stop is Manual.
  virtual HRESULT Stop() = 0;
  // The run state, as the scan list reports it.
  virtual HRESULT get_Active(BOOL* active) = 0;
  virtual HRESULT get_AcquiredScans(DOUBLE* scans) = 0;
  virtual HRESULT get_AcqState(AcqState* state) = 0;
  virtual HRESULT get_CompletionStatus(AcqCompletionStatus* status) = 0;
  // The position in the system's collection, from 1.
  virtual HRESULT get_Index(LONG* index) = 0;
  // The children. Those the model does not build yet (installed devices,
  // devices, data store, supported devices) answer E_NOTIMPL and null.
  virtual HRESULT get_InstalledDevices(VARIANT computerName, IInstalledDevices** devices) = 0;
  virtual HRESULT get_Devices(IDevices** devices) = 0;
  virtual HRESULT get_Config(IConfig** config) = 0;
  virtual HRESULT get_Stops(IStops** stops) = 0;
  virtual HRESULT get_Starts(IStarts** starts) = 0;
  virtual HRESULT get_DataStore(IDataStore** store) = 0;
  virtual HRESULT get_SupportedDevices(ISupportedDevices** devices) = 0;
  // E_NOTIMPL.
  virtual HRESULT Test() = 0;

 protected:
  ~IAcq() = default;
};

// Internal: what the system asks of an acquisition it lets go.
struct _IIntAcq : IDispatch {
  static constexpr IID iid = com::Guid("AD5AAFF0-3437-491D-B7DD-2BB2E43EBE10");
  using Base = IDispatch;

  // Stops relaying the scan list's state events; S_OK when it no longer
  // listened.
  virtual HRESULT Unsubscribe() = 0;

 protected:
  ~_IIntAcq() = default;
};

inline constexpr CLSID CLSID_Acq = com::Guid("260435C2-4D1E-4746-B0CD-A9CCDB136F30");
