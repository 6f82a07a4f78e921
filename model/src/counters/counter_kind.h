// What tells the two counter classes apart: one row per class. A 16-bit
// counter is one hardware counter; a 32-bit counter joins its own position
// with the one two above it (the low and the high half of the count).
#pragma once

#include <string_view>

#include "com/guid.h"
#include "quendo/counters_timers.h"

namespace quendo {

struct CounterKind {
  DeviceCounterType type;
  CounterChannelType channelType;
  std::u16string_view name;          // the counter's Name after Init
  std::u16string_view channelsName;  // its channel collection's
  std::u16string_view channelName;   // its one channel's
  LONG baseScanFlags;                // the channel's scan flags before mode and edge bits
  bool wide;                         // two hardware counters: n (low) and n + 2 (high)
  // The class's channel collection named `name`, with `counter` as its parent.
  HRESULT (*createChannels)(IUnknown* counter, std::u16string_view name, ICounterChannels** channels) noexcept;
};

// The hardware counter a 32-bit count takes its high half from.
inline constexpr LONG kHighCounterOffset = 2;

}  // namespace quendo
