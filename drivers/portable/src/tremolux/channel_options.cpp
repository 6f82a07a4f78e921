// ADC_CHAN_OPT: a channel's options as its bank's module keeps them in the
// channel's block, set or read back by option number, and the module
// actions some options start. Plain fields are table rows; the options that
// convert or act are code.
#include <algorithm>
#include <optional>

#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/modules.h"
#include "drivers/portable/tremolux/option_cards.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint32_t kParamLog = logcat::kAcquisition | logcat::kParams;  // 0x100100
// 67 answers an option the module does not have, or one that cannot be used in the requested
// direction; 16 answers a channel with no usable block or card.
constexpr std::uint32_t kBadChannel = 16, kNoOption = 67;
constexpr unsigned kLastChannel = 72;
// The type-25 module's table options (the entry in word 4 of the request).
constexpr std::uint32_t kFirstTableOption = 20, kLastTableOption = 26;

enum class Width : std::uint8_t { Byte, Int };
// Which channel's block a get reads: the channel's own, or the next one's
// (the module keeps some read-backs one block further on).
enum class GetFrom : std::uint8_t { Own, Next, None };

// The get column matters only when reading; plainField writes a set to the channel's own block
// whatever the row says.
struct Field {
  std::uint32_t option;
  Width width;
  std::size_t offset;
  GetFrom get;
};

// Options 9 and 11 are missing because type11 handles them as actions. Byte 8, written by option
// 0, is the one moduleStage uses to choose between the two gain bytes of a code.
constexpr Field kType11[] = {
    {0, Width::Byte, 8, GetFrom::Own},  {1, Width::Int, 4, GetFrom::Own},   {2, Width::Byte, 1, GetFrom::Own},
    {3, Width::Byte, 0, GetFrom::Own},  {4, Width::Byte, 9, GetFrom::Next}, {5, Width::Byte, 11, GetFrom::Own},
    {6, Width::Int, 12, GetFrom::Own},  {7, Width::Int, 16, GetFrom::Own},  {8, Width::Int, 20, GetFrom::Next},
    {10, Width::Byte, 10, GetFrom::Next},
};
// These bytes select the trims in bridgeStage, so moving an offset here means changing it there
// too. Options 9 and 12 are handled in bridge.
constexpr Field kBridge[] = {
    {0, Width::Byte, 0, GetFrom::Own},   {1, Width::Byte, 1, GetFrom::Own},   {2, Width::Byte, 2, GetFrom::Own},
    {3, Width::Int, 4, GetFrom::Own},    {4, Width::Byte, 10, GetFrom::Own},  {5, Width::Byte, 12, GetFrom::Own},
    {6, Width::Byte, 14, GetFrom::Own},  {7, Width::Byte, 11, GetFrom::Own},  {8, Width::Byte, 13, GetFrom::Own},
    {10, Width::Byte, 8, GetFrom::Own},  {11, Width::Byte, 9, GetFrom::Own},
};
// Holds only the options stored as they come; 2, 3, 6 and 8 are converted in type25.
constexpr Field kType25[] = {
    {0, Width::Byte, 0, GetFrom::Next}, {1, Width::Byte, 1, GetFrom::Next}, {4, Width::Byte, 8, GetFrom::Next},
    {5, Width::Byte, 7, GetFrom::Next}, {7, Width::Byte, 13, GetFrom::Next},
};
// The Tqm18's fields whose change asks for the module's programming again
// (the 32-bit word at 32); set-only fields answer 67 to a get.
struct Tqm18Field {
  // Here nextBlock applies to sets and gets alike, unlike the get column of Field.
  std::uint32_t option;
  Width width;
  std::size_t offset;
  bool nextBlock;
  bool getAllowed;
};
// Options 4, 6, 12 and 14 are absent because tqm18 handles them before it searches the table.
constexpr Tqm18Field kTqm18[] = {
    {0, Width::Byte, 3, false, true},  {1, Width::Byte, 2, false, true}, {2, Width::Byte, 1, false, false},
    {3, Width::Byte, 0, false, false}, {5, Width::Byte, 7, true, false}, {7, Width::Byte, 9, true, false},
    {8, Width::Int, 16, true, false},  {9, Width::Int, 20, true, false}, {10, Width::Byte, 5, false, true},
    {11, Width::Byte, 6, false, false}, {13, Width::Byte, 10, true, false},
};
constexpr std::size_t kSettlingWord = 28, kProgramWord = 32;
// Module types whose channels take their options from the option card.
constexpr std::uint8_t kOptionCardModules[] = {9, 10, 15, 17, 19, 20, 22, 26, 27, 252};

// The value is copied from the record at the start; answers go back through the record, so
// changing value does not change the reply.
struct Request {
  Unit& unit;
  Record& record;
  unsigned channel;
  bool set;
  std::uint32_t option;
  std::uint32_t value;
};

std::uint32_t readField(const ModuleBlock& block, Width width, std::size_t offset) {
  return width == Width::Byte ? block[offset] : static_cast<std::uint32_t>(block.integer(offset));
}

// Stores the field; true when the value changed.
bool writeField(ModuleBlock& block, Width width, std::size_t offset, std::uint32_t value) {
  // Compared with the field as read back, so a byte write counts as changed only if the stored 8
  // bits differ: 0x105 over 5 is no change.
  const std::uint32_t before = readField(block, width, offset);
  if (width == Width::Byte) {
    block[offset] = static_cast<std::uint8_t>(value);
  } else {
    block.setInteger(offset, static_cast<std::int32_t>(value));
  }
  return readField(block, width, offset) != before;
}

// The block a get reads: the channel's own or the next channel's, within
// the 72 channels.
ModuleBlock* blockFor(Request& r, bool next) {
  const unsigned channel = next ? r.channel + 1 : r.channel;
  ModuleBlock* block = moduleBlock(r.unit, channel);
  // An empty block counts as missing, which keeps the callers' field accesses off a block without
  // storage.
  return block != nullptr && !block->bytes.empty() ? block : nullptr;
}

// Searches the table before looking for the block, so an unknown option answers 67 even where the
// channel has no block.
std::uint32_t plainField(Request& r, std::span<const Field> fields) {
  const auto field = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.option == r.option; });
  if (field == fields.end()) return kNoOption;
  ModuleBlock* block = blockFor(r, !r.set && field->get == GetFrom::Next);
  if (block == nullptr) return kBadChannel;
  if (r.set) {
    writeField(*block, field->width, field->offset, field->width == Width::Byte ? r.value & 0xFF : r.value);
  } else {
    r.record[ChannelOption::value] = readField(*block, field->width, field->offset);
  }
  return 0;
}

std::uint32_t type11(Request& r) {
  switch (r.option) {
    case 9: return r.set ? setType11Channels(r.unit, r.channel) : kNoOption;
    case 11: {
      std::uint32_t range = 0;
      // Measures on a set and a get alike. The range is stored in the record whatever the result,
      // so check the result before using it.
      const std::uint32_t result = measureType11Range(r.unit, r.channel, range);
      r.record[ChannelOption::value] = range;
      return result;
    }
    default: return plainField(r, kType11);
  }
}

// Option 9 of a bridge module: the excitation code of a nominal voltage from
// the module image's trims (4,096 .. 20,480 stand for 1, 2, 3, 4 and 5 V),
// kept for all eight channels of the bank on the channel's half.
std::uint32_t bridgeExcitation(Request& r) {
  ModuleBlock* block = blockFor(r, false);
  if (block == nullptr) return kBadChannel;
  const unsigned bank = bankOfChannel(r.channel);
  const unsigned position = (r.channel - 1) % module::kChannelsPerBank;
  // The two halves of a bank have separate excitation words: channels 1 to 4 use 16 and channels 5
  // to 8 use 20.
  const std::size_t offset = position < 4 ? 16 : 20;
  if (!r.set) {
    r.record[ChannelOption::value] = static_cast<std::uint32_t>(block->integer(offset));
    return 0;
  }
  constexpr std::uint32_t kNominal[] = {4096, 8192, 12288, 16384, 20480};
  constexpr std::uint32_t kBias[] = {204, 409, 818, 2047, 4095};
  // A value that is not one of the nominal steps is taken as a raw code of 12 bits, so 0x1234
  // becomes 0x234.
  std::uint32_t code = r.value & 0xFFF;
  for (std::size_t k = 0; k < std::size(kNominal); ++k) {
    if (r.value != kNominal[k]) continue;
    const Image& image = imageStore(r.unit).images[bank][0];
    // Each half has five 16-bit trims. A value of 8,192 on channel 1 reads the word at 1039; if
    // that holds 2,000, the code is 2,000 + 409 = 2,409. On channel 5 the word is at 1049.
    const std::size_t at = 1037 + 2 * k + (position < 4 ? 0 : 10);
    code = static_cast<std::uint32_t>(std::uint16_t(image[at] | image[at + 1] << 8) + kBias[k]);
  }
  // Writes the word to every block of the bank, so any channel of the same half reads back the
  // same code. Channels without a block are passed over.
  for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
    if (ModuleBlock* each = moduleBlock(r.unit, bank * module::kChannelsPerBank + t + 1); each && !each->bytes.empty())
      each->setInteger(offset, static_cast<std::int32_t>(code));
  }
  // A set also answers with the code, so the caller sees what its nominal value was turned into.
  r.record[ChannelOption::value] = code;
  return 0;
}

std::uint32_t bridge(Request& r, std::uint8_t type) {
  switch (r.option) {
    case 8:
      // Type 14 refuses to set this option to 1 but accepts other values and gets; type 21 takes
      // both.
      if (r.set && type == module::kBridge14 && (r.value & 0xFF) == 1) return kNoOption;
      return plainField(r, kBridge);
    case 9: return bridgeExcitation(r);
    case 12:
      // The value picks the action. Actions 0, 3 and 4 run only on a set, and a get of them does
      // nothing and answers 0, as does an unknown action.
      switch (r.value) {
        case 0: return r.set ? setBridgeExcitation(r.unit, r.channel) : 0;
        case 1:
        case 2: {
          // A set or a get alike: the module's level (1) or offset (2) in word 6.
          std::uint32_t measured = 0;
          const std::uint32_t result = r.value == 1 ? readBridgeLevel(r.unit, r.channel, measured)
                                                    : readBridgeOffset(r.unit, r.channel, measured);
          // On a failure the word keeps the action number from the request instead of a partial
          // measurement.
          if (result == 0) r.record[ChannelOption::value] = measured;
          return result;
        }
        case 3: return r.set ? setBridgeShunt(r.unit, r.channel, true) : 0;
        case 4: return r.set ? setBridgeShunt(r.unit, r.channel, false) : 0;
        default: return 0;
      }
    default: return plainField(r, kBridge);
  }
}

std::uint32_t type25(Request& r) {
  // The table options are handled before any block is looked up, since they go through
  // type25TableOption with the entry number from the record.
  if (r.option >= kFirstTableOption && r.option <= kLastTableOption) {
    std::uint32_t value = r.value;
    const std::uint32_t result = type25TableOption(r.unit, r.channel, {r.set, r.option, r.record[ChannelOption::entry]}, value);
    if (!r.set && result == 0) r.record[ChannelOption::value] = value;
    return result;
  }
  // Sets write the channel's own block and gets read the next channel's, for the converted options
  // below as well as the table rows.
  ModuleBlock* block = blockFor(r, !r.set);
  if (r.option > 8) return kNoOption;
  if (block == nullptr) return kBadChannel;
  const std::uint32_t v = r.value;
  ModuleBlock& b = *block;
  switch (r.option) {
    case 2:
      if (!r.set) return r.record[ChannelOption::value] = b[2], 0;
      b[2] = static_cast<std::uint8_t>(v);
      // Byte 3 holds the complement of byte 2, so the two must be written together: 0x0F goes with
      // 0xF0.
      b[3] = static_cast<std::uint8_t>(~v);
      return 0;
    case 3:
      // Three fields packed into one value, with bit 4 stored inverted. Setting 26 stores 2, 1 and
      // 0, and reading gives 2 + 8 + 16 x (1 - 0) = 26.
      if (!r.set) return r.record[ChannelOption::value] = b[4] + 8u * b[5] + 16u * (1u - b[6]), 0;
      b[4] = static_cast<std::uint8_t>(v & 7);
      b[5] = static_cast<std::uint8_t>(v >> 3 & 1);
      b[6] = (v >> 4 & 1) == 0 ? 1 : 0;
      return 0;
    case 6:
      if (!r.set) return r.record[ChannelOption::value] = b[10] * 256u + b[11], 0;
      // The value is split into 3 high bits and 7 low bits, and bit 7 is dropped: 0x345 is stored
      // as 3 and 0x45 and reads back unchanged.
      b[10] = static_cast<std::uint8_t>(v >> 8 & 7);
      b[11] = static_cast<std::uint8_t>(v & 0x7F);
      return 0;
    case 8:
      // Stored one lower than the option's value, so 1 is kept as 0 and reads back as 1.
      if (!r.set) return r.record[ChannelOption::value] = b[12] + 1u, 0;
      b[12] = static_cast<std::uint8_t>(v - 1);
      return 0;
    default: return plainField(r, kType25);
  }
}

// Handles the command and shared-mask options first, then the table. A changed field raises the
// programming word in the block that holds it, which is the next channel's for rows marked
// nextBlock.
std::uint32_t tqm18(Request& r) {
  if (r.option == 12) return r.set ? tqm18SequenceCommand(r.unit, r.channel, r.value & 0xFFFF) : kNoOption;
  if (r.option == 14) {
    if (!r.set) return kNoOption;
    setTqm18ChannelBit(r.unit, (r.channel - 1) % module::kChannelsPerBank, bankOfChannel(r.channel), r.value & 0xFF);
    return 0;
  }
  if (r.option == 4) {  // the bank mask, in the bank's first block
    // All eight channels share one mask, kept in the block of the bank's first channel: channel 11
    // uses the block of channel 9 and bit 2.
    const unsigned first = bankOfChannel(r.channel) * module::kChannelsPerBank + 1;
    ModuleBlock* block = moduleBlock(r.unit, first);
    if (block == nullptr || block->bytes.empty()) return kBadChannel;
    const auto bit = static_cast<std::uint8_t>(1u << ((r.channel - 1) % 8));
    // A get returns the mask of the whole bank, not just this channel's bit.
    if (!r.set) return r.record[ChannelOption::value] = (*block)[6], 0;
    (*block)[6] = r.value == 1 ? ((*block)[6] | bit) : ((*block)[6] & ~bit);
    return 0;
  }
  if (r.option == 6) {
    if (!r.set) return kNoOption;
    ModuleBlock* block = blockFor(r, true);
    if (block == nullptr) return kBadChannel;
    const std::uint32_t before = static_cast<std::uint32_t>(block->integer(12));
    // The integer division comes first, so the value counts in whole thousands: 51,200 gives 51 x
    // 429 = 21,879, and anything below 1,000 gives 0.
    const std::uint32_t frequency = r.value / 1000 * 429;
    // Only a new frequency asks for programming; a repeated one is written back to the record
    // instead and leaves the module as it is.
    if (writeField(*block, Width::Int, 12, frequency)) {
      r.unit.log().print(kParamLog, "Start Channel = %d New esFreq %d Old esFreq %d", r.channel, frequency, before);
      block->setInteger(kProgramWord, 1);
    } else {
      r.record[ChannelOption::value] = frequency;
    }
    return 0;
  }
  const auto* field = std::find_if(std::begin(kTqm18), std::end(kTqm18), [&](const Tqm18Field& f) { return f.option == r.option; });
  // A get of a set-only option answers the same 67 as an unknown option.
  if (field == std::end(kTqm18) || (!r.set && !field->getAllowed)) return kNoOption;
  ModuleBlock* block = blockFor(r, field->nextBlock);
  if (block == nullptr) return kBadChannel;
  if (!r.set) return r.record[ChannelOption::value] = readField(*block, field->width, field->offset), 0;
  const std::uint32_t value = field->width == Width::Byte ? r.value & 0xFF : r.value;
  // Writing the value already held must not start the programming again, so it only echoes the
  // value and returns.
  if (!writeField(*block, field->width, field->offset, value)) {
    r.record[ChannelOption::value] = value;
    return 0;
  }
  // Options 0 and 1 also raise the settling word, before the programming word that every changed
  // field raises.
  if (r.option == 0 || r.option == 1) block->setInteger(kSettlingWord, 1);
  block->setInteger(kProgramWord, 1);
  return 0;
}

}  // namespace

// Acts on the first channel of the request only; the last one is just logged. The bank's module
// type picks the handler, whose result becomes the record's error code.
void adcOptionConfig(Unit& unit, Record& record) {
  const auto channel = record[ChannelOption::first];
  const bool set = record[ChannelOption::set] == 1;
  Request r{unit, record, channel, set, record[ChannelOption::option], record[ChannelOption::value]};
  unit.log().print(kParamLog, "adcOptionConfig: %s, channels %u to %u, type %u, value %u", set ? "set" : "get", channel,
                   record[ChannelOption::last], r.option, r.value);
  // Checked before the bank and block are worked out, because the handlers compute channel - 1 and
  // rely on 1 to 72.
  if (channel == 0 || channel > kLastChannel) {
    record.errorCode() = kBadChannel;
    return;
  }
  const std::uint8_t type = cardType(unit, bankOfChannel(channel), false);
  // Marked before the handler runs, so a set that is then refused still leaves the block marked as
  // changed.
  if (ModuleBlock* block = moduleBlock(unit, channel); set && block != nullptr) block->markChanged();
  switch (type) {
    case module::kFilterModule: record.errorCode() = type11(r); break;
    case module::kBridge14:
    case module::kBridge21: record.errorCode() = bridge(r, type); break;
    case module::kTableModule: record.errorCode() = type25(r); break;
    case module::kTqm18: record.errorCode() = tqm18(r); break;
    default:
      // The remaining modules pass the request to their option card. Types outside the list, such
      // as an empty bank (0) or a bypassed expansion bank (254), answer 16.
      record.errorCode() = std::find(std::begin(kOptionCardModules), std::end(kOptionCardModules), type) !=
                                   std::end(kOptionCardModules)
                               ? optionCardChannelOption(unit, record, channel, set, r.option)
                               : kBadChannel;
      break;
  }
}

}  // namespace drivers::portable::tremolux
