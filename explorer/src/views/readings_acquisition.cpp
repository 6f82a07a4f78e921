/*
 * Borrows an acquisition for live readings and gives it back with its earlier settings. Run saves
 * the settings, overwrites them, then arms and starts; PeekNewest can then be called repeatedly,
 * and End disarms and restores. Between calls acq_ holds the borrowed acquisition and kept_ its
 * saved settings. No method takes a lock, so callers must keep the calls from overlapping.
 */
#include "views/readings_acquisition.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "com/ccomvariant.h"
#include "com/safe_array.h"
#include "views/model_reads.h"

namespace explorer {

namespace {

// A run disarmed (the readings switched off a moment ago) may still be
// ending, its devices given back with each exchange bounded by its unit's
// silence: its acquisition is set up again once it has ended, not refused as
// armed meanwhile. The guard only keeps a run that never ends from holding
// the step.
void WaitForTheRunsEnd(IAcq* acq) {
  using namespace std::chrono_literals;
  const auto until = std::chrono::steady_clock::now() + 5min;
  for (;;) {
    AcqState state = asIdle;
    com::ThrowIfFailed(acq->get_AcqState(&state), acq);
    AcqCompletionStatus status = acsPending;
    com::ThrowIfFailed(acq->get_CompletionStatus(&status), acq);
    // An idle state alone is not the end: the completion status must have left pending too.
    // Reaching the time limit returns in the same way, without telling the caller.
    if ((state == asIdle && status != acsPending) || std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace

bool ReadingsAcquisition::Run(IAcq* acq) {
  if (!acq) com::ThrowComError(E_POINTER);
  // The previous acquisition must get its settings back first; with kept_ still filled, the block
  // below would be skipped and the new one's settings never saved.
  if (acq_ && !acq_.IsEqualObject(acq)) End([] {});
  const CComPtr<IDataStore> store = DataStoreOf(acq);
  const CComPtr<IConfig> config = ConfigOf(acq);
  // A second Run on the same acquisition skips this, because its settings are by then Run's own,
  // such as a pre-start count of 0. Reading into a local first means that a failed read leaves
  // kept_ empty.
  if (!kept_) {
    Kept kept;
    com::ThrowIfFailed(store->get_BufferMode(&kept.bufferMode), store);
    com::ThrowIfFailed(store->get_IgnoreBufferOverruns(&kept.ignoreOverruns), store);
    com::ThrowIfFailed(config->get_PreStartScanCount(&kept.preStartScans), config);
    com::ThrowIfFailed(config->get_SelectedStop(&kept.stop), config);
    com::ThrowIfFailed(config->get_SelectedStart(&kept.start), config);
    kept_ = std::move(kept);
    acq_ = acq;
  }
  com::ThrowIfFailed(store->put_BufferMode(dbmDataStore), store);
  if (CountOf(ScanListOf(acq)) == 0) return false;

  AcqCompletionStatus status = acsComplete;
  com::ThrowIfFailed(acq->get_CompletionStatus(&status), acq);
  if (status == acsPending || IsActive(acq)) {
    com::ThrowIfFailed(acq->Disarm(), acq);
    WaitForTheRunsEnd(acq);
  }
  com::ThrowIfFailed(store->put_IgnoreBufferOverruns(VARIANT_TRUE), store);

  com::ThrowIfFailed(config->put_PreStartScanCount(0), config);

  CComPtr<IStarts> starts;
  com::ThrowIfFailed(acq->get_Starts(&starts), acq);
  CComPtr<IStart> manualStart;
  com::ThrowIfFailed(starts->get_ItemByType(sttManual, &manualStart), starts);
  // This replaces the selected start, so the earlier selection has to be in kept_ by now.
  com::ThrowIfFailed(manualStart->UseAsAcqStart(), manualStart);
  CComPtr<IStops> stops;
  com::ThrowIfFailed(acq->get_Stops(&stops), acq);
  CComPtr<IStop> manualStop;
  com::ThrowIfFailed(stops->get_ItemByType(sptManual, &manualStop), stops);
  com::ThrowIfFailed(manualStop->UseAsAcqStop(), manualStop);

  com::ThrowIfFailed(acq->Arm(), acq);
  // Under a manual start, arming alone leaves the run waiting.
  com::ThrowIfFailed(acq->Start(), acq);
  return true;
}

void ReadingsAcquisition::End(const std::function<void()>& disarmed) {
  // Emptied before any model call, so a repeated End only calls `disarmed` and PeekNewest returns
  // nothing.
  const CComPtr<IAcq> acq = std::exchange(acq_, nullptr);
  if (!acq) {
    disarmed();
    return;
  }
  com::ThrowIfFailed(acq->Disarm(), acq);
  disarmed();
  if (!kept_) return;
  // Clearing kept_ makes the next Run save the settings afresh.
  const Kept kept = *std::exchange(kept_, std::nullopt);
  const CComPtr<IConfig> config = ConfigOf(acq);
  com::ThrowIfFailed(config->put_SelectedStart(kept.start), config);
  com::ThrowIfFailed(config->put_SelectedStop(kept.stop), config);
  const CComPtr<IDataStore> store = DataStoreOf(acq);
  com::ThrowIfFailed(store->put_BufferMode(kept.bufferMode), store);
  com::ThrowIfFailed(store->put_IgnoreBufferOverruns(kept.ignoreOverruns), store);
  com::ThrowIfFailed(config->put_PreStartScanCount(kept.preStartScans), config);
}

std::vector<float> ReadingsAcquisition::PeekNewest() {
  if (!acq_) return {};
  IAcq* const acq = acq_.Get();
  const CComPtr<IDataStore> store = DataStoreOf(acq);
  DOUBLE available = 0;
  com::ThrowIfFailed(store->get_AvailableScans(&available), store);
  if (available == 0) return {};
  com::ThrowIfFailed(store->put_PeekNewest(VARIANT_TRUE), store);
  const LONG entries = CountOf(ScanListOf(acq));
  com::SafeArray scans;
  LONG returned = 0;
  com::ThrowIfFailed(store->PeekData(&scans, CComVariant(1L), &returned), store);
  if (!scans || returned == 0) return {};
  const com::SafeArrayAccess<float> values(scans.Get());
  if (!values) com::ThrowComError(values.Result());
  std::vector<float> newest(values.begin(), values.end());
  // This only trims: with 3 entries, 5 values become 3, while 2 values stay 2 rather than being
  // padded.
  newest.resize(std::min<std::size_t>(newest.size(), static_cast<std::size_t>(entries)));
  return newest;
}

}  // namespace explorer
