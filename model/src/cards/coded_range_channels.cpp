// Channels whose gain code follows the selected range: the programmable-gain
// cards (Pxm12, Pxm53 by powers of two; Pxm13, Pxm54 by decades), the
// attenuating cards Pxm50 and Pxm51, and the Pxm70.
#include <array>
#include <vector>

#include "cards/card_channels.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

// Power-of-two gains: the /2000 series adds codes 19 and 23.
constexpr CodedRange kPowerOfTwo[] = {
    {rtBipolar5, 4, 0, false},          {rtBipolar2_5, 5, 1, false},        {rtBipolar1_25, 6, 2, false},
    {rtBipolar0_625, 7, 3, false},      {rtBipolar0_3125, 11, 7, false},    {rtBipolar0_15625, 15, 11, false},
    {rtBipolar0_078125, 19, 15, false}, {rtBipolar0_0390625, 23, 19, true}, {rtBipolar0_01953125, 27, 23, true},
    {rtUnipolar10, 4, 0, false},        {rtUnipolar5, 5, 1, false},         {rtUnipolar2_5, 6, 2, false},
    {rtUnipolar1_25, 7, 3, false},      {rtUnipolar0_625, 11, 7, false},    {rtUnipolar0_3125, 15, 11, false},
    {rtUnipolar0_15625, 19, 15, false}, {rtUnipolar0_078125, 23, 19, true}, {rtUnipolar0_0390625, 27, 23, true},
};
// The factor is 2 to the power of (code / 4 + code % 4). For rtBipolar2_5, code 1 gives 2 on a
// five-volt device and code 5 gives 4 on a ten-volt one: 5 / 2 and 10 / 4 are both 2.5.
constexpr FLOAT kPowerOfTwoFactors[] = {1,  2,  4,  8,  2,  4,   8,   16,  4,  8,   16,  32,  8,   16,
                                        32, 64, 16, 32, 64, 128, 32, 64, 128, 256, 64, 128, 256, 512};

// Decade gains: 1, 10, 100 or 1000 times a power of two; codes from 16 on
// are the /2000 series'.
constexpr CodedRange Decade(RangeType type, LONG code) { return {type, code + 4, code, code >= 16}; }
// Code % 4 picks the decade and code / 4 the power of two. rtBipolar0_25 has code 5, so 10 * 2 =
// 20 and 5 / 20 = 0.25; on a ten-volt device code 9 gives 40 and 10 / 40 is the same range.
// Bipolar and unipolar ranges share codes, so the code alone does not tell the polarity.
constexpr CodedRange kDecade[] = {
    Decade(rtBipolar5, 0),           Decade(rtBipolar2_5, 4),          Decade(rtBipolar1_25, 8),
    Decade(rtBipolar0_625, 12),      Decade(rtBipolar0_5, 1),          Decade(rtBipolar0_3125, 16),
    Decade(rtBipolar0_25, 5),        Decade(rtBipolar0_15625, 20),     Decade(rtBipolar0_125, 9),
    Decade(rtBipolar0_0625, 13),     Decade(rtBipolar0_05, 2),         Decade(rtBipolar0_03125, 17),
    Decade(rtBipolar0_025, 6),       Decade(rtBipolar0_015625, 21),    Decade(rtBipolar0_0125, 10),
    Decade(rtBipolar0_00625, 14),    Decade(rtBipolar0_005, 3),        Decade(rtBipolar0_003125, 18),
    Decade(rtBipolar0_0025, 7),      Decade(rtBipolar0_0015625, 22),   Decade(rtBipolar0_00125, 11),
    Decade(rtBipolar0_000625, 15),   Decade(rtBipolar0_0003125, 19),   Decade(rtBipolar0_00015625, 23),
    Decade(rtUnipolar10, 0),         Decade(rtUnipolar5, 4),           Decade(rtUnipolar2_5, 8),
    Decade(rtUnipolar1_25, 12),      Decade(rtUnipolar1, 1),           Decade(rtUnipolar0_625, 16),
    Decade(rtUnipolar0_5, 5),        Decade(rtUnipolar0_3125, 20),     Decade(rtUnipolar0_25, 9),
    Decade(rtUnipolar0_125, 13),     Decade(rtUnipolar0_1, 2),         Decade(rtUnipolar0_0625, 17),
    Decade(rtUnipolar0_05, 6),       Decade(rtUnipolar0_03125, 21),    Decade(rtUnipolar0_025, 10),
    Decade(rtUnipolar0_0125, 14),    Decade(rtUnipolar0_01, 3),        Decade(rtUnipolar0_00625, 18),
    Decade(rtUnipolar0_005, 7),      Decade(rtUnipolar0_003125, 22),   Decade(rtUnipolar0_0025, 11),
    Decade(rtUnipolar0_00125, 15),   Decade(rtUnipolar0_000625, 19),   Decade(rtUnipolar0_0003125, 23),
};
// Covers 28 codes because the highest five-volt code, 23, becomes 27 on a ten-volt device.
constexpr std::array<FLOAT, 28> DecadeFactors() {
  std::array<FLOAT, 28> factors{};
  constexpr FLOAT kDecades[] = {1, 10, 100, 1000};
  for (std::size_t code = 0; code < factors.size(); ++code)
    factors[code] = kDecades[code % 4] * static_cast<FLOAT>(1u << (code / 4));
  return factors;
}
// Kept as a named constant since the range tables hold only a span over it; a span over the
// function's temporary result would dangle.
constexpr std::array<FLOAT, 28> kDecadeFactors = DecadeFactors();

constexpr CodedRange kPxm50[] = {
    {rtBipolar10, 5, 1, false}, {rtBipolar100, 6, 2, false}, {rtBipolar300, 7, 3, false}, {rtShort, 4, 0, false}};
// Codes 4 to 7 repeat the factors of 0 to 3. For rtBipolar300, 0.033333 brings 300 V down to 10 V;
// on a five-volt device the table's factor of 0.5 halves that to 5 V.
constexpr FLOAT kPxm50Factors[] = {1, 1, 0.1f, 0.033333f, 1, 1, 0.1f, 0.033333f};
// The codes run opposite to those of kPxm50: the widest range has the highest code and the factors
// fall from 100 to 1. rtBipolar0_1 has code 5 on a ten-volt device, and 0.1 * 100 = 10.
constexpr CodedRange kPxm51[] = {
    {rtBipolar10, 7, 3, false}, {rtBipolar1, 6, 2, false}, {rtBipolar0_1, 5, 1, false}, {rtShort, 4, 0, false}};
constexpr FLOAT kPxm51Factors[] = {1, 100, 10, 1, 1, 100, 10, 1};
constexpr CodedRange kPxm70[] = {{rtUnipolar5, 8, 4, false}};
// Nine entries, because the ten-volt code is 8. It gives the factor 4, and the five-volt code 4
// gives 2.
constexpr FLOAT kPxm70Factors[] = {1, 1, 1, 1, 2, 2, 2, 2, 4};

// The row's place is the slot number, so this one belongs to the accessor declared with field 0 in
// LowPassChannel.
constexpr ChannelField kLowPass[] = {{pkLPFJumperEnabled, FieldPut::Flag, FieldSaved::Short, 1}};
constexpr ChannelField kInputMode[] = {
    {pkInputModeSwitch, FieldPut::Plain, FieldSaved::Long, simDifferential}};

}  // namespace

// The five-volt factor is 1 because the codes already carry the difference: rtBipolar5 has code 0
// with factor 1 on a five-volt device and code 4 with factor 2 on a ten-volt one.
const CodedRanges kPxm12Ranges{kPowerOfTwo, kPowerOfTwoFactors, 1.0f, FlagRule::Range, 12, &CLSID_Pxm12Channel, true};
const CodedRanges kPxm53Ranges{kPowerOfTwo, kPowerOfTwoFactors, 1.0f, FlagRule::Range, 53, &CLSID_Pxm53Channel, true};
const CodedRanges kPxm13Ranges{kDecade, kDecadeFactors, 1.0f, FlagRule::Range, 13, &CLSID_Pxm13Channel, true};
const CodedRanges kPxm54Ranges{kDecade, kDecadeFactors, 1.0f, FlagRule::Range, 54, &CLSID_Pxm54Channel, true};
const CodedRanges kPxm50Ranges{kPxm50, kPxm50Factors, 0.5f, FlagRule::Bipolar, 50, &CLSID_Pxm50Channel, false};
const CodedRanges kPxm51Ranges{kPxm51, kPxm51Factors, 0.5f, FlagRule::Bipolar, 51, &CLSID_Pxm51Channel, false};
const CodedRanges kPxm70Ranges{kPxm70, kPxm70Factors, 1.0f, FlagRule::Range, 70, &CLSID_Pxm70Channel, false};


// Offers the table's ranges in their order, leaving out those marked for the /2000 series on other
// devices. If the common initialisation fails, the ranges are not touched.
template <class Identity, const CodedRanges& table>
HRESULT CodedRangeChannel<Identity, table>::Init() {
  RETURN_IF_FAILED(this->InitCardChannel(table.word));
  const bool series2000 = this->Series2000();
  std::vector<RangeType> types;
  for (const CodedRange& range : table.ranges)
    if (series2000 || !range.series2000Only) types.push_back(range.type);
  return this->ReplaceRanges(types, 1);
}

// Looks the selected range up afresh on each call, so no stored code can go stale. A selected type
// that is not in the table leaves the code at 0 and still succeeds.
template <class Identity, const CodedRanges& table>
HRESULT CodedRangeChannel<Identity, table>::FetchGainCode(LONG* code) {
  if (!code) return VYX_E_NULL_POINTER;
  *code = 0;
  const FullScale scale = this->DeviceScale();
  if (scale == FullScale::Other && !table.codeOnAnyDevice) return S_OK;
  const RangeType selected = this->Input().SelectedType();
  for (const CodedRange& range : table.ranges)
    if (range.type == selected) *code = scale == FullScale::TenVolt ? range.tenVoltCode : range.fiveVoltCode;
  return S_OK;
}

// Goes through FetchGainCode, so code and factor follow the same selection. For Pxm50's
// rtBipolar100 on a five-volt device the code is 2, its factor 0.1, and the result 0.1 * 0.5 =
// 0.05.
template <class Identity, const CodedRanges& table>
HRESULT CodedRangeChannel<Identity, table>::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  LONG code = 0;
  RETURN_IF_FAILED(FetchGainCode(&code));
  if (!GainFromTable(table.factors, code, gain)) return VYX_E_INVALID_VALUE;
  // A device of neither class is not scaled and keeps the factor as listed for its code.
  if (this->DeviceScale() == FullScale::FiveVolt) *gain *= table.fiveVoltFactor;
  return S_OK;
}

// The span refers to a constant array of static storage, so it stays valid after the call and is
// shared by all channels of the class.
template <class Identity, const CodedRanges& table>
std::span<const ChannelField> LowPassChannel<Identity, table>::Fields() const {
  return kLowPass;
}

template <const CodedRanges& table>
std::span<const ChannelField> Pxm53ChannelOf<table>::Fields() const {
  return kInputMode;
}

// These lines have to stay below the member definitions, since an explicit instantiation creates
// only the members defined by that point. They pair with the extern template lines of the header.
template class CodedRangeChannel<IPxm12Channel, kPxm12Ranges>;
template class CodedRangeChannel<IPxm13Channel, kPxm13Ranges>;
template class CodedRangeChannel<IPxm54Channel, kPxm54Ranges>;
template class CodedRangeChannel<IPxm70Channel, kPxm70Ranges>;
template class CodedRangeChannel<IPxm50Channel, kPxm50Ranges>;
template class CodedRangeChannel<IPxm51Channel, kPxm51Ranges>;
template class CodedRangeChannel<IPxm53Channel, kPxm53Ranges>;
template class LowPassChannel<IPxm50Channel, kPxm50Ranges>;
template class LowPassChannel<IPxm51Channel, kPxm51Ranges>;
template class Pxm53ChannelOf<kPxm53Ranges>;

}  // namespace quendo
