// The type-25 module's two channel tables as ADC_CHAN_OPT reaches them: 16
// entries of 8 bytes each, an entry chosen by the request's selector word,
// a field of the entry by the option number.
#include <algorithm>
#include <iterator>

#include "module_internal.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint32_t kNoOption = 67;
constexpr std::uint32_t kClearTables = 20, kClearWholeBank = 1;
constexpr std::size_t kTableBytes = 128, kFirstTable = 14, kSecondTable = 142, kEntryBytes = 8;
constexpr std::uint32_t kFirstTableBit = 1u << 12, kEntryMask = 0x1F, kEntries = 16;

// Where an option's field sits in an entry; the 16-bit fields are stored
// high byte first.
struct EntryField {
  std::uint32_t option;
  std::size_t offset;
  bool wide;
};
constexpr EntryField kFields[] = {
    {21, 7, false}, {22, 0, true}, {23, 2, true}, {24, 6, false}, {25, 4, false}, {26, 5, false},
};

void clearTables(ModuleBlock& block) {
  std::fill_n(block.bytes.begin() + kFirstTable, kTableBytes, std::uint8_t{0});
  std::fill_n(block.bytes.begin() + kSecondTable, kTableBytes, std::uint8_t{0});
}

}  // namespace

std::uint32_t type25TableOption(Unit& unit, unsigned channel, const Type25TableRequest& request, std::uint32_t& value) {
  ModuleBlock* block = modules::blockOfType(unit, channel, {module::kTableModule});
  if (block == nullptr) return module::kWrongModule;
  if (request.option == kClearTables) {
    if (!request.set) return kNoOption;
    if (value != kClearWholeBank) {
      clearTables(*block);
      return 0;
    }
    const unsigned bank = (channel - 1) / module::kChannelsPerBank;
    for (unsigned t = 0; t < module::kChannelsPerBank; ++t) clearTables(modules::blockOf(unit, bank, t));
    return 0;
  }
  const auto field = std::find_if(std::begin(kFields), std::end(kFields),
                                  [&](const EntryField& f) { return f.option == request.option; });
  const std::uint32_t entry = request.selector & kEntryMask;
  if (field == std::end(kFields) || entry < 1 || entry > kEntries) return kNoOption;
  const std::size_t table = (request.selector & kFirstTableBit) != 0 ? kFirstTable : kSecondTable;
  const std::size_t at = table + kEntryBytes * (entry - 1) + field->offset;
  ModuleBlock& b = *block;
  if (request.set) {
    if (field->wide) {
      b[at] = static_cast<std::uint8_t>(value >> 8);
      b[at + 1] = static_cast<std::uint8_t>(value);
    } else {
      b[at] = static_cast<std::uint8_t>(value);
    }
    return 0;
  }
  value = field->wide ? std::uint32_t{b[at]} << 8 | b[at + 1] : b[at];
  return 0;
}

}  // namespace drivers::portable::tremolux
