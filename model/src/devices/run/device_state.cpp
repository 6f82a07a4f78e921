// How the device's run stands: its state, whether it still delivers, the
// acquired scans and the completion status, with their events.
#include "devices/device.h"
#include "devices/hardware_api.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/events.h"

namespace quendo {

namespace {
constexpr LONG kLibraryOverrun = 5;
constexpr LONG kLibraryBufferFull = 44;
constexpr DWORD kActive = VYX_STATUS_ACTIVE;
constexpr DWORD kTriggered = VYX_STATUS_TRIGGERED;
constexpr DWORD kTransferring = VYX_STATUS_TRANSFERRING;
}  // namespace

bool Device::FullBufferIgnored(DWORD waiting, bool ignoreOverruns, bool dataStoreMode) {
  // In data-store mode the library's buffer cycles: a full buffer it answers
  // for its own reader lasts until that reader reads again, so scans still
  // wait. A 44 with none waiting is the driver's, kept until the next arm:
  // its ring overran and it ended the run. Those scans were lost before any
  // reader could have had them, which no setting of the reader waives.
  return ignoreOverruns && !(dataStoreMode && waiting == 0);
}

bool Device::InDataStoreMode() {
  DataBufferMode mode = dbmDevice;
  return SUCCEEDED(FetchBufferMode(&mode)) && mode == dbmDataStore;
}

bool Device::RecordLibraryError(LONG error, bool ignoreOverruns) {
  if (error == kLibraryOverrun) {
    put_InternalError(ReportModelError(VYX_E_BUFFER_OVERRUN, ClassId(), IDevice::iid));
    return true;
  }
  if (error == kLibraryBufferFull) {
    if (!ignoreOverruns) put_InternalError(ReportModelError(VYX_E_BUFFER_FULL, ClassId(), IDevice::iid));
    return true;
  }
  if (error == VYX_ERROR_NOT_ONLINE) {
    // The unit was unplugged or the board is gone: the run ends with what
    // it took before.
    put_InternalError(ReportModelError(VYX_E_TRANSFER, ClassId(), IDevice::iid, VYX_TEXT_NOT_ONLINE));
    return true;
  }
  if (error == VYX_ERROR_CONNECTION_LOST) {
    // A device of another computer whose connection failed: the run cannot
    // go on, and must not end as complete.
    put_InternalError(ReportModelError(VYX_E_TRANSFER, ClassId(), IDevice::iid,
                                       "The connection to the device's computer was lost."));
    return true;
  }
  return false;
}

HRESULT Device::get_Status(AcqState* state) {
  if (!state) return VYX_E_NULL_POINTER;
  LONG handle = VYX_INVALID_HANDLE;
  {
    const std::lock_guard lock(ObjectLock());
    if (run_.Simulated()) {
      *state = asIdle;
      return S_OK;
    }
    handle = handle_;
    if (handle == VYX_INVALID_HANDLE) {
      *state = run_.ThreadActive() || run_.ThreadHeld() || run_.Ending() ? asTransferring : asIdle;
      return S_OK;
    }
  }
  DWORD bits = 0;
  DWORD waiting = 0;
  const LONG e = Hardware().vyxGetTransferStatus(handle, &bits, &waiting);
  UpdateAcquiredScans();
  // A full buffer the run ignores changes nothing: the state is read from
  // the bits as without it (the library may go on answering 44 after the
  // hardware has stopped, and the run must still be seen to end).
  const bool ignored =
      e == kLibraryBufferFull && FullBufferIgnored(waiting, IgnoreBufferOverruns(), InDataStoreMode());
  if (e != VYX_ERROR_NONE && !ignored) {
    RecordLibraryError(e, ignored);
    const std::lock_guard lock(ObjectLock());
    *state = run_.ThreadHeld() || run_.Ending() ? asTransferring : asIdle;
    return S_OK;
  }
  if ((bits & (kActive | kTriggered | kTransferring)) == (kActive | kTriggered | kTransferring)) {
    *state = asAcquiringData;
    return S_OK;
  }
  if ((bits & (kActive | kTransferring)) == (kActive | kTransferring)) {
    LONG preStart = 10;
    CComPtr<IConfig> config;
    HRESULT hr = FetchConfig(config);
    if (SUCCEEDED(hr)) hr = config->get_PreStartScanCount(&preStart);
    if (FAILED(hr)) preStart = 10;
    *state = preStart > 0 ? asPreStartActive : asWaitingForStart;
    return hr;
  }
  const std::lock_guard lock(ObjectLock());
  // Until its thread has closed the run the device is not free for another.
  *state = waiting > 0 || run_.ThreadActive() || run_.ThreadHeld() || run_.Ending() ? asTransferring : asIdle;
  return S_OK;
}

HRESULT Device::UpdateState() {
  // Nobody listens: not even the library is asked.
  if (events_.ConnectionCount() == 0) return S_OK;
  AcqState state = asIdle;
  RETURN_IF_FAILED(get_Status(&state));
  {
    const std::lock_guard lock(ObjectLock());
    if (!run_.NoteState(state)) return S_OK;
  }
  events_.Fire(device_events::kDeviceAcqStateChanged, {event_args::Long(state)});
  return S_OK;
}

HRESULT Device::get_CompletionStatus(AcqCompletionStatus* status) {
  if (!status) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *status = run_.Completion();
  return S_OK;
}

HRESULT Device::put_CompletionStatus(AcqCompletionStatus status) {
  {
    const std::lock_guard lock(ObjectLock());
    if (!run_.SetCompletion(status)) return S_OK;
  }
  // Fired outside the lock: a listener may reach the data store, whose lock
  // is taken before the device's on the readers' side.
  events_.Fire(device_events::kDeviceCompletionStatusChanged, {event_args::Long(status)});
  return S_OK;
}

bool Device::IsAcquisitionActive() {
  // The settings are read before the device lock is taken: they live in the
  // data store and the configuration, whose locks come first on other paths.
  const bool ignoreOverruns = IgnoreBufferOverruns();
  const bool dataStoreMode = InDataStoreMode();
  const LONG stopScans = StopScanCount();
  const std::lock_guard lock(ObjectLock());
  const LONG handle = handle_;
  if (FAILED(run_.InternalError())) {
    if (handle != VYX_INVALID_HANDLE && !run_.Simulated()) {
      DWORD bits = 0;
      DWORD waiting = 0;
      Hardware().vyxGetTransferStatus(handle, &bits, &waiting);
      UpdateAcquiredScans();
    }
    return false;
  }
  if (run_.Simulated()) {
    // The made-up scans are all there at once: a mode that fetches only
    // after the run would otherwise wait for scans that never come.
    if (run_.ExitRequested() || !dataStoreMode) return false;
    return run_.SimulatedScansDue(stopScans) > 0;
  }
  if (handle == VYX_INVALID_HANDLE) return false;
  DWORD bits = 0;
  DWORD waiting = 0;
  const LONG e = Hardware().vyxGetTransferStatus(handle, &bits, &waiting);
  UpdateAcquiredScans();
  // A full buffer the run ignores is no error: the bits say whether the run
  // goes on (the library may answer 44 after the hardware has stopped).
  const bool ignored = e == kLibraryBufferFull && FullBufferIgnored(waiting, ignoreOverruns, dataStoreMode);
  if (e != VYX_ERROR_NONE && !ignored) {
    RecordLibraryError(e, ignored);
    return false;
  }
  if ((bits & kActive) && (bits & kTransferring)) return true;
  return waiting > 0 && dataStoreMode;
}

HRESULT Device::get_VqxActive(BOOL* active) {
  if (!active) return VYX_E_NULL_POINTER;
  *active = IsAcquisitionActive() ? TRUE : FALSE;
  const std::lock_guard lock(ObjectLock());
  return run_.InternalError();
}

HRESULT Device::IsVqxAcqActive(BOOL* active) {
  if (!active) return VYX_E_NULL_POINTER;
  LONG handle = VYX_INVALID_HANDLE;
  {
    const std::lock_guard lock(ObjectLock());
    if (run_.Simulated()) {
      *active = run_.ExitRequested() ? FALSE : TRUE;
      return S_OK;
    }
    handle = handle_;
  }
  DWORD bits = 0;
  DWORD waiting = 0;
  const LONG e = Hardware().vyxGetTransferStatus(handle, &bits, &waiting);
  // An ignored full buffer is read as no error (see get_Status).
  if (e == VYX_ERROR_NONE ||
      (e == kLibraryBufferFull && FullBufferIgnored(waiting, IgnoreBufferOverruns(), InDataStoreMode()))) {
    *active = waiting > 0 || (bits & (kActive | kTransferring)) ? TRUE : FALSE;
  } else if (e == kLibraryOverrun && !IgnoreBufferOverruns()) {
    ReportModelError(VYX_E_BUFFER_OVERRUN, ClassId(), IDevice::iid);
  }
  return S_OK;
}

HRESULT Device::get_TotalScans(DOUBLE* scans) {
  if (!scans) return VYX_E_NULL_POINTER;
  IsAcquisitionActive();
  const std::lock_guard lock(ObjectLock());
  *scans = run_.TotalScans();
  return S_OK;
}

HRESULT Device::UpdateAcquiredScans() {
  const std::lock_guard lock(ObjectLock());
  DWORD value = 0;
  constexpr LONG kScanCounter = 66;
  if (handle_ == VYX_INVALID_HANDLE || Hardware().vyxGetInfo(handle_, 0, kScanCounter, &value) != VYX_ERROR_NONE) {
    return E_FAIL;
  }
  run_.CountAcquired(value, samplesPerScan_);
  return S_OK;
}

}  // namespace quendo
