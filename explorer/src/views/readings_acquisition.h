// The acquisition behind the scan-list view's readings column: the
// acquisition that was current when the column was switched on, re-armed
// with a manual start and a manual stop, so that it runs until the column is
// switched off, its newest scan peeked at each tick. Everything it changes
// (the selected start and stop, the buffer mode, the overrun setting and the
// pre-start count) is kept once and put back into that same acquisition when
// the column is switched off, also after a second switch-on in between, and
// whichever acquisition is current by then.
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
  // all and the answer is false. Otherwise disarms a pending or active run
  // and waits for its end (seconds on a late unit: a call for off the
  // window's thread), keeps the selected start and stop, selects the manual
  // ones without pre-start scans, arms and starts. Readings still kept for
  // another acquisition are ended first (End). A failed model call throws
  // com::ComError; the steps before it stay done.
  bool Run(IAcq* acq);
  // Disarms the readings' acquisition, calls `disarmed`, then puts back what
  // Run changed in it. Without one only `disarmed` is called.
  void End(const std::function<void()>& disarmed);
  // The acquisition the readings were switched on for; null when none.
  IAcq* Acquisition() const { return acq_.Get(); }
  // The newest scan of the readings' acquisition, one value per scan-list
  // entry; empty when its store has no scans yet.
  std::vector<float> PeekNewest();

 private:
  // What the acquisition had before the first Run since the last End.
  struct Kept {
    CComPtr<IStart> start;
    CComPtr<IStop> stop;
    DataBufferMode bufferMode{};
    VARIANT_BOOL ignoreOverruns = VARIANT_FALSE;
    LONG preStartScans = 0;
  };
  CComPtr<IAcq> acq_;
  std::optional<Kept> kept_;
};

}  // namespace explorer
