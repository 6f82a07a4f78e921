/*
 * Rebuilds serial packets from successive port words: a low select bit opens a packet, and clock
 * edges between two words shift its bits in. A packet enters the history only once a word arrives
 * with the selects high.
 */
#include "tremolux/option_serial.h"

#include "recent_history.h"

namespace sim::tremolux {

OptionSerialLines::OptionSerialLines(bool family516)
    : port_(family516 ? 0x3700 : 0x3000),
      clock_(family516 ? 0x01 : 0x100),
      data_(family516 ? 0x08 : 0x400),
      selects_(family516 ? std::vector<std::uint16_t>{0x04, 0x02} : std::vector<std::uint16_t>{0x200}),
      previous_(family516 ? 0xFE : 0x7FFF) {}

void OptionSerialLines::write(std::uint16_t word) {
  int active = -1;
  for (std::size_t set = 0; set < selects_.size() && active < 0; ++set)
    if (!(word & selects_[set])) active = static_cast<int>(set);
  if (active < 0) {
    // Bits short of a full byte are dropped, so a select with fewer than eight clocks leaves no
    // record.
    if (open_ && !current_.bytes.empty()) appendRecent(packets_, current_, kPacketsKept);
    open_ = false;
  } else {
    if (!open_) {
      open_ = true;
      current_ = {static_cast<unsigned>(active), {}};
      bits_ = 0;
      shift_ = 0;
    }
    if (!(previous_ & clock_) && (word & clock_)) {
      shift_ = static_cast<std::uint8_t>(shift_ << 1 | ((word & data_) ? 1 : 0));
      if (++bits_ % 8 == 0) current_.bytes.push_back(shift_);
    }
  }
  previous_ = word;
}

}  // namespace sim::tremolux
