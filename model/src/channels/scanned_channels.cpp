#include "channels/scanned_channels.h"

#include <new>

namespace quendo {

HRESULT ScannedChannels::Add(IScannable* channel, LONG position) noexcept {
  if (!channel) return VYX_E_NULL_POINTER;
  try {
    std::lock_guard lock(mutex_);
    entries_.push_back({CComPtr<IScannable>(channel), position});
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void ScannedChannels::Clear() noexcept {
  std::vector<Entry> gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(entries_);
  }
}

HRESULT ScannedChannels::CountSamplingIntervals(LONG* fiveMicroseconds, LONG* tenMicroseconds) const noexcept {
  if (!fiveMicroseconds || !tenMicroseconds) return VYX_E_NULL_POINTER;
  *fiveMicroseconds = 0;
  *tenMicroseconds = 0;
  std::vector<Entry> entries;
  try {
    entries = Entries();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (const Entry& entry : entries) {
    ChannelSamplingInterval interval = csi10us;
    RETURN_IF_FAILED(entry.channel->get_SamplingInterval(&interval));
    if (interval == csi5us) ++*fiveMicroseconds;
    if (interval == csi10us) ++*tenMicroseconds;
  }
  return S_OK;
}

std::vector<ScannedChannels::Entry> ScannedChannels::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace quendo
