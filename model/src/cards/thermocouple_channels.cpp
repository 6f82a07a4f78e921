/*
 * Gives the thermocouple cards' channels their names, ranges, units, scan flags and gains, driven
 * by the row bound as a template argument. Init sets up the lists from the channel number;
 * put_SelectedRange later replaces the units when the kind of range changes, if the row asks for
 * it. The Fetch methods store nothing: each reads the selected range again, so the answers follow
 * the selection.
 */
#include "cards/thermocouple_channels.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/deliver.h"
#include "errors/device_types.h"
#include "errors/kind_predicates.h"
#include "errors/thermocouple.h"

namespace quendo {
namespace {

constexpr std::array kTypes = {rtTypeJ, rtTypeK, rtTypeT, rtTypeE, rtTypeN28, rtTypeN14, rtTypeS, rtTypeR, rtTypeB};
constexpr std::array kTemperatures = {utDegreesC, utDegreesF, utDegreesK, utDegreesR};
constexpr std::array kVoltages = {utVolts, utMillivolts};
// The gain factor of the voltage range.
constexpr FLOAT kVoltageGain = 99.915f;

constexpr LONG kCjc0[] = {0};
constexpr LONG kCjc0And8[] = {0, 8};
constexpr LONG kPxm90Cjc[] = {0, 16, 32, 48};
constexpr NamedNumber kOneCjc[] = {{0, u"ChannelCJC"}};
constexpr NamedNumber kTwoCjc[] = {{0, u"ChannelCJC1"}, {8, u"ChannelCJC2"}};
// Numbers 8, 24, 40 and 56 get a name here but are absent from kPxm90Cjc, so Init still offers
// them the nine thermocouple types.
constexpr NamedNumber kPxm90Names[] = {{0, u"ChannelCJC1"},      {16, u"ChannelCJC2"},     {32, u"ChannelCJC3"},
                                       {48, u"ChannelCJC4"},     {8, u"Shorted Channel"},  {24, u"Shorted Channel"},
                                       {40, u"Shorted Channel"}, {56, u"Shorted Channel"}};

bool IsTemperatureRange(RangeType type) noexcept { return IsThermocoupleRange(type) && type != rtPxm9RTD; }

// The types read at the higher gain (their spans are the smallest).
constexpr std::array kHigherGainTypes = {rtTypeT, rtTypeN28, rtTypeS, rtTypeR, rtTypeB};

// A Pxm81 to Pxm90 channel's code: 4 more on a ten-volt device, 4 more for
// the types of the smaller spans.
LONG GainCodeByFullScale(RangeType type, bool tenVolt) noexcept {
  const bool higher = std::find(kHigherGainTypes.begin(), kHigherGainTypes.end(), type) != kHigherGainTypes.end();
  // Type K gives 0, or 4 on a ten-volt device; type T gives 4 or 8. A code of 4 alone therefore
  // does not tell which of the two conditions held.
  return (tenVolt ? 4 : 0) + (higher ? 4 : 0);
}

}  // namespace

// identity, card, word, sensors, names, voltage range, units, long samples, gain by full scale
constexpr ThermocoupleChannelKind kPxm19Channel{&CLSID_Pxm19Channel, aitPxm19, 19, kCjc0, kOneCjc,
                                                false, UnitsOnRange::Fixed, false, false};
// constexpr alone would give these rows internal linkage; the extern declarations in the header
// make them external, so the aliases there name the same template arguments in every source file.
constexpr ThermocoupleChannelKind kPxm52Channel{&CLSID_Pxm52Channel, aitPxm52, 52, kCjc0, kOneCjc,
                                                false, UnitsOnRange::Fixed, false, false};
constexpr ThermocoupleChannelKind kPxm81Channel{&CLSID_Pxm81Channel, aitPxm81, 81, kCjc0, kOneCjc,
                                                true, UnitsOnRange::FollowRange, false, true};
constexpr ThermocoupleChannelKind kPxm82Channel{&CLSID_Pxm82Channel, aitPxm82, 82, kCjc0And8, kTwoCjc,
                                                true, UnitsOnRange::FollowRange, false, true};
constexpr ThermocoupleChannelKind kPxm83Channel{&CLSID_Pxm83Channel, aitPxm83, 83, kCjc0And8, kTwoCjc,
                                                true, UnitsOnRange::FollowRange, false, true};
constexpr ThermocoupleChannelKind kPxm84Channel{&CLSID_Pxm84Channel, aitPxm84, 84, kCjc0And8, kTwoCjc,
                                                true, UnitsOnRange::FollowRange, false, true};
constexpr ThermocoupleChannelKind kPxm90Channel{&CLSID_Pxm90Channel, aitPxm90, 90, kPxm90Cjc, kPxm90Names,
                                                false, UnitsOnRange::Temperature, true, true};

// The channel number decides both name and ranges. On a Pxm82, 0 and 8 are in coldJunctionNumbers
// and get rtTypeCJC alone, while 1 gets the nine types and a voltage range. A failure returns at
// once without undoing earlier steps.
template <class Identity, const ThermocoupleChannelKind& kind>
HRESULT ThermocoupleChannel<Identity, kind>::Init() {
  RETURN_IF_FAILED(this->InitCardChannel(kind.word));
  LONG number = 0;
  RETURN_IF_FAILED(this->Core().GetChannelNumber(&number));
  for (const NamedNumber& named : kind.names)
    if (named.number == number) RETURN_IF_FAILED(this->SetName(named.name));
  this->Core().SetEngrUnitsUnchecked(utDegreesC);
  RETURN_IF_FAILED(this->ReplaceUnits(kTemperatures));
  const bool sensor = std::find(kind.coldJunctionNumbers.begin(), kind.coldJunctionNumbers.end(), number) !=
                      kind.coldJunctionNumbers.end();
  if (sensor) return this->ReplaceRanges(std::array{rtTypeCJC}, 1);
  std::vector<RangeType> types(kTypes.begin(), kTypes.end());
  if (kind.voltageRange) types.push_back(this->DeviceScale() == FullScale::TenVolt ? rtBipolar0_1 : rtBipolar0_05);
  return this->ReplaceRanges(types, 1);
}

// The units follow the kind of range only when it changes (or on the first
// selection), so a channel's own choice among the temperatures stays.
template <class Identity, const ThermocoupleChannelKind& kind>
HRESULT ThermocoupleChannel<Identity, kind>::put_SelectedRange(IRange* range) {
  // Read before the selection is replaced; afterwards the old kind of range could no longer be
  // compared.
  const RangeType before = this->Input().SelectedType();
  RETURN_IF_FAILED(this->Input().SetSelectedRange(range));
  if (kind.units == UnitsOnRange::Fixed) return S_OK;
  const RangeType after = this->Input().SelectedType();
  // From type J to type K both tests agree and a choice of degrees F survives; from type J to
  // rtBipolar0_1 they differ and the units are replaced.
  if (before != rtUnknown && IsThermocoupleRange(before) == IsThermocoupleRange(after)) return S_OK;
  return UseUnits(kind.units == UnitsOnRange::Temperature || IsThermocoupleRange(after));
}

// Installs the list, then its default unit, so an earlier choice is lost: degrees F, then a
// voltage range, then type J ends in degrees C on a FollowRange row.
template <class Identity, const ThermocoupleChannelKind& kind>
HRESULT ThermocoupleChannel<Identity, kind>::UseUnits(bool temperature) {
  if (temperature) {
    RETURN_IF_FAILED(this->ReplaceUnits(kTemperatures));
  } else {
    RETURN_IF_FAILED(this->ReplaceUnits(kVoltages));
  }
  this->Core().SetEngrUnitsUnchecked(temperature ? utDegreesC : utVolts);
  return S_OK;
}

template <class Identity, const ThermocoupleChannelKind& kind>
HRESULT ThermocoupleChannel<Identity, kind>::FetchScanFlags(LONG* flags) {
  if (!flags) return VYX_E_NULL_POINTER;
  LONG base = 2;
  if (this->Series2000()) {
    ChannelSamplingInterval interval = csi10us;
    this->Core().GetSamplingInterval(&interval);
    if (kind.alwaysLongSamples) base = 0x2000002;
    else if (interval != csi5us) base = 0x800002;
  }
  // Without a range the base goes out alone; a thermocouple type adds its own bits to it. For an
  // offered voltage range DefaultScanFlags replaces the base altogether, so the choice made above
  // has no effect there.
  const RangeType type = this->Input().SelectedType();
  if (type == rtUnknown) {
    *flags = base;
  } else if (IsTemperatureRange(type)) {
    *flags = base | ThermocoupleScanFlags(type);
  } else {
    // A voltage range scans as the channel base's.
    *flags = kind.voltageRange ? this->Input().DefaultScanFlags() : base;
  }
  return S_OK;
}

// Ranges that are not temperatures answer 0. With gainByFullScale, type S on a ten-volt device
// gives 8; the Pxm19 and Pxm52 rows go by type, device and card instead.
template <class Identity, const ThermocoupleChannelKind& kind>
HRESULT ThermocoupleChannel<Identity, kind>::FetchGainCode(LONG* code) {
  if (!code) return VYX_E_NULL_POINTER;
  const RangeType type = this->Input().SelectedType();
  const DeviceType device = this->Core().FetchDeviceType();
  if (!IsTemperatureRange(type)) {
    *code = 0;
  } else if (kind.gainByFullScale) {
    *code = GainCodeByFullScale(type, IsTenVoltDevice(device));
  } else {
    *code = ThermocoupleGainCode(type, device, kind.card);
  }
  return S_OK;
}

template <class Identity, const ThermocoupleChannelKind& kind>
HRESULT ThermocoupleChannel<Identity, kind>::FetchGain(FLOAT* gain) {
  return Deliver(gain, IsTemperatureRange(this->Input().SelectedType()) ? 1.0f : kVoltageGain);
}

// The member bodies are in this source file, and the header's extern template lines keep other
// files from instantiating them. A new card needs its row, both extern lines, an alias and a line
// here, or its users fail to link.
template class ThermocoupleChannel<IPxm19Channel, kPxm19Channel>;
template class ThermocoupleChannel<IPxm52Channel, kPxm52Channel>;
template class ThermocoupleChannel<IPxm81Channel, kPxm81Channel>;
template class ThermocoupleChannel<IPxm82Channel, kPxm82Channel>;
template class ThermocoupleChannel<IPxm83Channel, kPxm83Channel>;
template class ThermocoupleChannel<IPxm84Channel, kPxm84Channel>;
template class ThermocoupleChannel<IPxm90Channel, kPxm90Channel>;

}  // namespace quendo
