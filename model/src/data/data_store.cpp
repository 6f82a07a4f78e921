/*
 * Hands the scans held by the scan list to the client and keeps the settings for doing so. The
 * read and flush calls follow one path: from the parent acquisition to its configuration and scan
 * list, then a check of the requested count, then the call on the scan list. What was read is
 * rearranged if the client wants it by channel. Init sets the defaults and subscribes to the scan
 * list's data events, and FinalRelease gives that subscription back. The object lock guards the
 * settings and the subscription's fields.
 */
#include "data/data_store.h"

#include <array>
#include <cstdio>
#include <limits>

#include "base/create.h"
#include "base/saved_text.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/guarded.h"
#include "com/safe_array.h"
#include "data/scan_layout.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/errors.h"
#include "scan_list/weak_object_ref.h"

namespace quendo {

namespace {

template <class F>
HRESULT Guard(F&& body) noexcept {
  return com::Guarded(CLSID_DataStore, IDataStore::iid, std::forward<F>(body));
}

HRESULT Fail(HRESULT code, std::string_view text) {
  return ReportModelError(code, CLSID_DataStore, IDataStore::iid, text);
}
HRESULT Fail(HRESULT code) { return ReportModelError(code, CLSID_DataStore, IDataStore::iid); }

VARIANT_BOOL AsFlag(bool value) noexcept { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A stored Boolean property: -1 for any non-zero value; the stored value
// itself changes nothing.
HRESULT PutFlag(std::recursive_mutex& lock, VARIANT_BOOL& field, LONG value) {
  const std::lock_guard guard(lock);
  field = AsFlag(value != 0);
  return S_OK;
}

template <class T>
HRESULT GetField(std::recursive_mutex& lock, const T& field, T* out) {
  if (!out) return VYX_E_NULL_POINTER;
  const std::lock_guard guard(lock);
  *out = field;
  return S_OK;
}

// DesiredScans: missing or empty means 0 (all available).
HRESULT DesiredCount(const VARIANT& desired, LONG* scans) {
  *scans = 0;
  // VT_ERROR is how COM passes an optional argument that was left out.
  if (desired.vt == VT_EMPTY || desired.vt == VT_NULL || desired.vt == VT_ERROR) return S_OK;
  CComVariant number;
  // Other types are converted, so a double of 25.0 asks for 25 scans; what cannot become a 32-bit
  // integer is refused.
  if (FAILED(VariantChangeType(&number, &desired, 0, VT_I4))) return Fail(VYX_E_INVALID_VALUE);
  *scans = number.lVal;
  return S_OK;
}

}  // namespace

HRESULT CreateDataStore(IUnknown* acquisition, IDataStore** store) noexcept {
  return CreateChild<DataStore>(acquisition, store);
}

DataStore::DataStore() : events_(AddConnectionPoint(DIID__IDataStoreEvents, com::SourceLock(ObjectLock()))) {}

HRESULT DataStore::Init() {
  return com::Guarded(CLSID_DataStore, _IIntBase::iid, [&] {
    SetObjectType(otDataStore);
    RETURN_IF_FAILED(SetName(u"DataStore"));
    {
      // The lock covers the defaults only and is let go before Subscribe, which calls into other
      // objects.
      const std::lock_guard lock(ObjectLock());
      fileName_ = com::Utf8ToUtf16(DefaultDataFilePath());
      orientation_ = doByScan;
      writeToFile_ = ignoreOverruns_ = peekNewest_ = VARIANT_FALSE;
      sendData_ = VARIANT_FALSE;  // clients that want the scans in the event ask for them
      bufferMode_ = dbmDataStore;
      blockSize_ = 100;
    }
    return Subscribe();
  });
}

void DataStore::FinalRelease() noexcept {
  // The subscription goes first, while the sink still exists. Unsubscribe takes the lock itself
  // and has released it again before the source is called.
  Unsubscribe();
  const std::lock_guard lock(ObjectLock());
  file_.Close();
  sink_.Release();
}

// Looked up afresh for each call. A getter that succeeds but yields null counts as a failure too,
// so after S_OK config, list and run can be used without a test.
HRESULT DataStore::FetchLinks(Links* links) {
  CComPtr<IAcq> acq = ParentAs<IAcq>();
  if (!acq) return Fail(VYX_E_NULL_POINTER);
  RETURN_IF_FAILED(acq->get_Config(&links->config));
  if (!links->config) return Fail(VYX_E_NULL_POINTER);
  RETURN_IF_FAILED(links->config->get_ScanList(&links->list));
  if (!links->list) return Fail(VYX_E_NULL_POINTER);
  return links->list->QueryInterface(_IIntScanList::iid, reinterpret_cast<void**>(&links->run));
}

// ---- the subscription to the scan list ----

HRESULT DataStore::Subscribe() {
  Links links;
  RETURN_IF_FAILED(FetchLinks(&links));
  WeakObjectRef self;
  RETURN_IF_FAILED(WeakObjectRef::Make(GetUnknown(), &self));
  using Handler = HRESULT (DataStore::*)();
  struct Row {
    DISPID id;
    Handler handler;
  };
  // Every event in kScanListDataEventTable needs a row here, because the lookup below uses the row
  // it finds without a test. An event added to that table needs its handler added here as well.
  constexpr auto kHandlers = std::to_array<Row>({
      {scan_list_data_events::kDeviceDataAvailable, &DataStore::OnDataAvailable},
      {scan_list_data_events::kDeviceAcqFinished, &DataStore::OnAcqFinished},
      {scan_list_data_events::kDeviceAcqStarted, &DataStore::OnAcqStarted},
  });
  std::vector<com::DispatchSink::Method> methods;
  for (const EventDescription& event : kScanListDataEventTable) {
    const auto row = std::ranges::find(kHandlers, event.id, &Row::id);
    const Handler handler = row->handler;
    // Weakly: the scan list keeps the sink, and must not keep the store alive.
    methods.push_back({event.id, std::string(event.name), event.argCount, [self, handler](const com::DispArgs&) {
                         // Holding this reference keeps the store alive until the handler returns.
                         // If the store is already gone, the cast of a null pointer gives null and
                         // the event is answered with S_OK.
                         const CComPtr<IUnknown> alive = self.Lock();
                         auto* store = dynamic_cast<DataStore*>(alive.Get());
                         return store ? (store->*handler)() : S_OK;
                       }});
  }
  CComPtr<IConnectionPointContainer> container = links.list.As<IConnectionPointContainer>();
  if (!container) return E_NOINTERFACE;
  CComPtr<IConnectionPoint> point;
  RETURN_IF_FAILED(container->FindConnectionPoint(DIID__IScanListDataEvents, &point));
  Unsubscribe();  // a live subscription is given back before a new one is made
  const std::lock_guard lock(ObjectLock());
  sink_ = com::Make<com::DispatchSink>(DIID__IScanListDataEvents, std::move(methods));
  // point_ is set only after Advise has succeeded, because Unsubscribe takes a set point_ as the
  // sign of a live subscription. After a failure it stays null and the cookie is not used.
  RETURN_IF_FAILED(point->Advise(sink_.As<IUnknown>(), &cookie_));
  point_ = point;
  return S_OK;
}

HRESULT DataStore::Unsubscribe() {
  DWORD cookie = 0;
  CComPtr<IConnectionPoint> point;
  {
    const std::lock_guard lock(ObjectLock());
    if (!point_) return S_OK;
    // Moving the pointer out under the lock leaves point_ null, so a second call returns early and
    // each cookie is given back once. Unadvise then runs without this lock.
    point = std::move(point_);
    cookie = cookie_;
  }
  return com::Guarded(CLSID_DataStore, _IIntDataStore::iid, [&] { return point->Unadvise(cookie); });
}

// ---- reading scans ----

HRESULT DataStore::ValidateDesiredScans(_IIntScanList* run, const VARIANT& desired, LONG* scans) {
  // With 40 scans available, a request for 0 gives 40 and one for 25 gives 25. A request for 60
  // gives 40 once the run is over, and is refused with the available count while it goes on. With
  // nothing available every valid request is refused, 0 included.
  LONG n = 0;
  RETURN_IF_FAILED(DesiredCount(desired, &n));
  if (n < 0) return Fail(VYX_E_OUT_OF_RANGE, "Desired scans must be >= 0.  Set zero to return all available scans.");
  LONG available = 0;
  if (FAILED(run->get_AvailableScans(&available)) || available <= 0) return Fail(VYX_E_NO_SCANS);
  if (n == 0 || n <= available) {
    *scans = n == 0 ? available : n;
    return S_OK;
  }
  // More than there is: once the run is over nothing more will come, so the
  // caller gets what there is; while it runs, the caller is told to wait.
  VARIANT_BOOL done = VARIANT_FALSE;
  // The starting values stand for a run still going on, and an answer counts only if its call
  // succeeded. When neither state can be read, the caller is therefore told to wait and does not
  // get a short result.
  VARIANT_BOOL active = VARIANT_TRUE;
  const bool over = (SUCCEEDED(run->get_DataAccessDone(&done)) && done) ||
                    (SUCCEEDED(run->get_Active(&active)) && !active);
  if (over) {
    *scans = available;
    return S_OK;
  }
  // The text and a count of at most ten digits fit well within the buffer. The cast to unsigned
  // loses nothing, as available is above 0 here.
  char text[250];
  std::snprintf(text, sizeof text, "Desired scans is greater than available scans.  %u scans available right now.",
                static_cast<unsigned>(available));
  return Fail(VYX_E_NO_SCANS, text);
}

HRESULT DataStore::Arrange(com::SafeArray& data, LONG scans) {
  DataOrientation orientation = doByScan;
  {
    // The setting is copied so that the lock is not held while the data is rearranged. A change
    // made meanwhile counts from the next read.
    const std::lock_guard lock(ObjectLock());
    orientation = orientation_;
  }
  // By scan is the order in which the data was fetched, so it stays as it is. The test of scans
  // also guards the division below.
  if (orientation != doByChannel || scans <= 0) return S_OK;
  com::SafeArray arranged;
  {
    // Both accesses end before the old array goes: a locked array is not destroyed.
    const com::SafeArrayAccess<float> in(data.Get());
    if (!in) return in.Result();
    arranged = com::SafeArray::CreateVectorForOverwrite(VT_R4, static_cast<ULONG>(in.size()));
    const com::SafeArrayAccess<float> out(arranged.Get());
    // A failed creation is noticed here, as an array that gives no access.
    if (!out) return Fail(VYX_E_OUT_OF_MEMORY);
    // The number of values per scan follows from the size: 300 floats for 100 scans make 3 per
    // scan.
    const auto n = static_cast<std::size_t>(scans);
    ToChannelOrder(std::span<const float>(in.begin(), in.size()), n, in.size() / n,
                   std::span<float>(out.begin(), out.size()));
  }
  data = std::move(arranged);
  return S_OK;
}

// The shared body of FetchData and PeekData, which differ only in advance. The results are cleared
// first, so a failed read leaves a null array and a count of 0.
HRESULT DataStore::ReadScans(SAFEARRAY** data, const VARIANT& desiredScans, LONG* returnedScans, bool advance) {
  if (!data || !returnedScans) return VYX_E_NULL_POINTER;
  *data = nullptr;
  *returnedScans = 0;
  return Guard([&] {
    Links links;
    RETURN_IF_FAILED(FetchLinks(&links));
    LONG n = 0;
    RETURN_IF_FAILED(ValidateDesiredScans(links.run, desiredScans, &n));
    VARIANT_BOOL newest = VARIANT_FALSE;
    // PeekNewest matters to a peek only; for a fetch, newest stays false.
    if (!advance) GetField(ObjectLock(), peekNewest_, &newest);
    com::SafeArray scans;
    RETURN_IF_FAILED(links.run->FetchInterleavedBuffer(n, AsFlag(advance), newest, &scans));
    // The results are filled in only after this last step that can fail. Detach then passes the
    // array to the caller, who has to destroy it.
    RETURN_IF_FAILED(Arrange(scans, n));
    *returnedScans = n;
    *data = scans.Detach();
    return S_OK;
  });
}

HRESULT DataStore::FetchData(SAFEARRAY** data, VARIANT desiredScans, LONG* returnedScans) {
  return ReadScans(data, desiredScans, returnedScans, true);
}

HRESULT DataStore::PeekData(SAFEARRAY** data, VARIANT desiredScans, LONG* returnedScans) {
  return ReadScans(data, desiredScans, returnedScans, false);
}

HRESULT DataStore::FlushData(VARIANT desiredScans, LONG* returnedScans) {
  if (!returnedScans) return VYX_E_NULL_POINTER;
  *returnedScans = 0;
  return Guard([&] {
    Links links;
    RETURN_IF_FAILED(FetchLinks(&links));
    LONG n = 0;
    // The count follows the same rules as in a read: 0 flushes all available scans, and during a
    // run a number above the available one is refused.
    RETURN_IF_FAILED(ValidateDesiredScans(links.run, desiredScans, &n));
    RETURN_IF_FAILED(links.run->FlushBuffers(n));
    *returnedScans = n;
    return S_OK;
  });
}

HRESULT DataStore::get_AvailableScans(DOUBLE* scans) {
  if (!scans) return VYX_E_NULL_POINTER;
  *scans = 0;
  return Guard([&] {
    Links links;
    LONG available = 0;
    if (SUCCEEDED(FetchLinks(&links)) && SUCCEEDED(links.run->get_AvailableScans(&available))) *scans = available;
    // FetchLinks may have left error information behind; it is cleared because the call still
    // returns S_OK.
    SetErrorInfo(0, nullptr);  // always answers: 0 when it cannot be told
    return S_OK;
  });
}

HRESULT DataStore::get_AvailablePreStartScans(DOUBLE* scans) {
  if (!scans) return VYX_E_NULL_POINTER;
  *scans = 0;
  return Guard([&] {
    Links links;
    RETURN_IF_FAILED(FetchLinks(&links));
    LONG scanCount = 0;
    RETURN_IF_FAILED(links.config->get_ScanCount(&scanCount));
    LONG available = 0;
    RETURN_IF_FAILED(links.run->get_AvailableScans(&available));
    // With a scan count of 100 and 130 scans available the answer is 30; with 100 or fewer it
    // stays 0. The subtraction is done in DOUBLE, so it cannot overflow a LONG.
    if (available > scanCount) *scans = static_cast<DOUBLE>(available) - scanCount;
    return S_OK;
  });
}

// ---- properties ----

HRESULT DataStore::get_WriteDataToFile(VARIANT_BOOL* write) { return GetField(ObjectLock(), writeToFile_, write); }
HRESULT DataStore::put_WriteDataToFile(VARIANT_BOOL write) { return PutFlag(ObjectLock(), writeToFile_, write); }
HRESULT DataStore::get_IgnoreBufferOverruns(VARIANT_BOOL* ignore) {
  return GetField(ObjectLock(), ignoreOverruns_, ignore);
}
HRESULT DataStore::put_IgnoreBufferOverruns(VARIANT_BOOL ignore) {
  return PutFlag(ObjectLock(), ignoreOverruns_, ignore);
}
HRESULT DataStore::get_SendDataWithEvent(VARIANT_BOOL* send) { return GetField(ObjectLock(), sendData_, send); }
HRESULT DataStore::put_SendDataWithEvent(VARIANT_BOOL send) { return PutFlag(ObjectLock(), sendData_, send); }
HRESULT DataStore::get_PeekNewest(VARIANT_BOOL* newest) { return GetField(ObjectLock(), peekNewest_, newest); }
// VARIANT_TRUE (-1) becomes 65535 in the cast, which is not zero and so is stored as -1 again.
HRESULT DataStore::put_PeekNewest(VARIANT_BOOL newest) {
  // Only the low 16 bits count.
  return PutFlag(ObjectLock(), peekNewest_, static_cast<LONG>(static_cast<USHORT>(newest)));
}
HRESULT DataStore::get_BufferMode(DataBufferMode* mode) { return GetField(ObjectLock(), bufferMode_, mode); }
HRESULT DataStore::get_DataEventBlockSize(LONG* scans) { return GetField(ObjectLock(), blockSize_, scans); }
HRESULT DataStore::get_DataOrientation(DataOrientation* orientation) {
  return GetField(ObjectLock(), orientation_, orientation);
}

HRESULT DataStore::put_BufferMode(DataBufferMode mode) {
  const std::lock_guard lock(ObjectLock());
  // Setting the current value again succeeds before any check. After Init the field holds a valid
  // mode, and a new one is stored only once it has passed the test below.
  if (mode == bufferMode_) return S_OK;
  if (mode != dbmDataStore && mode != dbmDevice && mode != dbmDriver) {
    return Fail(VYX_E_INVALID_VALUE, "The buffer mode specified is invalid.");
  }
  bufferMode_ = mode;
  return S_OK;
}

HRESULT DataStore::put_DataEventBlockSize(LONG scans) {
  const std::lock_guard lock(ObjectLock());
  if (scans == blockSize_) return S_OK;
  // The smallest block is 1 scan; a refused value leaves the old size in place.
  if (scans <= 0) return Fail(VYX_E_OUT_OF_RANGE, "DataEventBlockSize must be > 0.");
  blockSize_ = scans;
  return S_OK;
}

HRESULT DataStore::put_DataOrientation(DataOrientation orientation) {
  const std::lock_guard lock(ObjectLock());
  if (orientation == orientation_) return S_OK;
  if (orientation != doByScan && orientation != doByChannel) {
    return Fail(VYX_E_INVALID_VALUE, "The specified DataOrientation is invalid: must be doByScan or doByChannel.");
  }
  // Takes effect with the next fetch or peek, since Arrange reads the field each time.
  orientation_ = orientation;
  return S_OK;
}

HRESULT DataStore::get_DataFileName(BSTR* fileName) {
  if (!fileName) return VYX_E_NULL_POINTER;
  // The lock is held while the name is copied, so a put_DataFileName on another thread cannot
  // change it halfway. The caller owns the returned string and frees it.
  const std::lock_guard lock(ObjectLock());
  *fileName = SysAllocStringLen(fileName_.data(), static_cast<UINT>(fileName_.size()));
  return *fileName ? S_OK : Fail(VYX_E_OUT_OF_MEMORY);
}

HRESULT DataStore::put_DataFileName(BSTR fileName) {
  return Guard([&] {
    // The length comes from the BSTR, not from a terminator. Null is treated as an empty name,
    // which RegularFile::Open refuses, so the old name stays.
    const std::u16string name = fileName ? std::u16string(fileName, SysStringLen(fileName)) : std::u16string();
    // The name is saved with the acquisition.
    RETURN_IF_FAILED(CheckSavedText(name, "A data file name", CLSID_DataStore, IDataStore::iid));
    // Setting a name leaves an empty file of that name: the name is known to work.
    const std::string path = com::Utf16ToUtf8(name);
    RegularFile probe;
    // OpenOrCreate makes a missing file but does not empty an existing one, so naming a file with
    // earlier data leaves that data alone.
    if (!probe.Open(path, RegularFile::Mode::OpenOrCreate)) {
      return Fail(VYX_E_FILE_OPEN, FileFailureText(ModelErrorText(VYX_E_FILE_OPEN), path, probe));
    }
    probe.Close();
    // The lock is taken only after the file work, and the name is stored last: whatever fails
    // above leaves the previous name in force.
    const std::lock_guard lock(ObjectLock());
    fileName_ = name;
    return S_OK;
  });
}

}  // namespace quendo
