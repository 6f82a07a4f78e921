// The channels' module blocks with each type's defaults, and what the
// programmers share.
#include <algorithm>

#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/expansion.h"
#include "module_internal.h"

namespace drivers::portable::tremolux {
namespace {

// Keeps one block of raw setting bytes per channel and routes a bank's programming to the
// programmer for its module type. initModuleBlocks resets a bank's blocks and fills them from a
// table of defaults; programModuleBank later reads the type back from the bank's first block to
// choose the programmer. The blocks live in the engine's channel table, so initialisation has to
// come before any programming or type check. The programmers use the same block lookup, image
// reads and bit packing.
struct ByteDefault {
  std::size_t offset;
  std::uint8_t value;
};
struct IntDefault {
  std::size_t offset;
  std::int32_t value;
};
struct BlockDefaults {
  std::uint8_t type;
  std::size_t size;
  std::initializer_list<ByteDefault> bytes;
  std::initializer_list<IntDefault> integers;
};

// Bytes not listed here start at 0, and each integer takes four bytes from its offset, so the size
// must reach past the last of them.
const BlockDefaults kDefaults[] = {
    {module::kFilterModule, 24, {{11, 1}}, {{4, 100'000}, {12, 20}}},
    {module::kBridge14, 28, {}, {{4, 2048}}},
    {module::kBridge21, 28, {{13, 1}}, {{4, 2048}}},
    {module::kTableModule, 270, {{0, 143}, {1, 2}, {3, 1}, {8, 1}, {9, 1}, {10, 1}}, {}},
    {module::kTqm18, 40, {{2, 6}, {4, 255}, {5, 255}, {6, 255}, {9, 7}},
     {{12, 20'000}, {16, 10'000'000}, {20, 1'000'000}, {28, 1}, {32, 1}}},
};

}  // namespace

// Integers lie least significant byte first: 2048 is stored as 0, 8, 0, 0. The at() calls refuse
// an offset beyond the block.
std::int32_t ModuleBlock::integer(std::size_t offset) const {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value |= std::uint32_t{bytes.at(offset + k)} << (8 * k);
  return static_cast<std::int32_t>(value);
}

void ModuleBlock::setInteger(std::size_t offset, std::int32_t value) {
  for (std::size_t k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
}

void initModuleBlocks(Unit& unit, unsigned bank, std::uint8_t moduleType) {
  if (bank == 0 || bank > expansion::kLastBank) return;
  const auto* defaults =
      std::find_if(std::begin(kDefaults), std::end(kDefaults), [&](const BlockDefaults& d) { return d.type == moduleType; });
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
    ModuleBlock& block = modules::blockOf(unit, bank, t);
    // Clearing comes before the check for defaults, so an unlisted type still wipes the bank's old
    // settings.
    block = {};
    if (defaults == std::end(kDefaults)) continue;
    block.type = moduleType;
    block.changed = module::kToProgram;
    block.bytes.assign(defaults->size, 0);
    for (const ByteDefault& d : defaults->bytes) block[d.offset] = d.value;
    for (const IntDefault& d : defaults->integers) block.setInteger(d.offset, d.value);
  }
  // The type-25 module says in its status whether it keeps settings of its
  // own; asked once, through the bank's first channel.
  std::uint8_t status = 0;
  // The status read checks the block's type, so it must follow the loop above. If it fails, the
  // marks stay at kToProgram.
  if (moduleType != module::kTableModule || readType25Status(unit, bank * module::kChannelsPerBank + 1, status) != 0) return;
  const std::uint8_t mark = (status & module::kOwnSettingsStatus) != 0 ? module::kOwnSettings : module::kToProgram;
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) modules::blockOf(unit, bank, t).changed = mark;
}

ModuleBlock* moduleBlock(Unit& unit, unsigned channel) {
  if (channel == 0 || channel > module::kChannels) return nullptr;
  return &engineOf(unit).modules.channels[channel - 1];
}

std::uint32_t programModuleBank(Unit& unit, unsigned bank, std::span<const std::uint8_t, 8> gains) {
  if (bank == 0 || bank > expansion::kLastBank) return 0;
  // The first channel speaks for the bank because initModuleBlocks gives all its channels one
  // type.
  switch (modules::blockOf(unit, bank, 0).type) {
    case module::kFilterModule: return programType11(unit, bank, gains);
    case module::kBridge14:
    case module::kBridge21: programBridgeChannels(unit, bank); return 0;
    case module::kTableModule: programType25(unit, bank); return 0;
    case module::kTqm18: devProgramTqm18(unit, bank, gains); return 0;
    default: return 0;
  }
}

namespace modules {

ModuleBlock& blockOf(Unit& unit, unsigned bank, unsigned t) {
  // Bank 1 with t 2 gives index 10, which is channel 11; the modulo wraps larger indexes back into
  // the table.
  return engineOf(unit).modules.channels[(bank * module::kChannelsPerBank + t) % module::kChannels];
}

std::uint8_t imageByte(Unit& unit, unsigned bank, std::size_t n) {
  const Image& image = engineOf(unit).images.images[bank % image::kBanks][0];
  return n < image.size() ? image[n] : 0;
}

void send(Unit& unit, std::uint8_t command, std::span<const std::uint8_t> data) { expansionCommand(unit, command, data); }

ModuleBlock* blockOfType(Unit& unit, unsigned channel, std::initializer_list<std::uint8_t> types) {
  ModuleBlock* block = moduleBlock(unit, channel);
  if (block == nullptr || std::find(types.begin(), types.end(), block->type) == types.end()) return nullptr;
  return block;
}

// Bits are only ever set, so the target must start zeroed, and bits past its end are dropped.
// Putting 5 in 3 bits at bit 6 sets 0x02 in byte 0 and 0x80 in byte 1.
void BitString::put(std::uint64_t value, unsigned bits) {
  for (unsigned k = bits; k-- > 0; ++bit_) {
    if (bit_ / 8 >= bytes_.size()) return;
    if ((value >> k) & 1) bytes_[bit_ / 8] |= static_cast<std::uint8_t>(0x80 >> (bit_ % 8));
  }
}

}  // namespace modules
}  // namespace drivers::portable::tremolux
