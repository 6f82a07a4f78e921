// The bridge module of the expansion bus (card types 14 and 21): eight
// bridge inputs with their settings, an excitation source for each half of
// the bank and a shunt; asked for it, it drives its bridge level or its
// offset on its read-back channel as an analog level.
//
// The host programs it with card commands to its bank:
//   0xD0 7 channel range configuration excitation-high excitation-low
//          step configuration2   one input's settings (channel 1..8)
//   0xD1 3 a b c                 the excitation codes, 12 bits each: the
//                                last four inputs' a << 4 | b >> 4, the
//                                first four's (b & 0xF) << 8 | c
//   0xD2 1 on                    the shunt on (1) or off (0)
//   0xD3 1 selection             from now on drive the bridge level
//                                (selection 0) or the offset (1)
// and the bus's 0xC5 0 (measurement over) or a bus reset ends the driving.
// The levels are signed converter codes, set from the machine description
// or by a test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim::tremolux {

class BridgeModule {
 public:
  static constexpr unsigned kChannels = 8;
  static constexpr std::size_t kSettingBytes = 6;  // what 0xD0 carries after the channel number
  enum class Selection : std::uint8_t { Level = 0, Offset = 1 };

  explicit BridgeModule(std::int16_t level = 0, std::int16_t offset = 0) : level_(level), offset_(offset) {}

  void command(std::uint8_t command, const std::vector<std::uint8_t>& data);
  // A measurement is over (0xC5 0) or the bus was reset: nothing is driven.
  void measurementOver() { selection_.reset(); }
  void setLevels(std::int16_t level, std::int16_t offset) {
    level_ = level;
    offset_ = offset;
  }
  // What the module drives on its read-back channel now (nullopt: nothing).
  std::optional<std::int16_t> driven() const;

  std::int16_t level() const { return level_; }
  std::int16_t offset() const { return offset_; }
  std::optional<Selection> selection() const { return selection_; }
  bool shunt() const { return shunt_; }
  // The excitation codes of the first four and of the last four inputs.
  std::uint16_t excitationFirst() const { return excitation_[0]; }
  std::uint16_t excitationLast() const { return excitation_[1]; }
  // An input's settings as 0xD0 last sent them (nullopt: never programmed).
  const std::optional<std::array<std::uint8_t, kSettingBytes>>& settings(unsigned channel) const {
    return settings_.at(channel - 1);
  }

 private:
  std::int16_t level_, offset_;
  std::optional<Selection> selection_;
  bool shunt_ = false;
  std::array<std::uint16_t, 2> excitation_{};
  std::array<std::optional<std::array<std::uint8_t, kSettingBytes>>, kChannels> settings_{};
};

}  // namespace sim::tremolux
