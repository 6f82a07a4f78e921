// Register operations of a network unit wait here instead of travelling one
// by one: up to 126 sub commands of one super-command type, sent as one
// request with the next read, flush or other transaction.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "drivers/common/net/net_frame.h"

namespace drivers::common {

inline constexpr std::size_t kNetSubCommandQueueSize = 126;

class NetSubCommandQueue {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::uint8_t superCommand() const { return superCommand_; }
  std::span<const NetSubCommand> items() const { return {items_.data(), count_}; }

  // True when what is queued must go first: another super-command type,
  // or more than the queue holds once these are added.
  bool mustSendBefore(std::uint8_t superCommand, std::size_t adding) const {
    return count_ != 0 && (superCommand != superCommand_ || count_ + adding > items_.size());
  }
  // False (and nothing queued) when they do not fit.
  bool append(std::uint8_t superCommand, std::span<const NetSubCommand> subs);
  void clear() { count_ = 0; }

 private:
  std::array<NetSubCommand, kNetSubCommandQueueSize> items_{};
  std::size_t count_ = 0;
  std::uint8_t superCommand_ = 0;
};

}  // namespace drivers::common
