// ADC_CHAN_OPT on channels whose settings live on the bank's option card:
// the Tqm12 family's filter cutoffs, type and switches, and the selector
// card's byte. Range options write every channel from the first to the last
// asked that lies in the channel's bank.
#include <algorithm>
#include <cstring>

#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/option_cards.h"

namespace drivers::portable::tremolux {
namespace {

namespace ob = option_block;
constexpr std::uint32_t kBadChannel = 16, kNoOption = 67;
constexpr std::uint8_t kSelectorCard = 18;
constexpr unsigned kBankChannels = 8;

enum class Field : std::uint8_t { Byte, Cutoff };
struct FilterOption {
  std::uint32_t option;
  Field field;
  std::size_t offset;
  bool range;      // a set writes every channel of the range
  unsigned kind;   // a cutoff's get answers what this filter obtains for it
};
constexpr FilterOption kFilterOptions[] = {
    {0, Field::Cutoff, ob::kCutoff, true, filter_kind::kSwitchedCapacitor},
    {1, Field::Byte, ob::kFilterType, true, 0},
    {2, Field::Byte, ob::kEnabled, false, 0},
    {3, Field::Byte, ob::kPreBypass, false, 0},
    {4, Field::Cutoff, ob::kPreCutoff, true, filter_kind::kPre},
    {5, Field::Cutoff, ob::kPostCutoff, true, filter_kind::kPost},
};

void store(Unit& unit, unsigned channel, const FilterOption& f, std::uint32_t value) {
  ChannelBlocks& blocks = engineOf(unit).blocks;
  if (blocks.optionOwner[channel] == 0) return;
  if (f.field == Field::Byte) {
    blocks.option[channel][f.offset] = static_cast<std::uint8_t>(value);
  } else {
    std::memcpy(blocks.option[channel].data() + f.offset, &value, sizeof value);
  }
}

std::uint32_t filterCardOption(Unit& unit, Record& record, unsigned channel, bool set, std::uint32_t option) {
  const auto* f = std::find_if(std::begin(kFilterOptions), std::end(kFilterOptions),
                               [option](const FilterOption& row) { return row.option == option; });
  if (f == std::end(kFilterOptions)) return kNoOption;
  if (!set) {
    if (f->field == Field::Byte) {
      record[ChannelOption::value] = channelBlockByte(unit, channel, true, f->offset);
    } else {
      std::uint32_t code = 0;
      const auto stored = static_cast<std::uint32_t>(optionBlockInteger(unit, channel, f->offset));
      record[ChannelOption::value] = devGetFilterCutOffInfo(unit, channel, stored, f->kind, code);
    }
    return 0;
  }
  const std::uint32_t value = f->field == Field::Byte ? record[ChannelOption::value] & 0xFF : record[ChannelOption::value];
  if (!f->range) {
    store(unit, channel, *f, value);
    return 0;
  }
  // The range stays within the channel's bank, where the card's blocks are.
  const unsigned bankFirst = bankOfChannel(channel) * kBankChannels + 1;
  const unsigned first = std::max(channel, bankFirst);
  const unsigned last = std::min<std::uint32_t>(std::max<std::uint32_t>(record[ChannelOption::last], channel),
                                                bankFirst + kBankChannels - 1);
  for (unsigned c = first; c <= last; ++c) store(unit, c, *f, value);
  return 0;
}

}  // namespace

std::uint32_t optionCardChannelOption(Unit& unit, Record& record, unsigned channel, bool set, std::uint32_t option) {
  const std::uint8_t type = cardType(unit, bankOfChannel(channel), true);
  if (isFilterCard(type)) return filterCardOption(unit, record, channel, set, option);
  if (type != kSelectorCard) return kBadChannel;
  if (option != 0) return kNoOption;
  if (set) {
    if (engineOf(unit).blocks.optionOwner[channel] != 0)
      engineOf(unit).blocks.option[channel][ob::kEnabled] = static_cast<std::uint8_t>(record[ChannelOption::value]);
  } else {
    record[ChannelOption::value] = channelBlockByte(unit, channel, true, ob::kEnabled);
  }
  return 0;
}

}  // namespace drivers::portable::tremolux
