// The unit's analog front end. Each sample interrupt converts the channel
// the multiplexer holds; reads of the converter's port in an interrupt all
// give one earlier conversion. The families differ in their pipelines:
// - /512 (port 0x3000): an entry word written to 0x3000 enters a two-word
//   pipeline, the multiplexer taking the word written before it (the program
//   keeps one scan slot ahead); a read gives the conversion of the interrupt
//   before.
// - /516 (port 0x2300): the multiplexer takes each word at once, and a read
//   gives the conversion of three interrupts before (the programs queue each
//   sample's store three interrupts behind its slot, and idle between scans
//   without writing); on the 4-us card (card type 17) two interrupts, as its
//   programs queue one idle store less. The programs' rest word 0x8800 puts
//   the multiplexer on the converter's grounded reference, which reads 0:
//   their auto-zero measures it.
// Channels carry deterministic signals in raw converter codes, counted in
// the conversions of that channel the program asked for (a conversion after
// an entry word was written) from the start of the sample clock; a
// conversion of the channel the multiplexer was left on (the idle
// interrupts between scans) reads the channel's last value again. What
// drives a channel from outside the unit at a moment (an expansion module
// answering on the read-back channel) takes its place while it drives it.
// The multiplexer positions of an expansion bank reach a module's inputs as
// its wiring says (setWiring): a position is named by the channel it selects
// on a plainly wired module, and a module drives its read-back channel at
// that channel's position whatever its wiring.
// On the /516 a digital slot of an expansion channel (entry word bits 14..15
// and 6 set, bits 0..5 the channel - 9 unmixed) reads what the channel's
// module gives for the slot: bit 9 and bit 7 (the word's f) tell a
// counter's low word (neither), its high word (bit 9), the digital output
// (bit 7) and the detection byte (both). An idle interrupt after a digital
// slot reads its word again without asking the module. Bit 10 of an entry
// word marks a scan's first slot: its conversion starts the scan for the
// modules (their counters latch).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "sim/ostrane2000.h"
#include "tremolux/counter_module.h"

namespace sim::tremolux {

class FrontEnd {
 public:
  // The channel an entry word selects on a plainly wired module: bits 0..2
  // hold (channel - 1) xor 7 on the main unit; with bit 13 bits 0..5 hold
  // (channel - 9) xor 7.
  static unsigned channelOf(std::uint16_t entryWord);
  // The input a channel's position reaches on the module fitted there
  // (the channel itself where the wiring is plain).
  using Wiring = std::function<unsigned(unsigned channel)>;
  void setWiring(Wiring wiring) { wiring_ = std::move(wiring); }

  // The /516 main card of identification 8681 (the 4-us converter) gives
  // its conversions one interrupt sooner; its programs queue one store
  // less.
  static constexpr std::uint32_t kFastPipelineCard = 8681;

  explicit FrontEnd(bool family516 = false, std::uint32_t identification = 0)
      : family516_(family516),
        latency_(!family516 ? k512Latency : identification == kFastPipelineCard ? k516ShortLatency : k516Latency) {}

  static constexpr std::uint16_t kGroundWord = 0x8800;
  static constexpr unsigned kGround = 0;  // the grounded reference's channel number

  void select(std::uint16_t entryWord) {
    selectedSince_ = true;
    scanStart_ = family516_ && (entryWord & kFirstSlot) != 0;
    selectedSlot_ = family516_ ? digitalSlot(entryWord) : std::nullopt;
    if (selectedSlot_) {
      const unsigned channel = digitalChannel(entryWord);
      selected_ = {channel, channel};
      return;
    }
    if (family516_) {
      selected_ = entryWord == kGroundWord ? Position{kGround, kGround} : positionOf(entryWord);
      return;
    }
    selected_ = held_;
    held_ = positionOf(entryWord);
  }
  // A sample interrupt `atNs` after the sample clock started: the converter
  // takes the selected channel.
  void convert(std::int64_t atNs = 0) {
    const std::size_t depth = latency_ + 1;
    for (std::size_t k = 0; k + 1 < depth; ++k) conversions_[k] = conversions_[k + 1];
    conversions_[depth - 1] = {selected_.input, selected_.channel, selectedSince_, atNs, selectedSlot_};
    if (selectedSince_ && scanStart_ && scanStarts_) scanStarts_(atNs);
    selectedSince_ = false;
    reading_.reset();
  }
  // The level (a signed converter code) something outside drives on a
  // channel at a moment after the clock started; nullopt: nothing does.
  using Driver = std::function<std::optional<std::int16_t>(unsigned channel, std::int64_t atNs)>;
  void setDriver(Driver driver) { driver_ = std::move(driver); }
  // The word a module gives a digital slot of an expansion channel.
  using DigitalDriver = std::function<std::uint16_t(unsigned channel, CounterModule::Slot slot, std::int64_t atNs)>;
  void setDigitalDriver(DigitalDriver driver) { digitalDriver_ = std::move(driver); }
  static std::optional<CounterModule::Slot> digitalSlot(std::uint16_t entryWord);
  void setScanStartDriver(std::function<void(std::int64_t atNs)> driver) { scanStarts_ = std::move(driver); }
  static constexpr std::uint16_t kFirstSlot = 0x0400;
  static unsigned digitalChannel(std::uint16_t entryWord);
  // The conversion the current interrupt reads (the same for every read in it).
  std::uint16_t read();
  // The sample clock starts: every channel's signal starts again.
  void restart() {
    samples_.clear();
    digitalReadings_.clear();
  }
  void setSignal(unsigned channel, const InputSignal& signal) { signals_[channel] = signal; }
  // The value a channel's next conversion will give, and passing it by
  // unconverted (the trigger comparator watches the input between scans).
  std::uint16_t upcoming(unsigned channel) const;
  void pass(unsigned channel) { ++samples_[channel]; }
  // The value the newest conversion holds when it is of `channel` (what a
  // comparator on that input sees as the converter takes it); a digital
  // slot or another channel: nullopt.
  std::optional<std::uint16_t> newestOf(unsigned channel) const;
  std::uint16_t signal(unsigned channel, std::uint64_t n) const;

 private:
  // Interrupts from a conversion to the reads that give it.
  static constexpr std::size_t k512Latency = 1, k516Latency = 3, k516ShortLatency = 2;

  bool family516_;
  std::size_t latency_;
  std::map<unsigned, InputSignal> signals_;
  std::map<unsigned, std::uint64_t> samples_;

  // A multiplexer position: the channel it names and the input it reaches.
  struct Position {
    unsigned channel = 1;
    unsigned input = 1;
  };
  Position positionOf(std::uint16_t entryWord) const {
    const unsigned channel = channelOf(entryWord);
    return {channel, wiring_ ? wiring_(channel) : channel};
  }

  Position held_, selected_;
  bool selectedSince_ = false;  // an entry word came since the last conversion
  struct Conversion {
    unsigned channel = 1;   // the input converted
    unsigned position = 1;  // the channel naming its multiplexer position
    bool asked = false;  // the program selected for it: the signal advances
    std::int64_t atNs = 0;  // when it was taken, from the clock's start
    std::optional<CounterModule::Slot> slot{};  // a digital slot's kind
  };
  // The conversions in flight, the oldest (the one reads give) first.
  std::array<Conversion, k516Latency + 1> conversions_{};
  std::optional<std::uint16_t> reading_;
  Driver driver_;
  Wiring wiring_;
  DigitalDriver digitalDriver_;
  std::function<void(std::int64_t)> scanStarts_;
  bool scanStart_ = false;
  std::optional<CounterModule::Slot> selectedSlot_;
  std::map<std::pair<unsigned, CounterModule::Slot>, std::uint16_t> digitalReadings_;
};

}  // namespace sim::tremolux
