// The channels of the thermocouple cards (Pxm19, Pxm52, Pxm81 to Pxm84,
// Pxm90): one class over a row per card that says which numbers are
// cold-junction sensors, which channels have names of their own, whether a
// small voltage range is offered and how the units follow the range.
#pragma once

#include <span>
#include <string_view>

#include "cards/card_channel.h"
#include "quendo/cards_pxm.h"

namespace quendo {

// What selecting a range does to the channel's units.
enum class UnitsOnRange : unsigned char {
  Fixed,        // nothing: the units stay the temperatures
  FollowRange,  // temperatures for a thermocouple range, volts otherwise
  Temperature,  // the temperatures again whenever the kind of range changes
};

struct NamedNumber {
  LONG number;
  std::u16string_view name;
};

struct ThermocoupleChannelKind {
  const CLSID* identity;
  AnalogInputType card;  // whose gain codes the channel's ranges take
  LONG word;
  std::span<const LONG> coldJunctionNumbers;  // channels offering only the sensor's range
  std::span<const NamedNumber> names;         // names other than "ChannelNN"
  bool voltageRange;                          // a +-0.1 V (ten-volt devices) or +-0.05 V range last
  UnitsOnRange units;
  bool alwaysLongSamples;  // on the /2000 series 0x2000002 whatever the interval (else 0x800002 unless 5 us)
  // Gain codes by the device's full scale (the Pxm81 to Pxm90 channels) rather
  // than by the card family's table.
  bool gainByFullScale;
};

template <class Identity, const ThermocoupleChannelKind& kind>
class ThermocoupleChannel final : public CardChannel<Identity> {
 public:
  const CLSID& ClassId() const noexcept override { return *kind.identity; }
  HRESULT Init() override;
  HRESULT put_SelectedRange(IRange* range) override;
  HRESULT FetchScanFlags(LONG* flags) override;
  HRESULT FetchGainCode(LONG* code) override;
  HRESULT FetchGain(FLOAT* gain) override;

 protected:
  std::span<const ChannelField> Fields() const override { return {}; }
  FlagRule Flags() const override { return FlagRule::Rtd; }

 private:
  HRESULT UseUnits(bool temperature);
};

extern const ThermocoupleChannelKind kPxm19Channel;
extern const ThermocoupleChannelKind kPxm52Channel;
extern const ThermocoupleChannelKind kPxm81Channel;
extern const ThermocoupleChannelKind kPxm82Channel;
extern const ThermocoupleChannelKind kPxm83Channel;
extern const ThermocoupleChannelKind kPxm84Channel;
extern const ThermocoupleChannelKind kPxm90Channel;

using Pxm19Channel = ThermocoupleChannel<IPxm19Channel, kPxm19Channel>;
using Pxm52Channel = ThermocoupleChannel<IPxm52Channel, kPxm52Channel>;
using Pxm81Channel = ThermocoupleChannel<IPxm81Channel, kPxm81Channel>;
using Pxm82Channel = ThermocoupleChannel<IPxm82Channel, kPxm82Channel>;
using Pxm83Channel = ThermocoupleChannel<IPxm83Channel, kPxm83Channel>;
using Pxm84Channel = ThermocoupleChannel<IPxm84Channel, kPxm84Channel>;
using Pxm90Channel = ThermocoupleChannel<IPxm90Channel, kPxm90Channel>;

extern template class ThermocoupleChannel<IPxm19Channel, kPxm19Channel>;
extern template class ThermocoupleChannel<IPxm52Channel, kPxm52Channel>;
extern template class ThermocoupleChannel<IPxm81Channel, kPxm81Channel>;
extern template class ThermocoupleChannel<IPxm82Channel, kPxm82Channel>;
extern template class ThermocoupleChannel<IPxm83Channel, kPxm83Channel>;
extern template class ThermocoupleChannel<IPxm84Channel, kPxm84Channel>;
extern template class ThermocoupleChannel<IPxm90Channel, kPxm90Channel>;

}  // namespace quendo
