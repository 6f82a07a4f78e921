#include "expansion_outputs.h"

namespace sim::ostrane2000 {

void ExpansionOutputs::writePort(unsigned port, std::uint16_t value) {
  if (port == kAddressPort) {
    address_ = value;
  } else if (port == kDataPort) {
    std::deque<std::uint16_t>& values = history_[address_];
    values.push_back(value);
    if (values.size() > kHistoryLimit) values.pop_front();
  }
}

std::uint16_t ExpansionOutputs::value(unsigned channel) const {
  const auto found = history_.find(channel);
  return found == history_.end() ? 0 : found->second.back();
}

std::vector<std::uint16_t> ExpansionOutputs::history(unsigned channel) const {
  const auto found = history_.find(channel);
  if (found == history_.end()) return {};
  return {found->second.begin(), found->second.end()};
}

}  // namespace sim::ostrane2000
