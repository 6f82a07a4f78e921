// The transfer thread of an armed device. It joins the multithreaded
// apartment and reaches the device only through its marshalled _IIntDevice,
// so every step runs in the apartment that holds the model: directly under
// the device's lock when that is the multithreaded one, posted to the owner
// thread (which pumps) when it is a single-threaded one.
#include <algorithm>
#include <memory>
#include <system_error>

#include "channels/device_expansion_ops.h"
#include "com/marshal.h"
#include "com/safe_array.h"
#include "devices/device_text.h"
#include "devices/device.h"
#include "errors/report.h"
#include "quendo/events.h"

namespace quendo {

namespace {

// A waiting owner gives a thread this long to finish its step and end; the
// thread's sleep is cut short, so only a hung library call runs into it.
constexpr std::chrono::seconds kJoinBound{60};

using DeviceRef = com::Marshalled<_IIntDevice>;

HRESULT UpdateTwice(DeviceRef& device) {
  device.Call([](_IIntDevice* d) { return d->UpdateState(); });
  return device.Call([](_IIntDevice* d) { return d->UpdateState(); });
}

HRESULT ExitWhenInactive(DeviceRef& device) {
  BOOL active = TRUE;
  HRESULT r = device.Call([&](_IIntDevice* d) { return d->get_VqxActive(&active); });
  if (SUCCEEDED(r) && !active) r = device.Call([](_IIntDevice* d) { return d->put_ExitThread(VARIANT_TRUE); });
  return r;
}

void Fail(DeviceRef& device, HRESULT r) {
  device.Call([r](_IIntDevice* d) { return d->put_InternalError(r); });
  device.Call([](_IIntDevice* d) { return d->put_ExitThread(VARIANT_TRUE); });
}

bool ExitSet(DeviceRef& device) {
  VARIANT_BOOL exit = VARIANT_TRUE;
  return FAILED(device.Call([&](_IIntDevice* d) { return d->get_ExitThread(&exit); })) || exit != 0;
}

// Data-store mode: fetch and convert every idle interval while the run lasts.
void RunDataStoreMode(DeviceRef& device, TransferWake& wake, std::chrono::milliseconds idle) {
  HRESULT r = S_OK;
  do {
    wake.Sleep(idle);
    r = device.Call([](_IIntDevice* d) { return d->UpdateState(); });
    if (SUCCEEDED(r)) r = device.Call([](_IIntDevice* d) { return d->FetchAvailableData(); });
    device.Call([](_IIntDevice* d) { return d->UpdateAcquiredScans(); });
    if (SUCCEEDED(r)) r = device.Call([](_IIntDevice* d) { return d->ConvertAvailableData(); });
    if (SUCCEEDED(r)) r = ExitWhenInactive(device);
    if (r != S_OK) Fail(device, r);
  } while (SUCCEEDED(r) && !ExitSet(device));
  if (r == S_OK) {
    UpdateTwice(device);
    return;
  }
  device.Call([](_IIntDevice* d) { return d->FetchAvailableData(); });
  device.Call([](_IIntDevice* d) { return d->ConvertAvailableData(); });
  if (!FAILED(r)) UpdateTwice(device);
}

// Device and driver mode: the data stays where it is until the run ends,
// then is fetched and converted once.
void RunHeldMode(DeviceRef& device, TransferWake& wake, std::chrono::milliseconds idle) {
  HRESULT r = S_OK;
  do {
    wake.Sleep(idle);
    device.Call([](_IIntDevice* d) { return d->UpdateState(); });
    r = ExitWhenInactive(device);
  } while (SUCCEEDED(r) && !ExitSet(device));
  if (SUCCEEDED(r)) r = device.Call([](_IIntDevice* d) { return d->UpdateState(); });
  if (SUCCEEDED(r)) r = device.Call([](_IIntDevice* d) { return d->FetchAvailableData(); });
  if (SUCCEEDED(r)) r = device.Call([](_IIntDevice* d) { return d->ConvertAvailableData(); });
  if (r != S_OK) Fail(device, r);
  if (!FAILED(r)) UpdateTwice(device);
}

void TransferThreadProc(DeviceRef& device, TransferWake& wake) {
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  VARIANT_BOOL exit = VARIANT_FALSE;
  DataBufferMode mode = dbmDataStore;
  LONG idle = 100;
  HRESULT r = device.Call([&](_IIntDevice* d) { return d->get_ExitThread(&exit); });
  if (SUCCEEDED(r)) r = device.Call([&](_IIntDevice* d) { return d->FetchBufferMode(&mode); });
  if (SUCCEEDED(r)) r = device.Call([&](_IIntDevice* d) { return d->get_IdleInterval(&idle); });
  if (SUCCEEDED(r)) {
    const std::chrono::milliseconds interval(idle);
    if (mode == dbmDataStore) {
      RunDataStoreMode(device, wake, interval);
    } else if (mode == dbmDevice || mode == dbmDriver) {
      RunHeldMode(device, wake, interval);
    } else {
      UpdateTwice(device);
    }
  }
  device.Call([](_IIntDevice* d) { return d->put_ThreadActive(VARIANT_FALSE); });
  device.Call([](_IIntDevice* d) { return d->CloseBuffer(FALSE); });
  // From here the device may be gone; the run marks the thread done after this.
  device.Reset();
  if (SUCCEEDED(joined)) CoUninitialize();
}

}  // namespace

void Device::FireNoArgs(DISPID id) noexcept { events_.Fire(id); }

HRESULT Device::StartTransferThread() {
  FireNoArgs(device_events::kDeviceAcqStarted);
  {
    const std::lock_guard lock(ObjectLock());
    run_.Open();
    if (run_.ThreadHeld()) return S_OK;
  }
  // The thread of an earlier run has let the device go; it is joined now.
  JoinTransferThread();
  const std::lock_guard lock(ObjectLock());
  auto self = std::make_shared<DeviceRef>();
  if (const HRESULT hr = com::Marshal<_IIntDevice>(this, self.get()); FAILED(hr)) return ReportDeviceError(hr);
  try {
    // A thread still there (started by a call served while joining) serves the run.
    run_.StartThread([self = std::move(self)](TransferWake& wake) { TransferThreadProc(*self, wake); });
  } catch (const std::system_error&) {
    return ReportDeviceError(VYX_E_OUT_OF_MEMORY);
  }
  return S_OK;
}

void Device::JoinTransferThread() noexcept {
  run_.JoinThread(ObjectLock(), [](const TransferWake& wake) {
    com::WaitPumping([&] { return wake.Done(); }, kJoinBound);
  });
}

HRESULT Device::CloseBuffer(BOOL killNow) {
  put_ExitThread(VARIANT_TRUE);
  UpdateState();
  // Killing waits for the thread all the same: it ends within one step, and
  // a thread left running would later disarm whatever the device holds then.
  if (killNow) JoinTransferThread();
  AcqCompletionStatus status = acsPending;
  bool finished = false;
  HRESULT error = S_OK;
  {
    const std::lock_guard lock(ObjectLock());
    run_.ReleaseThread();
    run_.SetEnding(true);
    status = run_.Completion();
    error = run_.InternalError();
    finished = run_.Close();
  }
  // The hardware's release is under way before the end is told: whoever
  // hears it may arm the device again at once, and the open waits for it.
  // It runs aside: at a run's end this is the owner's message loop.
  const HRESULT disarmed = ReleaseRunHardware(true);
  if (status != acsUserAborted) put_CompletionStatus(FAILED(error) ? acsAborted : acsComplete);
  {
    const std::lock_guard lock(ObjectLock());
    run_.SetEnding(false);
  }
  UpdateState();
  if (finished) FireNoArgs(device_events::kDeviceAcqFinished);
  return disarmed;
}

// ---- moving data into the buffer ----

HRESULT Device::FetchAvailableData() {
  bool simulated = false;
  LONG handle = VYX_INVALID_HANDLE;
  {
    const std::lock_guard lock(ObjectLock());
    simulated = run_.Simulated();
    handle = handle_;
  }
  if (handle == VYX_INVALID_HANDLE && !simulated) return S_OK;
  DataBufferMode mode = dbmDataStore;
  RETURN_IF_FAILED(FetchBufferMode(&mode));
  const bool ignoreOverruns = IgnoreBufferOverruns();
  const HardwareApi& api = Hardware();
  DWORD available = 0;
  if (simulated) {
    const LONG stopScans = StopScanCount();
    const std::lock_guard lock(ObjectLock());
    available = static_cast<DWORD>(run_.SimulatedScansDue(stopScans));
  } else {
    DWORD bits = 0;
    const LONG e = api.vyxGetTransferStatus(handle, &bits, &available);
    UpdateAcquiredScans();
    const bool ignoreFull = FullBufferIgnored(available, ignoreOverruns, mode == dbmDataStore);
    if (!RecordLibraryError(e, ignoreFull) && e != VYX_ERROR_NONE) {
      return ReportFormattedError(VYX_E_TRANSFER, ClassId(), IDevice::iid,
                                  "Error fetching buffer from device/Vqx.  VqxError: %u.", static_cast<unsigned>(e));
    }
  }
  const std::lock_guard lock(ObjectLock());
  const auto samples = static_cast<std::size_t>(std::max<LONG>(samplesPerScan_, 0));
  DWORD read = 0;
  HRESULT hr = S_OK;
  if (available > 0 && samples > 0) {
    if (simulated) {
      run_.RawRoom(available, samples);
      run_.GenerateTestSignal(available, samples);
      run_.SetFetched(available, samples);
      read = available;
    } else {
      // Piece by piece, each converted while its raw samples are still in
      // the cache; the conversion's outcome is told with the fetch's.
      const LONG flag = mode == dbmDataStore ? 0 : 1;
      const auto pieceScans = static_cast<DWORD>(std::min<std::size_t>(DeviceRun::RawPieceScans(samples), available));
      while (read < available) {
        const DWORD asked = std::min(pieceScans, available - read);
        const std::span<std::int16_t> raw = run_.RawRoom(asked, samples);
        DWORD got = 0;
        const LONG e = api.vyxReadBufferedData(handle, raw.data(), asked, flag, &got);
        got = std::min(got, asked);
        run_.SetFetched(got, samples);
        run_.ConvertPiece(expansions_, samples, ignoreOverruns);
        read += got;
        if (e != VYX_ERROR_NONE) {
          if (!RecordLibraryError(e, ignoreOverruns) || read == 0) {
            hr = ReportFormattedError(VYX_E_TRANSFER, ClassId(), IDevice::iid,
                                      "Error fetching buffer from device/Vqx.  VqxError: %u.",
                                      static_cast<unsigned>(e));
          }
          break;
        }
        if (got < asked) break;
      }
    }
  }
  if (SUCCEEDED(hr) && read != available) hr = S_FALSE;
  return hr;
}

HRESULT Device::ConvertAvailableData() {
  const bool ignoreOverruns = IgnoreBufferOverruns();
  HRESULT hr = S_OK;
  bool full = false;
  {
    const std::lock_guard lock(ObjectLock());
    const auto samples = static_cast<std::size_t>(std::max<LONG>(samplesPerScan_, 0));
    const DeviceRun::Conversion conversion = run_.ConvertFetched(expansions_, samples, ignoreOverruns);
    if (!conversion.ran) return S_OK;
    full = conversion.full;
    hr = conversion.result;
  }
  // Recorded with its text, as every run's failure is, for the reader on
  // another thread.
  if (full) put_InternalError(ReportModelError(VYX_E_BUFFER_FULL, ClassId(), IDevice::iid));
  // Fired outside the lock: the listeners pull the scans through the data
  // store, whose lock a reader on another thread takes before the device's.
  if (!FAILED(hr)) {
    events_.Fire(device_events::kDeviceDataAvailable,
                 {event_args::NoData(), event_args::Long(-1), event_args::Long(-1)});
  }
  return hr;
}

// ---- reading the buffer ----

HRESULT Device::DeviceBuffer(LONG scans, VARIANT_BOOL advance, VARIANT_BOOL newest, SAFEARRAY** block) {
  if (!block) return VYX_E_NULL_POINTER;
  *block = nullptr;
  if (scans < 0) return ReportDeviceError(VYX_E_INVALID_VALUE);
  // The array is made outside the lock: a large one's fresh pages would
  // otherwise hold up the transfer thread, whose library buffer fills
  // meanwhile. A run armed anew in between with other scans is caught
  // under the lock and served with an array made there.
  std::uint64_t count = 0;
  {
    const std::lock_guard lock(ObjectLock());
    count = run_.ScanFloats(static_cast<std::uint64_t>(scans));
  }
  if (count > 0xFFFFFFFFu) return ReportDeviceError(VYX_E_OUT_OF_MEMORY);
  com::SafeArray array = com::SafeArray::CreateVectorForOverwrite(VT_R4, static_cast<ULONG>(count));
  const std::lock_guard lock(ObjectLock());
  if (const std::uint64_t now = run_.ScanFloats(static_cast<std::uint64_t>(scans)); now != count) {
    if (now > 0xFFFFFFFFu) return ReportDeviceError(VYX_E_OUT_OF_MEMORY);
    array = com::SafeArray::CreateVectorForOverwrite(VT_R4, static_cast<ULONG>(now));
  }
  com::SafeArrayAccess<float> out(array.Get());
  if (!out) return ReportDeviceError(VYX_E_OUT_OF_MEMORY);
  const bool copied = advance || !newest ? run_.Read(DeviceRun::Reader::User, out.Span(), advance != 0)
                                         : run_.ReadNewest(out.Span());
  if (!copied) return ReportDeviceError(VYX_E_NO_SCANS);
  *block = array.Detach();
  return S_OK;
}

HRESULT Device::FetchEventBuffer(LONG scans, SAFEARRAY** block) {
  if (!block) return VYX_E_NULL_POINTER;
  *block = nullptr;
  if (scans < 0) return ReportDeviceError(VYX_E_INVALID_VALUE);
  const std::lock_guard lock(ObjectLock());
  const std::uint64_t count = run_.ScanFloats(static_cast<std::uint64_t>(scans));
  if (count > 0xFFFFFFFFu) return ReportDeviceError(VYX_E_OUT_OF_MEMORY);
  com::SafeArray array = com::SafeArray::CreateVectorForOverwrite(VT_R4, static_cast<ULONG>(count));
  com::SafeArrayAccess<float> out(array.Get());
  if (!out) return ReportDeviceError(VYX_E_OUT_OF_MEMORY);
  if (!run_.Read(DeviceRun::Reader::DataEvent, out.Span(), true)) return ReportDeviceError(VYX_E_NO_SCANS);
  *block = array.Detach();
  return S_OK;
}

HRESULT Device::SkipEventBuffer(LONG scans) {
  if (scans < 0) return ReportDeviceError(VYX_E_INVALID_VALUE);
  const std::lock_guard lock(ObjectLock());
  if (run_.AvailableScans(DeviceRun::Reader::DataEvent) < static_cast<std::uint64_t>(scans))
    return ReportDeviceError(VYX_E_NO_SCANS);
  run_.SkipScans(DeviceRun::Reader::DataEvent, static_cast<std::uint64_t>(scans));
  return S_OK;
}

HRESULT Device::FlushBuffer(LONG scans) {
  if (scans < 0) return ReportDeviceError(VYX_E_INVALID_VALUE);
  const std::lock_guard lock(ObjectLock());
  run_.SkipScans(DeviceRun::Reader::User, static_cast<std::uint64_t>(scans));
  return S_OK;
}

HRESULT Device::get_AvailableScans(LONG* scans) {
  if (!scans) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *scans = static_cast<LONG>(run_.AvailableScans(DeviceRun::Reader::User));
  return S_OK;
}

HRESULT Device::get_AvailableDataEventScans(LONG* scans) {
  if (!scans) return VYX_E_NULL_POINTER;
  const std::lock_guard lock(ObjectLock());
  *scans = static_cast<LONG>(run_.AvailableScans(DeviceRun::Reader::DataEvent));
  return S_OK;
}

HRESULT Device::get_DataAccessDone(VARIANT_BOOL* done) {
  if (!done) return VYX_E_NULL_POINTER;
  const bool active = IsAcquisitionActive();
  const std::lock_guard lock(ObjectLock());
  *done = !active && run_.AllRead() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace quendo
