// The scan bookkeeping every expansion keeps for its device: which of its
// channels stand in the armed scan list, at which positions, and how many
// of them sample every 5 and every 10 microseconds.
#pragma once

#include <mutex>
#include <vector>

#include "com/com_ptr.h"
#include "quendo/channels.h"
#include "quendo/errors.h"

namespace quendo {

class ScannedChannels {
 public:
  struct Entry {
    CComPtr<IScannable> channel;
    LONG position;  // 0-based position in the acquisition's scan list
  };

  // _IIntExpansion::AddToVector: appends (channel, position).
  HRESULT Add(IScannable* channel, LONG position) noexcept;
  // _IIntExpansion::ClearVector.
  void Clear() noexcept;
  // _IIntExpansion::FetchSamplingIntervals: stops at the first channel that
  // fails and returns its failure with the counts so far.
  HRESULT CountSamplingIntervals(LONG* fiveMicroseconds, LONG* tenMicroseconds) const noexcept;
  // The entries in the order they were added (throws std::bad_alloc).
  std::vector<Entry> Entries() const;

 private:
  mutable std::mutex mutex_;  // guards entries_ only
  std::vector<Entry> entries_;
};

}  // namespace quendo
