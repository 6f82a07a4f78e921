/*
 * Sets up the ranges and units of the two input blocks and turns a channel's selected range into
 * its gain code, gain and scan flags. One table of voltage ranges serves both blocks: it fixes the
 * order in which the ranges are offered and gives the code that indexes the gain factors. The
 * differential channel offers thermocouple types ahead of those voltages and swaps its unit list
 * when the selection crosses between the two kinds. Codes, gains and flags are worked out from the
 * selected type on each call, so no copy of them has to be kept in step.
 */
#include "cards/kelthorn_channels.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/deliver.h"
#include "errors/kind_predicates.h"
#include "errors/thermocouple.h"

namespace quendo {
namespace {

constexpr LONG kSingleEndedSensor = 16;
constexpr LONG kDifferentialSensor = 8;
constexpr LONG kChannelWord = 66;

constexpr std::array kTypes = {rtTypeJ, rtTypeK, rtTypeT, rtTypeE, rtTypeN28, rtTypeN14, rtTypeS, rtTypeR, rtTypeB};
constexpr std::array kTemperatures = {utDegreesC, utDegreesF, utDegreesK, utDegreesR};
constexpr std::array kVoltages = {utVolts, utMillivolts};

// The voltage ranges in offering order, with the amplifier's gain code.
struct VoltageRange {
  RangeType type;
  // Index into kGainFactors. Ranges of equal width share a code: rtBipolar5 and rtUnipolar10 both
  // span 10 V and have code 0.
  LONG code;
};
constexpr VoltageRange kVoltageRanges[] = {
    {rtBipolar5, 0},      {rtBipolar2_5, 1},    {rtBipolar1, 2},      {rtBipolar0_5, 3},
    {rtBipolar0_25, 5},   {rtBipolar0_1, 6},    {rtBipolar0_05, 7},   {rtBipolar0_025, 11},
    {rtUnipolar10, 0},    {rtUnipolar5, 1},     {rtUnipolar2, 2},     {rtUnipolar1, 3},
    {rtUnipolar0_5, 5},   {rtUnipolar0_2, 6},   {rtUnipolar0_1, 7},   {rtUnipolar0_05, 11},
};
// The gain factor by gain code; codes 4 and 8 to 10 are never used.
constexpr std::array<FLOAT, 12> kGainFactors = {1, 2, 5, 10, -1, 20, 50, 100, -1, -1, -1, 200};

// A type that is not in the table, rtUnknown among them, gets code 0, so the result is always a
// valid index into kGainFactors and leads to a factor of 1.
LONG VoltageCode(RangeType type) noexcept {
  const auto* found = std::ranges::find(kVoltageRanges, type, &VoltageRange::type);
  return found == std::end(kVoltageRanges) ? 0 : found->code;
}

std::vector<RangeType> VoltageTypes() {
  std::vector<RangeType> types;
  for (const VoltageRange& range : kVoltageRanges) types.push_back(range.type);
  return types;
}

bool IsTemperatureRange(RangeType type) noexcept { return IsThermocoupleRange(type); }

}  // namespace

HRESULT KthAnalogSEChannel::Init() {
  RETURN_IF_FAILED(InitCardChannel(kChannelWord));
  LONG number = 0;
  RETURN_IF_FAILED(Core().GetChannelNumber(&number));
  // The sensor differs from the other channels of this block only in its name; it gets the same
  // voltage ranges.
  if (number == kSingleEndedSensor) RETURN_IF_FAILED(SetName(u"ChannelCJC"));
  return ReplaceRanges(VoltageTypes(), 1);
}

HRESULT KthAnalogSEChannel::FetchGainCode(LONG* code) {
  return Deliver(code, VoltageCode(Input().SelectedType()));
}

HRESULT KthAnalogSEChannel::FetchGain(FLOAT* gain) {
  // The table lookup keeps the gain in step with FetchGainCode: rtUnipolar0_05 has code 11 and so
  // a gain of 200.
  return Deliver(gain, kGainFactors[static_cast<std::size_t>(VoltageCode(Input().SelectedType()))]);
}

HRESULT KthAnalogDEChannel::Init() {
  RETURN_IF_FAILED(InitCardChannel(kChannelWord));
  LONG number = 0;
  RETURN_IF_FAILED(Core().GetChannelNumber(&number));
  Core().SetEngrUnitsUnchecked(utDegreesC);
  RETURN_IF_FAILED(ReplaceUnits(kTemperatures));
  // The sensor offers its single range and returns before the thermocouple and voltage types are
  // gathered.
  if (number == kDifferentialSensor) {
    RETURN_IF_FAILED(SetName(u"ChannelCJC"));
    return ReplaceRanges(std::array{rtTypeCJC}, 1);
  }
  // The thermocouple types go first, so position 1 is rtTypeJ and agrees with the temperature
  // units set above.
  std::vector<RangeType> types(kTypes.begin(), kTypes.end());
  const std::vector<RangeType> voltages = VoltageTypes();
  types.insert(types.end(), voltages.begin(), voltages.end());
  return ReplaceRanges(types, 1);
}

// The units follow the kind of range only when it changes, so a channel's
// own choice among the temperatures stays.
HRESULT KthAnalogDEChannel::put_SelectedRange(IRange* range) {
  // Read ahead of the selection, which overwrites it; the comparison below needs both types.
  const RangeType before = Input().SelectedType();
  RETURN_IF_FAILED(Input().SetSelectedRange(range));
  const RangeType after = Input().SelectedType();
  // Going from rtTypeJ to rtTypeK keeps a chosen degrees F, while going from rtTypeJ to rtBipolar5
  // replaces the units. With nothing selected before, the units are set in any case.
  if (before != rtUnknown && IsTemperatureRange(before) == IsTemperatureRange(after)) return S_OK;
  return UseUnits(IsTemperatureRange(after));
}

HRESULT KthAnalogDEChannel::UseUnits(bool temperature) {
  if (temperature) {
    RETURN_IF_FAILED(ReplaceUnits(kTemperatures));
  } else {
    RETURN_IF_FAILED(ReplaceUnits(kVoltages));
  }
  // The unit is set after its list is in place, and both choices are the first entry of their
  // list.
  Core().SetEngrUnitsUnchecked(temperature ? utDegreesC : utVolts);
  return S_OK;
}

// Every entry of the block is differential (flag 8); a thermocouple type
// adds its own flags and the bipolar flag.
HRESULT KthAnalogDEChannel::FetchScanFlags(LONG* flags) {
  if (!flags) return VYX_E_NULL_POINTER;
  // An empty selection gets the bare 0xA, which is 8 plus 2. A voltage range keeps its default
  // flags and only gains the 8, so its polarity still comes from the range.
  const RangeType type = Input().SelectedType();
  if (type == rtUnknown) {
    *flags = 0xA;
  } else if (IsTemperatureRange(type)) {
    *flags = ThermocoupleScanFlags(type) | 0xA;
  } else {
    *flags = Input().DefaultScanFlags() | 8;
  }
  return S_OK;
}

HRESULT KthAnalogDEChannel::FetchGainCode(LONG* code) {
  if (!code) return VYX_E_NULL_POINTER;
  // The thermocouple code depends on the device type as well, so it is looked up anew on each
  // call; voltage ranges need only their own table.
  const RangeType type = Input().SelectedType();
  *code = IsTemperatureRange(type) ? ThermocoupleGainCode(type, Core().FetchDeviceType(), aitKthAnalogDE)
                                   : VoltageCode(type);
  return S_OK;
}

HRESULT KthAnalogDEChannel::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  // A thermocouple channel reports a gain of 1 whatever its gain code is; only voltage ranges go
  // through the factor table.
  const RangeType type = Input().SelectedType();
  *gain = IsTemperatureRange(type) ? 1.0f : kGainFactors[static_cast<std::size_t>(VoltageCode(type))];
  return S_OK;
}

}  // namespace quendo
