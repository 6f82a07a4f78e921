// The data store's side of a run: the scan list reports that the devices
// started, that data arrived and that they finished; the store takes the
// scans in blocks of DataEventBlockSize, fires AcquiredData per block and
// appends the blocks to the data file, whose descriptor follows at the end.
// Blocks whose values go nowhere (no array in the event, no file) are
// passed over in the devices' buffers without a copy.
#include <algorithm>

#include "com/error_info.h"
#include "com/guarded.h"
#include "com/large_block.h"
#include "com/safe_array.h"
#include "data/data_store.h"
#include "data/descriptor_file.h"
#include "data/scan_layout.h"
#include "errors/report.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

HRESULT Fail(HRESULT code) { return ReportModelError(code, CLSID_DataStore, IDataStore::iid); }

}  // namespace

HRESULT DataStore::OnAcqStarted() {
  return com::Guarded(CLSID_DataStore, IDataStore::iid, [&] {
    const std::lock_guard lock(ObjectLock());
    scansWritten_ = 0;
    fileFailed_ = false;
    file_.Close();
    if (!writeToFile_) return S_OK;
    filePath_ = com::Utf16ToUtf8(fileName_);
    if (file_.Open(filePath_, RegularFile::Mode::Replace)) return S_OK;
    fileFailed_ = true;
    // The arm learns of it through the scan list and fails with it.
    return ReportModelError(VYX_E_FILE_CREATE, CLSID_DataStore, IDataStore::iid,
                            FileFailureText(ModelErrorText(VYX_E_FILE_CREATE), filePath_, file_));
  });
}

HRESULT DataStore::OnDataAvailable() {
  return com::Guarded(CLSID_DataStore, IDataStore::iid, [&] {
    Links links;
    RETURN_IF_FAILED(FetchLinks(&links));
    const std::lock_guard lock(ObjectLock());
    return TakeBlocks(links.run, false);
  });
}

HRESULT DataStore::OnAcqFinished() {
  return com::Guarded(CLSID_DataStore, IDataStore::iid, [&] {
    Links links;
    RETURN_IF_FAILED(FetchLinks(&links));
    const std::lock_guard lock(ObjectLock());
    const HRESULT taken = TakeBlocks(links.run, true);
    if (FAILED(taken)) fileFailed_ = true;
    const HRESULT finished = FinishFile(links);
    return FAILED(taken) ? taken : finished;
  });
}

HRESULT DataStore::TakeBlocks(_IIntScanList* run, bool last) {
  if (!sendData_ && !writeToFile_) return PassBlocks(run, last);
  const LONG block = blockSize_;
  // Blocks that go out whole as they were assembled (no array in the event,
  // by-scan values in the file) are taken several at once: one copy and one
  // write for what would be thousands of small ones at a high rate. The
  // first block tells how many floats a block holds.
  const bool together = !sendData_ && orientation_ == doByScan;
  std::size_t blockFloats = 0;
  LONG available = 0;
  RETURN_IF_FAILED(run->get_AvailableDataEventScans(&available));
  while (available >= block) {
    const LONG blocks = together ? BlocksTakenTogether(blockFloats, available / block) : 1;
    std::size_t floats = 0;
    RETURN_IF_FAILED(TakeBlock(run, block, blocks, &floats));
    blockFloats = floats / static_cast<std::size_t>(blocks);
    RETURN_IF_FAILED(run->get_AvailableDataEventScans(&available));
  }
  // At the end what is left goes as one shorter block.
  std::size_t floats = 0;
  if (last && available > 0) return TakeBlock(run, available, 1, &floats);
  return S_OK;
}

HRESULT DataStore::PassBlocks(_IIntScanList* run, bool last) {
  const LONG block = blockSize_;
  LONG available = 0;
  RETURN_IF_FAILED(run->get_AvailableDataEventScans(&available));
  const LONG whole = available / block;
  const LONG rest = last ? available % block : 0;
  if (whole == 0 && rest == 0) return S_OK;
  RETURN_IF_FAILED(run->SkipDataEventScans(whole * block + rest));
  return FireAcquiredData(nullptr, whole + (rest > 0 ? 1 : 0));
}

HRESULT DataStore::FireAcquiredData(SAFEARRAY* block, LONG blocks) {
  // The event carries the block itself (or nothing); sinks that keep it copy it.
  com::SafeArray empty;
  if (!block) empty = com::SafeArray::CreateVector(VT_R4, 0);
  VARIANT argument{};
  argument.vt = static_cast<VARTYPE>(VT_ARRAY | VT_R4);
  argument.parray = block ? block : empty.Get();
  if (!argument.parray) return Fail(VYX_E_OUT_OF_MEMORY);
  for (LONG i = 0; i < blocks; ++i) events_.Fire(data_store_events::kAcquiredData, {argument});
  return S_OK;
}

LONG DataStore::BlocksTakenTogether(std::size_t blockFloats, LONG whole) {
  // The array of several stays well below a large block: no fresh pages.
  constexpr std::size_t kMostFloats = com::kLargeBlockBytes / sizeof(float) / 4;
  if (blockFloats == 0 || whole <= 1) return 1;
  return static_cast<LONG>(std::clamp<std::size_t>(kMostFloats / blockFloats, 1, static_cast<std::size_t>(whole)));
}

HRESULT DataStore::TakeBlock(_IIntScanList* run, LONG scans, LONG blocks, std::size_t* floats) {
  com::SafeArray taken;
  RETURN_IF_FAILED(run->FetchDataEventBuffer(scans * blocks, &taken));
  if (blocks == 1) RETURN_IF_FAILED(Arrange(taken, scans));
  *floats = taken.Get() ? taken.Get()->rgsabound[0].cElements : 0;
  if (sendData_ && !taken.Get()) return Fail(VYX_E_OUT_OF_MEMORY);
  RETURN_IF_FAILED(FireAcquiredData(sendData_ ? taken.Get() : nullptr, blocks));
  if (!writeToFile_) return S_OK;
  return AppendToFile(taken, scans * blocks);
}

HRESULT DataStore::AppendToFile(const com::SafeArray& block, LONG scans) {
  const com::SafeArrayAccess<float> values(block.Get());
  if (!file_.IsOpen() || !values || !file_.Append(std::as_bytes(std::span<const float>(values.begin(), values.size())))) {
    fileFailed_ = true;
    return Fail(VYX_E_FILE_WRITE);
  }
  scansWritten_ += scans;
  return S_OK;
}

HRESULT DataStore::FinishFile(const Links& links) {
  if (!writeToFile_) return S_OK;
  const bool wasOpen = file_.IsOpen();
  if (!file_.Close() || !wasOpen) fileFailed_ = true;
  if (fileFailed_) return S_OK;  // no descriptor for a file that misses blocks
  LONG preStart = 0;
  LONG scanCount = 0;
  AcqCompletionStatus completion = acsComplete;
  links.config->get_PreStartScanCount(&preStart);
  links.config->get_ScanCount(&scanCount);
  links.run->get_CompletionStatus(&completion);
  const LONG preStartWritten = PreStartScansWritten(preStart, scanCount, scansWritten_, completion == acsComplete);
  return WriteDescriptorFile(filePath_, links.config, links.list, preStartWritten, scansWritten_);
}

HRESULT DataStore::WriteFileHeader(LONG preStartScanCount, LONG totalScanCount) {
  return com::Guarded(CLSID_DataStore, IDataStore::iid, [&] {
    Links links;
    RETURN_IF_FAILED(FetchLinks(&links));
    std::string path;
    {
      const std::lock_guard lock(ObjectLock());
      path = com::Utf16ToUtf8(fileName_);
    }
    return WriteDescriptorFile(path, links.config, links.list, preStartScanCount, totalScanCount);
  });
}

}  // namespace quendo
