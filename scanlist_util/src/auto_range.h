// The auto-range run: a short test acquisition of the acquisition that owns
// the scan list, on each channel's first range, then a range per channel
// from its smallest and largest sample.
#pragma once

#include <cstdint>

#include "auto_range_args.h"
#include "com/com_ptr.h"
#include "com/safe_array.h"
#include "quendo/acquisition.h"
#include "quendo/scan_list.h"

namespace scanlist_util {

// One run's working record, owned by the export that builds it.
struct AutoRangeContext {
  com::SafeArray dataBuffer;        // what FetchData returned
  std::span<const float> samples;   // its elements while they are locked
  float savedScanRate = 0.0f;
  LONG savedScanCount = 0;
  LONG returnedScans = 0;
  CComPtr<IAcq> acquisition;
  CComPtr<IScanList> scanList;      // empty when the caller's object is not a scan list
  float rate = 0.0f;
  LONG scans = 1;
  std::int64_t timeoutMs = 0;
  LONG entryCount = 0;              // the scan list's Count when the data were fetched
};

// Statuses of a run.
inline constexpr LONG kRunDone = 0;
inline constexpr LONG kRunActive = 2;
inline constexpr LONG kRunNoScanList = 3;
inline constexpr LONG kRunFailed = 4;

// `position` 0 auto-ranges every entry, a positive one that entry (from 1).
// A model call that fails outside the per-entry steps ends the run after its
// box, with what it had changed left changed.
LONG RunAutoRange(AutoRangeContext& context, LONG position);

// The smallest and largest sample of the entry at `position` in the fetched
// data, both starting from 0.0.
void GetItemMinMax(const AutoRangeContext& context, LONG position, float& minimum, float& maximum);

}  // namespace scanlist_util
