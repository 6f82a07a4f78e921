/*
 * Recovers serial bits from successive port words by comparing each word with the previous one in
 * last_, so every write to the port must pass through here.
 */
#include "tremolux/trigger_dac.h"

namespace sim::tremolux {

void TriggerDac::write(std::uint16_t word) {
  const bool wasSelected = (last_ & lines_.select) == 0, selected = (word & lines_.select) == 0;
  const bool clockFell = (last_ & lines_.clock) != 0 && (word & lines_.clock) == 0;
  last_ = word;
  if (!wasSelected && selected) {
    shifted_ = 0;
    bits_ = 0;
  }
  // A word that drops select and clock together first clears the shift register above, then shifts
  // its data bit as bit one.
  if (selected && clockFell) {
    shifted_ = static_cast<std::uint16_t>(shifted_ << 1 | ((word & lines_.data) != 0 ? 1 : 0));
    ++bits_;
  }
  if (wasSelected && !selected && bits_ == 16) codes_[(shifted_ & kSecondOutput) != 0 ? 1 : 0] = shifted_ & kCodeMask;
}

}  // namespace sim::tremolux
