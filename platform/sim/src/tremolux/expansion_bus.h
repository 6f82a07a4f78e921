// The expansion bus behind unit register 3 and the modules on it (banks
// 1..8). The host sends a byte at a time: 0x80..0xBF and 0xC0 stand alone
// (0xA0..0xA7 select bank 1..8, 0xC0 asks for attention); every other
// command byte is followed by a length byte and that many data bytes:
//   0xC5 0                    measurement over (a bridge module stops
//                             driving its read-back channel)
//   0xC6 3 a-high a-low n     the selected module presents n bytes of its
//                             EEPROM from address a on the read-back channel
//   0xC7 n+2 a-high a-low ... the selected module stores n bytes at a
//   0xC8 1 x                  read-back source selection
//   0xD0..0xDF n ...          card commands, kept for the tests to read
//                             and handed to a counter or bridge module in
//                             the bank
// A module presents an EEPROM read as analog levels, one slot each: the start
// marker (-28,800), each byte b as b * 256 - 32,768 + 128, the end marker
// (+28,800). A bus reset (register 5 = 0x0B) deselects every bank.
// The answer goes out on the read-back channel of the module's control-line
// group (channel 9 + 8 g, g set by the selection 0xC8 1 (0x40 + 8 g) while
// the module is selected), a slot every 0.5 ms of the sample clock: from the
// request when the clock runs then, else from the clock's next start.
// Outside its slots the module leaves the channel alone. A broken control
// line of group g leaves its channel undriven. A bridge module asked for its
// level or offset, or a type-25 module for a level or its status, drives
// its channel the same way, from the request until the measurement is over;
// an EEPROM answer in its slots goes first.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/tremolux.h"
#include "tremolux/bridge_module.h"
#include "tremolux/counter_module.h"
#include "tremolux/type25_presenter.h"

namespace sim::tremolux {

class ExpansionBus {
 public:
  // A module's EEPROM: its image at 0 and its option card's at 1,024, or a
  // Tqm18 module's one image of 3,113 bytes.
  static constexpr std::size_t kEepromBytes = 4096;
  static constexpr std::int16_t kStartMarker = -28800, kEndMarker = 28800;
  static std::int16_t byteLevel(std::uint8_t byte) { return static_cast<std::int16_t>(byte * 256 - 32768 + 128); }

  // A module in bank 1..8 with its EEPROM's contents.
  void fit(unsigned bank, const std::array<std::uint8_t, kEepromBytes>& eeprom);
  // A module that counts (the counter module) answers digital slots and
  // takes its card commands; fit() of the bank makes it a plain module again.
  // The counter module is the type-25 card: it also presents its levels
  // and its status on its read-back channel when asked.
  void fitCounter(unsigned bank, const Type25Presenter& presenter = {}) {
    counters_[bank];
    presenters_[bank] = presenter;
  }
  CounterModule* counter(unsigned bank);
  Type25Presenter* presenter(unsigned bank);
  // A bridge module (card types 14 and 21) with its levels; fit() of the
  // bank makes it a plain module again.
  void fitBridge(unsigned bank, const BridgeModule& module) {
    bridges_[bank] = module;
    bridgeDriving_ = bridgeDriving_ || module.selection().has_value();
  }
  BridgeModule* bridge(unsigned bank);
  const CounterModule* counter(unsigned bank) const { return const_cast<ExpansionBus*>(this)->counter(bank); }
  // The word a digital slot of expansion channel 9..72 reads (0 when no
  // counter module sits in its bank).
  std::uint16_t digitalWord(unsigned channel, CounterModule::Slot slot, std::int64_t atNs);
  // The input of its bank that the multiplexer position of expansion channel
  // `channel` reaches (CounterModule::inputAt on a counter module; the
  // channel itself elsewhere).
  unsigned wiredInput(unsigned channel) const;
  // A scan's first slot was converted: the counter modules latch.
  void scanStarts(std::int64_t atNs);
  bool fitted(unsigned bank) const { return modules_.count(bank) != 0; }
  void host(std::uint8_t byte);
  void reset();

  unsigned selectedBank() const { return selected_; }
  std::optional<std::uint8_t> readBackSource() const { return source_; }
  // The levels the selected module presents for its last read request.
  const std::vector<std::int16_t>& readBackLevels() const { return levels_; }
  // The most recent card commands (at least kCommandsKept): every open of
  // the unit sends some.
  const std::vector<TremoluxBusCommand>& commands() const { return commands_; }
  static constexpr std::size_t kCommandsKept = 4096;

  static constexpr unsigned kReadBackChannel = 9;
  // The control lines of group 0..7 break (or are mended).
  void breakControlLine(unsigned group, bool broken);
  static constexpr std::int64_t kSlotNs = 500'000;
  // The sample clock started (the answer of a request waiting for it starts
  // now), or runs `elapsedNs` after its start when the host's byte came.
  void clockStarted();
  void clockRunning(std::int64_t elapsedNs);
  // The level the answering module drives on a channel `atNs` after the
  // sample clock started.
  std::optional<std::int16_t> driven(unsigned channel, std::int64_t atNs) const;
  std::uint8_t eepromByte(unsigned bank, std::uint16_t address) const;

 private:
  void complete();

  std::map<unsigned, std::array<std::uint8_t, kEepromBytes>> modules_;
  std::map<unsigned, unsigned> groups_;  // by bank; 0 until selected otherwise
  unsigned answerChannel_ = kReadBackChannel;
  std::uint8_t brokenLines_ = 0;
  std::map<unsigned, CounterModule> counters_;
  std::map<unsigned, BridgeModule> bridges_;
  std::map<unsigned, Type25Presenter> presenters_;
  bool bridgeDriving_ = false;  // a bridge or type-25 module drives its read-back channel
  unsigned selected_ = 0;
  std::optional<std::uint8_t> source_;
  std::vector<std::uint8_t> pending_;  // command, length, data so far
  std::vector<std::int16_t> levels_;
  bool waiting_ = false;                   // an answer waits for its start
  std::optional<std::int64_t> answerFrom_;  // its first slot's start after the clock started
  std::vector<TremoluxBusCommand> commands_;
};

}  // namespace sim::tremolux
