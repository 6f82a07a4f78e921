// The acquisition behind the scan-list view's readings column: the current
// acquisition re-armed with a manual start and a manual stop, so that it
// runs until the column is switched off, its newest scan peeked at each tick.
// Everything it changes (the selected start and stop, the buffer mode, the
// overrun setting and the pre-start count) is kept once and put back when
// the column is switched off, also after a second switch-on in between.
#pragma once

#include <optional>

#include <functional>
#include <vector>

#include "com/com_ptr.h"
#include "quendo/acquisition.h"

namespace explorer {

class ReadingsAcquisition {
 public:
  // Puts the data store in data-store mode; with an empty scan list that is
  // all and the answer is false. Otherwise disarms a pending or active run,
  // keeps the selected start and stop, selects the manual ones without
  // pre-start scans, arms and starts. A failed model call throws
  // com::ComError; the steps before it stay done.
  bool Run(IAcq* acq);
  // Disarms, calls `disarmed`, then puts back what Run changed.
  void End(IAcq* acq, const std::function<void()>& disarmed);
  // The newest scan, one value per scan-list entry; empty when the store
  // has no scans yet.
  std::vector<float> PeekNewest(IAcq* acq);

 private:
  // What the acquisition had before the first Run since the last End.
  struct Kept {
    CComPtr<IStart> start;
    CComPtr<IStop> stop;
    DataBufferMode bufferMode{};
    VARIANT_BOOL ignoreOverruns = VARIANT_FALSE;
    LONG preStartScans = 0;
  };
  std::optional<Kept> kept_;
};

}  // namespace explorer
