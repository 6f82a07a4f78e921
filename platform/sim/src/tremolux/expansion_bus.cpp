/*
 * Carries the host's bytes through to the levels that modules drive on analog channels. host()
 * collects bytes into a command and complete() carries it out: it copies an EEPROM answer into
 * levels_, stores bytes, sets a group or hands card commands to the selected bank's modules. The
 * clock calls fix when a waiting answer starts. driven() then picks the level for a channel and
 * time, from that answer first, then from bridge modules, then from presenters. Counters, bridges
 * and presenters sit in maps keyed by bank, beside the EEPROMs.
 */
#include "tremolux/expansion_bus.h"

#include <algorithm>

#include "recent_history.h"

namespace sim::tremolux {
namespace {

constexpr std::uint8_t kSelectFirst = 0xA0, kSelectLast = 0xA7, kAttention = 0xC0, kMeasureOver = 0xC5, kRead = 0xC6,
                       kWrite = 0xC7, kSource = 0xC8, kCardFirst = 0xD0;
constexpr unsigned kChannelsPerGroup = 8;

bool standsAlone(std::uint8_t byte) { return byte >= 0x80 && byte <= kAttention; }

}  // namespace

// Erases what was fitted in the bank before, so fitCounter() or fitBridge() must come after this
// call. The bank's control-line group is kept.
void ExpansionBus::fit(unsigned bank, const std::array<std::uint8_t, kEepromBytes>& eeprom) {
  modules_[bank] = eeprom;
  counters_.erase(bank);
  presenters_.erase(bank);
  bridges_.erase(bank);
}

// Null when the bank has none. Map entries don't move, so the pointer holds until fit() erases the
// bank.
Type25Presenter* ExpansionBus::presenter(unsigned bank) {
  const auto found = presenters_.find(bank);
  return found == presenters_.end() ? nullptr : &found->second;
}

BridgeModule* ExpansionBus::bridge(unsigned bank) {
  const auto found = bridges_.find(bank);
  return found == bridges_.end() ? nullptr : &found->second;
}

CounterModule* ExpansionBus::counter(unsigned bank) {
  const auto found = counters_.find(bank);
  return found == counters_.end() ? nullptr : &found->second;
}

void ExpansionBus::scanStarts(std::int64_t atNs) {
  for (auto& [bank, module] : counters_) module.scanStarts(atNs);
}

std::uint16_t ExpansionBus::digitalWord(unsigned channel, CounterModule::Slot slot, std::int64_t atNs) {
  constexpr unsigned kFirst = 9, kPerBank = 8;
  if (channel < kFirst) return 0;
  // Channel 18 is input 2 of bank 2: 9 / 8 + 1 and 9 % 8 + 1.
  CounterModule* module = counter((channel - kFirst) / kPerBank + 1);
  return module == nullptr ? 0 : module->read((channel - kFirst) % kPerBank + 1, slot, atNs);
}

unsigned ExpansionBus::wiredInput(unsigned channel) const {
  constexpr unsigned kFirst = 9, kPerBank = 8;
  if (channel < kFirst || counter((channel - kFirst) / kPerBank + 1) == nullptr) return channel;
  const unsigned local = (channel - kFirst) % kPerBank;
  // The position within the bank is mirrored before the lookup: channel 10 has local 1 and asks
  // inputAt(6), which is added to the bank's first channel, 9.
  return channel - local + CounterModule::inputAt(local ^ 7);
}

// EEPROM contents, groups and broken lines outlast a reset; a half-received command does not.
void ExpansionBus::reset() {
  selected_ = 0;
  pending_.clear();
  levels_.clear();
  waiting_ = false;
  answerFrom_.reset();
  for (auto& [bank, module] : bridges_) module.measurementOver();
  for (auto& [bank, module] : presenters_) module.measurementOver();
  bridgeDriving_ = false;
}

void ExpansionBus::clockStarted() {
  for (auto& [bank, module] : counters_) module.restart();
  if (!waiting_) {
    answerFrom_.reset();  // a new clock: an answer given under the old one is over
    return;
  }
  answerFrom_ = 0;
  waiting_ = false;
}

void ExpansionBus::clockRunning(std::int64_t elapsedNs) {
  if (!waiting_) return;
  answerFrom_ = elapsedNs;
  waiting_ = false;
}

std::optional<std::int16_t> ExpansionBus::driven(unsigned channel, std::int64_t atNs) const {
  if (channel == answerChannel_ && answerFrom_ && atNs >= *answerFrom_) {
    // An answer that began at 1,000,000 ns is in slot 1 at 1,700,000 ns, the first byte after the
    // start marker. Past its last slot the modules below get their turn.
    const auto slot = static_cast<std::size_t>((atNs - *answerFrom_) / kSlotNs);
    if (slot < levels_.size()) return levels_[slot];
  }
  if (!bridgeDriving_) return std::nullopt;  // every conversion asks: the common case costs nothing
  const auto answersOn = [&](unsigned bank) {
    const auto group = groups_.find(bank);
    const unsigned g = group == groups_.end() ? 0 : group->second;
    return channel == kReadBackChannel + kChannelsPerGroup * g && !(brokenLines_ >> g & 1);
  };
  for (const auto& [bank, module] : bridges_) {
    if (!answersOn(bank)) continue;
    if (const std::optional<std::int16_t> level = module.driven()) return level;
  }
  for (const auto& [bank, module] : presenters_) {
    if (!answersOn(bank)) continue;
    if (const std::optional<std::uint8_t> byte = module.driven()) return byteLevel(*byte);
  }
  return std::nullopt;
}

void ExpansionBus::breakControlLine(unsigned group, bool broken) {
  const auto bit = static_cast<std::uint8_t>(1u << (group & 7));
  brokenLines_ = broken ? (brokenLines_ | bit) : (brokenLines_ & ~bit);
}

std::uint8_t ExpansionBus::eepromByte(unsigned bank, std::uint16_t address) const {
  const auto found = modules_.find(bank);
  return found == modules_.end() ? 0xFF : found->second[address % kEepromBytes];
}

void ExpansionBus::host(std::uint8_t byte) {
  // Tested only between commands, so a data byte of 0xA3 inside one doesn't change the selection.
  if (pending_.empty() && standsAlone(byte)) {
    if (byte >= kSelectFirst && byte <= kSelectLast) selected_ = byte - kSelectFirst + 1u;
    return;
  }
  pending_.push_back(byte);
  // 0xC8 1 0x40 completes at its third byte, 0xC5 0 at its second. The first test keeps
  // pending_[1] from being read before it has arrived.
  if (pending_.size() >= 2 && pending_.size() == 2u + pending_[1]) complete();
}

void ExpansionBus::complete() {
  const std::uint8_t command = pending_[0];
  const std::vector<std::uint8_t> data(pending_.begin() + 2, pending_.end());
  pending_.clear();
  const auto module = modules_.find(selected_);
  const bool answers = module != modules_.end();
  if (command == kRead && data.size() == 3) {
    levels_.clear();
    answerFrom_.reset();
    const unsigned group = answers ? groups_[selected_] : 0;
    answerChannel_ = kReadBackChannel + 8 * group;
    waiting_ = answers && !(brokenLines_ >> group & 1);
    if (!waiting_) return;  // an empty bank or a broken line presents nothing
    const std::uint16_t address = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    // The bytes are copied now, so a later write doesn't alter this answer. Two bytes make four
    // slots, 2 ms in all.
    levels_.push_back(kStartMarker);
    for (unsigned k = 0; k < data[2]; ++k) levels_.push_back(byteLevel(module->second[(address + k) % kEepromBytes]));
    levels_.push_back(kEndMarker);
  } else if (command == kWrite && data.size() >= 2) {
    if (!answers) return;
    const std::uint16_t address = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    for (std::size_t k = 2; k < data.size(); ++k) module->second[(address + k - 2) % kEepromBytes] = data[k];
  } else if (command == kSource && data.size() == 1) {
    source_ = data[0];
    // For 0x48 the shift gives 9, whose low three bits are group 1, so the bank answers on channel
    // 17.
    if (answers) groups_[selected_] = data[0] >> 3 & 7;
  } else if (command == kMeasureOver) {
    for (auto& [bank, bridge] : bridges_) bridge.measurementOver();
    for (auto& [bank, module] : presenters_) module.measurementOver();
  } else if (command >= kCardFirst) {
    appendRecent(commands_, TremoluxBusCommand{selected_, command, data}, kCommandsKept);
    if (CounterModule* module = counter(selected_)) module->command(command, data);
    if (BridgeModule* module = bridge(selected_)) module->command(command, data);
    if (Type25Presenter* module = presenter(selected_)) module->command(command, data);
  }
  // A command may have started or stopped a module's output. driven() skips the bridges and
  // presenters while this is false, so a stale false would silence them.
  bridgeDriving_ =
      std::any_of(bridges_.begin(), bridges_.end(), [](const auto& b) { return b.second.selection().has_value(); }) ||
      std::any_of(presenters_.begin(), presenters_.end(), [](const auto& p) { return p.second.driven().has_value(); });
}

}  // namespace sim::tremolux
