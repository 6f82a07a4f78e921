/*
 * Appends a group of sub commands whole, or refuses it and adds none.
 */
#include "drivers/common/net/net_subcommand_queue.h"

#include <algorithm>

namespace drivers::common {

bool NetSubCommandQueue::append(std::uint8_t superCommand, std::span<const NetSubCommand> subs) {
  // The room check keeps count_ within items_, so the copy cannot overrun.
  if (mustSendBefore(superCommand, subs.size()) || subs.size() > items_.size() - count_) return false;
  std::ranges::copy(subs, items_.begin() + static_cast<std::ptrdiff_t>(count_));
  count_ += subs.size();
  superCommand_ = superCommand;
  return true;
}

}  // namespace drivers::common
