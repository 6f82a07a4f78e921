/*
 * Checks a card's description and turns the quantities at its channels into converter words.
 * Construction finds the kind's row first, then reads settings and inputs against the names its
 * transfer allows, throwing at the first thing it cannot accept. A reading then runs from the
 * channel's stored numbers through the transfer formula to volts, and from volts to a count;
 * cold-junction sensors skip that path and encode their temperature directly. The formulas divide
 * without checking, because the input checks have already ruled out empty spans and a zero
 * divider.
 */
#include "expansion_card.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "platinum_rtd.h"

namespace sim::cards {
namespace {

// The names a description may give each transfer's channels and card.
struct Vocabulary {
  Transfer transfer;
  std::array<std::string_view, 4> inputs;
  std::string_view setting;
};

// Places left over in inputs are empty strings, which is why readInput refuses an empty name
// separately. A quantity added here also needs its use in transfer.
constexpr Vocabulary kVocabularies[] = {
    {Transfer::Voltage, {"volts", "jumper"}, {}},
    {Transfer::Thermocouple, {"celsius", "type", "volts"}, "coldJunction"},
    {Transfer::Rtd, {"celsius", "ohms"}, "rtdType"},
    {Transfer::Strain, {"microstrain"}, {}},
    {Transfer::Shunt, {"volts", "amps", "resistorA", "resistorB"}, {}},
    {Transfer::Frequency, {"hertz", "minHz", "maxHz"}, {}},
    {Transfer::FiveB, {"value", "low", "high", "half"}, {}},
};

constexpr double kRtdNominals[] = {100.0, 500.0, 1000.0};
constexpr double kColdJunctionLow = -50.0, kColdJunctionSpan = 100.0;  // the sensor's word spans this
constexpr double kFiveBSpanVolts = 10.0;
// Plus full scale lands on 32767 and minus full scale on -32767; only an input beyond that reaches
// -32768.
constexpr double kFullScaleCount = 32767.0;

const Vocabulary& vocabularyOf(Transfer transfer) {
  // The result is dereferenced without a test for the end, so each Transfer enumerator must keep a
  // row in the table.
  return *std::find_if(std::begin(kVocabularies), std::end(kVocabularies),
                       [&](const Vocabulary& entry) { return entry.transfer == transfer; });
}

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

double parseNumber(const std::string& name, const std::string& text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12abc" is refused. from_chars accepts "inf" and "nan",
  // hence the separate test for a finite value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    refuse(name + " \"" + text + "\" is not a number");
  return value;
}

// A whole number from 0 to count - 1 (a jumper position, an RTD type).
unsigned parseIndex(const std::string& name, const std::string& text, std::size_t count) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing into an unsigned makes from_chars reject a minus sign, so "-1" fails here instead of
  // wrapping to a large index.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value >= count)
    refuse(name + " \"" + text + "\" is not one of 0 to " + std::to_string(count - 1));
  return value;
}

bool parseFlag(const std::string& name, const std::string& text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  refuse(name + " \"" + text + "\" is not true or false");
}

}  // namespace

double ExpansionCard::Channel::number(const std::string& name, double fallback) const {
  for (const auto& [key, value] : numbers) {
    if (key == name) return value;
  }
  return fallback;
}

// Tells a quantity that was given from one that would read as its fallback; transfer needs this to
// choose between volts and amps, or celsius and ohms.
bool ExpansionCard::Channel::has(const std::string& name) const {
  return std::any_of(numbers.begin(), numbers.end(), [&](const auto& entry) { return entry.first == name; });
}

ExpansionCard::ExpansionCard(const CardDescription& description) {
  // Everything after this dereferences kind_, so an unknown name has to stop construction here.
  kind_ = findCardKind(description.kind);
  if (kind_ == nullptr) refuse("no card kind \"" + description.kind + "\"");
  // A card must fit whole: one with 64 channels takes 64 / 16 = 4 base channels, so it can start
  // no higher than 16 - 4 = 12.
  const unsigned lastBase = kBaseChannels - kind_->baseChannels();
  if (description.baseChannel > lastBase)
    refuse("base channel " + std::to_string(description.baseChannel) + " is out of range (0 to " +
           std::to_string(lastBase) + " for " + std::string(kind_->name) + ")");
  baseChannel_ = description.baseChannel;
  readSettings(description);
  for (const CardInputDescription& input : description.inputs) readInput(input);
}

void ExpansionCard::readSettings(const CardDescription& description) {
  const Vocabulary& words = vocabularyOf(kind_->transfer);
  for (const Setting& setting : description.settings) {
    // Thermocouple settings may carry a sensor number, which the exact comparison with the
    // vocabulary's one word below would refuse.
    if (kind_->transfer == Transfer::Thermocouple) {
      readColdJunction(setting);
      continue;
    }
    if (setting.name != words.setting) refuse(std::string(kind_->name) + " has no setting " + setting.name);
    if (kind_->transfer == Transfer::Rtd)
      rtdNominalOhms_ = kRtdNominals[parseIndex(setting.name, setting.value, std::size(kRtdNominals))];
  }
}

// "coldJunction" sets every sensor; on a card with several, "coldJunction1"
// .. "coldJunctionN" set one, counted from the card's first channel.
void ExpansionCard::readColdJunction(const Setting& setting) {
  const std::string_view kWord = vocabularyOf(Transfer::Thermocouple).setting;
  const std::size_t sensors = kind_->coldJunctions.size();
  const std::string_view name = setting.name;
  const std::string_view suffix = name.starts_with(kWord) ? name.substr(kWord.size()) : std::string_view{};
  const bool every = name == kWord;
  // A single digit is enough because no card has more than kMaxColdJunctions sensors. On a
  // two-sensor card "coldJunction2" is taken and "coldJunction3" is refused; a one-sensor card
  // takes only the plain name.
  const bool one =
      sensors > 1 && suffix.size() == 1 && suffix[0] >= '1' && static_cast<std::size_t>(suffix[0] - '0') <= sensors;
  if (!every && !one) refuse(std::string(kind_->name) + " has no setting " + setting.name);
  const double celsius = parseNumber(setting.name, setting.value);
  // Settings apply in the order given, so a plain "coldJunction" after "coldJunction2" overwrites
  // that sensor too.
  if (every) coldJunctionCelsius_.fill(celsius);
  else coldJunctionCelsius_[static_cast<std::size_t>(suffix[0] - '1')] = celsius;
}

void ExpansionCard::readInput(const CardInputDescription& input) {
  const std::string where = "input channel " + std::to_string(input.channel);
  if (input.channel >= kind_->channels)
    refuse(where + " is out of range (" + std::string(kind_->name) + " has " + std::to_string(kind_->channels) +
           " channels)");
  if (kind_->isColdJunction(input.channel))
    refuse(where + " is the cold-junction sensor: give the card its coldJunction");
  if (kind_->isShorted(input.channel)) refuse(where + " is the shorted input");
  // Kept in a separate array because a channel described without quantities looks the same as one
  // never described.
  if (described_[input.channel]) refuse(where + " is described twice");
  described_[input.channel] = true;

  Channel channel;
  const Vocabulary& words = vocabularyOf(kind_->transfer);
  for (const Setting& quantity : input.quantities) {
    const std::string& name = quantity.name;
    if (std::find(words.inputs.begin(), words.inputs.end(), name) == words.inputs.end() || name.empty())
      refuse(where + ": " + std::string(kind_->name) + " channels have no quantity " + name);
    if (channel.has(name)) refuse(where + ": " + name + " is given twice");
    if (name == "type") {
      const std::optional<Thermocouple> type = thermocoupleNamed(quantity.value);
      if (!type) refuse(where + ": type \"" + quantity.value + "\" is not one of J K T E N S R B");
      channel.type = *type;
    } else if (name == "half") {
      channel.upperHalf = parseFlag(name, quantity.value);
    } else if (name == "jumper") {
      if (kind_->jumper.empty()) refuse(where + ": " + std::string(kind_->name) + " channels have no jumper");
      // Stores the factor, not the position, so transfer can multiply by it directly: with factors
      // 1.0, 0.2 and 0.1, position "1" is stored as 0.2.
      channel.numbers.emplace_back(name, kind_->jumper[parseIndex(name, quantity.value, kind_->jumper.size())]);
    } else {
      channel.numbers.emplace_back(name, parseNumber(name, quantity.value));
    }
  }
  // The checks on combinations wait until all quantities are read, so the order in which they were
  // given does not matter.
  if (channel.has("celsius") && channel.has("ohms")) refuse(where + ": give celsius or ohms, not both");
  if (channel.has("volts") && channel.has("amps")) refuse(where + ": give volts or amps, not both");
  if (channel.has("volts") && channel.has("celsius")) refuse(where + ": give celsius or volts, not both");
  // A resistorB above 0 with resistorA at least 0 keeps a + b above 0, which the divider in
  // transfer divides by.
  if (channel.number("resistorA", 0.0) < 0.0 || (channel.has("resistorB") && channel.number("resistorB", 0.0) <= 0.0))
    refuse(where + ": resistorA must be at least 0 ohms and resistorB above 0 ohms");
  // The fallbacks here and for low and high must match those in transfer. They catch a lone minHz
  // of 2e6, which would lie above the default maxHz of 1e6, and keep both spans above zero for the
  // divisions there.
  if (channel.number("minHz", 0.0) >= channel.number("maxHz", 1e6)) refuse(where + ": minHz must be below maxHz");
  if (channel.number("low", -5.0) >= channel.number("high", 5.0)) refuse(where + ": low must be below high");
  channels_[input.channel] = std::move(channel);
}

double ExpansionCard::transfer(unsigned index, unsigned expansionGain) const {
  const Channel& channel = channels_[index];
  const double gain = kind_->gain[expansionGain & 3];
  switch (kind_->transfer) {
    case Transfer::Voltage:
      // With gain 0.5 and jumper factor 0.1, 100 V at the input gives 0.5 x 0.1 x 100 = 5 V.
      return gain * channel.number("jumper", 1.0) * channel.number("volts", 0.0);
    case Transfer::Thermocouple: {
      // An input wired to a voltage instead of a thermocouple.
      if (channel.has("volts")) return gain * channel.number("volts", 0.0);
      // A thermocouple not described sits at its cold junction.
      const double junction = coldJunctionCelsius_[kind_->coldJunctionOf(index)];
      // The emf polynomials are referred to 0 degC, so the junction's own emf is subtracted. Type
      // J at 100 degC with its junction at 0 gives about 5.269 mV, or 0.527 V after a gain of 100.
      const double millivolts = thermocoupleEmf(channel.type, channel.number("celsius", junction)) -
                                thermocoupleEmf(channel.type, junction);
      return gain * millivolts / 1000.0;
    }
    case Transfer::Rtd: {
      const double ohms = channel.has("ohms") ? channel.number("ohms", 0.0)
                                              : platinumResistance(rtdNominalOhms_, channel.number("celsius", 0.0));
      // Dividing by the nominal value makes the gains independent of the RTD type: any sensor at
      // its nominal resistance gives exactly the gain in volts.
      return gain * ohms / rtdNominalOhms_;
    }
    case Transfer::Strain:
      // For 1000 microstrain the bridge gives 10 x 2 x 0.001 / 4 = 5 mV, which a gain of 100
      // raises to 0.5 V.
      return gain * kStrainExcitationVolts * kStrainGaugeFactor * channel.number("microstrain", 0.0) * 1e-6 / 4.0;
    case Transfer::Shunt: {
      // A in series (0: a short), B across the input (absent: open).
      const double a = channel.number("resistorA", 10.0);
      const bool open = !channel.has("resistorB");
      const double b = channel.number("resistorB", 0.0);
      // A current is read as its drop across B alone, so without B there is no voltage: 0.02 A
      // through 250 ohms gives 5 V before gain.
      if (channel.has("amps")) return open ? 0.0 : gain * channel.number("amps", 0.0) * b;
      return gain * channel.number("volts", 0.0) * (open ? 1.0 : b / (a + b));
    }
    case Transfer::Frequency: {
      const double low = channel.number("minHz", 0.0), high = channel.number("maxHz", 1e6);
      // Over the default 0 to 1 MHz, 250 kHz gives 0.25 x 10 - 5 = -2.5 V; frequencies outside the
      // span stick at its ends.
      const double volts = (channel.number("hertz", 0.0) - low) / (high - low) * 10.0 - 5.0;
      return gain * std::clamp(volts, -5.0, 5.0);
    }
    case Transfer::FiveB: {
      const double low = channel.number("low", -5.0), high = channel.number("high", 5.0);
      const double fraction = std::clamp((channel.number("value", 0.0) - low) / (high - low), 0.0, 1.0);
      // A value halfway through its span gives 0 V on a full-range module and 2.5 V on one with
      // half set.
      const double volts = channel.upperHalf ? fraction * kFiveBSpanVolts / 2.0 : fraction * kFiveBSpanVolts - 5.0;
      return gain * volts;
    }
  }
  return 0.0;
}

double ExpansionCard::outputVolts(unsigned channel, unsigned expansionGain) const {
  // A scan entry can select a channel the card lacks, such as channel 5 of a two-channel card; it
  // reads as 0 V.
  if (!connected() || channel >= kind_->channels || kind_->isShorted(channel)) return 0.0;
  return transfer(channel, expansionGain);
}

std::uint16_t ExpansionCard::reading(unsigned channel, unsigned expansionGain, double fullScale, bool unipolar) const {
  // A cold-junction sensor hands its temperature over as a straight-binary
  // word, 0 .. 65535 for -50 .. +50 degC.
  if (connected() && kind_->isColdJunction(channel)) {
    const double celsius = coldJunctionCelsius_[kind_->coldJunctionOf(channel)];
    const double word = (celsius - kColdJunctionLow) / kColdJunctionSpan * 65535.0;
    return static_cast<std::uint16_t>(std::lround(std::clamp(word, 0.0, 65535.0)));
  }
  const double volts = outputVolts(channel, expansionGain);
  // Unipolar input is shifted down by one full scale first, so with fullScale 5, 0 V gives -32767
  // and 10 V gives 32767. Bipolar, 2.5 V gives 16383.5, which rounds to 16384.
  const double count = (unipolar ? volts - fullScale : volts) / fullScale * kFullScaleCount;
  // Clamping comes before rounding so that an overrange input saturates; otherwise the narrowing
  // below would wrap it to the opposite sign.
  const long rounded = std::lround(std::clamp(count, -32768.0, 32767.0));
  // The word is two's complement: a count of -1 becomes 0xFFFF.
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(rounded));
}

}  // namespace sim::cards
