// Card channels with one purpose each: the Pxm8 attenuator, the Pxm9 RTD
// input, the Pxm15 resistor-configured input and the Pxm16/Pxm43 bridges.
#include <array>

#include "base/deliver.h"
#include "cards/card_channels.h"
#include "persist/persist_keys.h"

namespace quendo {

// ---- Pxm8 ----

namespace {
constexpr ChannelField kPxm8Fields[] = {{pkAttentuationJumper, FieldPut::Custom, FieldSaved::Long, das10V}};
// The factor brings the range to 10 V: 50 * 0.2 and 100 * 0.1 both give 10.
struct Attenuation {
  RangeType range;
  FLOAT factor;
};
// Indexed directly by the jumper's value, so the entries have to follow the order from das10V to
// das100V.
constexpr std::array<Attenuation, 3> kAttenuations = {{{rtBipolar10, 1.0f}, {rtBipolar50, 0.2f}, {rtBipolar100, 0.1f}}};
}  // namespace

std::span<const ChannelField> Pxm8Channel::Fields() const { return kPxm8Fields; }

HRESULT Pxm8Channel::Init() {
  RETURN_IF_FAILED(InitCardChannel(8));
  // Matches the jumper's default of das10V, so the range and the stored setting agree from the
  // start.
  return ReplaceRanges(std::array{rtBipolar10}, 1);
}

// The new range is added and selected before the old one goes, so a failure
// leaves the channel with its old range and setting.
HRESULT Pxm8Channel::PutCustom(std::size_t field, LONG value) {
  if (value == Field(field)) return S_OK;
  // Has to come before the table lookup below, which uses the value as its index unchecked.
  if (value < das10V || value > das100V) {
    return ReportModelError(VYX_E_INVALID_VALUE, CLSID_Pxm8Channel, IPxm8Channel::iid,
                            "Invalid value of AttenuationJumper property.");
  }
  Ranges* ranges = Input().RangeList();
  if (!ranges) return VYX_E_NULL_POINTER;
  // Remembered so that the failure path can tell the two cases apart: if the range was added but
  // could not be selected, the count has grown and the last entry is taken off again; if adding
  // failed, nothing is removed.
  const LONG before = ranges->Count();
  CComPtr<IRange> range;
  HRESULT hr = ranges->AddRangeOfType(kAttenuations[static_cast<std::size_t>(value)].range, &range);
  if (SUCCEEDED(hr)) hr = put_SelectedRange(range);
  if (FAILED(hr)) {
    if (ranges->Count() > before) ranges->RemoveAt(ranges->Count());
    return hr;
  }
  while (ranges->Count() > 1) RETURN_IF_FAILED(ranges->RemoveAt(1));
  // Stored last, since FetchGain and the hardware conversion take their factor from it and must
  // not see the new one before the new range stands alone.
  StoreField(field, value);
  return S_OK;
}

HRESULT Pxm8Channel::FetchGainCode(LONG* code) {
  return Deliver(code, DeviceScale() == FullScale::TenVolt ? 4 : 0);
}

HRESULT Pxm8Channel::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  const LONG setting = Field(0);
  *gain = setting >= das10V && setting <= das100V ? kAttenuations[static_cast<std::size_t>(setting)].factor : 1.0f;
  // A five-volt device halves the gain: with the 50 V jumper it is 0.2 * 0.5 = 0.1, so 50 V comes
  // to 5 V.
  if (DeviceScale() == FullScale::FiveVolt) *gain *= 0.5f;
  return S_OK;
}

HRESULT Pxm8Channel::ConvertFromHardwareSettings(FLOAT value, LONG, FLOAT* result) {
  if (!result) return VYX_E_NULL_POINTER;
  const LONG setting = Field(0);
  // The half is applied whatever the device's full scale, unlike in FetchGain: 50 V with the 50 V
  // jumper gives 50 * 0.2 * 0.5 = 5.
  const FLOAT a = setting >= das10V && setting <= das100V ? kAttenuations[static_cast<std::size_t>(setting)].factor : 1.0f;
  *result = value * a * 0.5f;
  return S_OK;
}

// ---- Pxm9 ----

HRESULT Pxm9Channel::Init() {
  RETURN_IF_FAILED(InitCardChannel(9));
  Core().SetEngrUnitsUnchecked(utDegreesC);
  // Degrees C, set just above, is in the new list too, so the channel's unit stays one that it
  // offers.
  RETURN_IF_FAILED(ReplaceUnits(std::array{utDegreesC, utDegreesF, utDegreesK, utDegreesR}));
  RETURN_IF_FAILED(ReplaceRanges(std::array{rtPxm9RTD}, 1));
  // No condition watches an RTD channel.
  RETURN_IF_FAILED(Core().StartConditions()->RemoveAll());
  return Core().StopConditions()->RemoveAll();
}

HRESULT Pxm9Channel::FetchGainCode(LONG* code) {
  // Fixed at 4, without asking for the device's full scale as the Pxm8 does.
  return Deliver(code, 4);
}

HRESULT Pxm9Channel::FetchGain(FLOAT* gain) {
  return Deliver(gain, 1.0f);
}

// ---- Pxm15 ----

namespace {
constexpr ChannelField kPxm15Fields[] = {
    {pkResistorAOhms, FieldPut::Custom, FieldSaved::Long, 10},
    {pkResistorBOhms, FieldPut::Custom, FieldSaved::Long, 0},
    {pkResistorALoadType, FieldPut::Custom, FieldSaved::Long, raltResistor},
    {pkResistorBLoadType, FieldPut::Custom, FieldSaved::Long, rbltOpen},
    {pkGainSetting, FieldPut::Plain, FieldSaved::Long, 0},  // written only
};
// Indexes into kPxm15Fields; the gain setting, index 4, is left out and so is not read back.
constexpr std::array<std::size_t, 4> kPxm15ReadOrder = {0, 1, 2, 3};
// These names are the positions in kPxm15Fields and have to follow its order.
enum : std::size_t { kAOhms, kBOhms, kALoad, kBLoad };
constexpr std::array<RangeType, 4> kPxm15Ranges = {rtPxm15BiX1, rtPxm15BiX2, rtPxm15UniX1, rtPxm15UniX2};
// Indexed by the gain code: the first four go with kPxm15Ranges in order, the last four are the
// same ranges on a ten-volt device at twice the factor.
constexpr std::array<FLOAT, 8> kPxm15Factors = {1, 2, 1, 2, 2, 4, 2, 4};
constexpr FLOAT kShuntOhms = 249.0f;
}  // namespace

std::span<const ChannelField> Pxm15Channel::Fields() const { return kPxm15Fields; }
std::span<const std::size_t> Pxm15Channel::ReadOrder() const { return kPxm15ReadOrder; }

HRESULT Pxm15Channel::Init() {
  RETURN_IF_FAILED(InitCardChannel(15));
  // The ranges have to exist before the update, which only rewrites the limits and units of those
  // already in the list.
  RETURN_IF_FAILED(ReplaceRanges(kPxm15Ranges, 1));
  return UpdateRangesAndUnits();
}

// A fitted B resistor of 0 ohms behind resistor A would make the gain 0
// (every conversion a division by zero), so that combination is refused.
HRESULT Pxm15Channel::PutCustom(std::size_t field, LONG value) {
  // The check looks at the four settings as they would be after this change: the new value for the
  // field being put, the stored ones for the rest.
  const LONG bLoad = field == kBLoad ? value : Field(kBLoad);
  const LONG bOhms = field == kBOhms ? value : Field(kBOhms);
  const LONG aLoad = field == kALoad ? value : Field(kALoad);
  const LONG aOhms = field == kAOhms ? value : Field(kAOhms);
  // With resistor A also at 0 ohms, or shorted, a B of 0 is let through, because ResistorRatio
  // then falls back to 1 instead of giving 0.
  if (bLoad == rbltResistor && aLoad != raltShort && bOhms == 0 && aOhms != 0) {
    return ReportModelError(VYX_E_OUT_OF_RANGE, CLSID_Pxm15Channel, IPxm15Channel::iid,
                            "ResistorBOhms cannot be 0 while resistor B is fitted: the channel's gain would be 0.");
  }
  // Stored before the update, which reads the fields to work out limits and units.
  StoreField(field, value);
  return UpdateRangesAndUnits();
}

// The units follow resistor A: a channel saved in amperes reads its units
// against what a shorted resistor A offers, so that setting comes first.
HRESULT Pxm15Channel::BeforeInputRead(const SavedElement& saved) {
  LONG load = raltResistor;
  RETURN_IF_FAILED(saved.Read(pkResistorALoadType, SavedDomain::Any(), &load));
  // Stored directly instead of through PutCustom, whose check would judge this setting together
  // with resistor values that have not been read yet.
  StoreField(kALoad, load);
  return UpdateRangesAndUnits();
}

// The share of the input that reaches the amplifier. With B not fitted it is 1. With A in place it
// is a divider: A = 10 and B = 30 give 30 / 40 = 0.75. With A shorted it is B over 249, so 498
// ohms give 2. Where a divisor or B itself would be 0 in these cases, the tests return 1 instead,
// except for a B of 0 behind a nonzero A.
FLOAT Pxm15Channel::ResistorRatio() const {
  const LONG a = Field(kAOhms);
  const LONG b = Field(kBOhms);
  if (Field(kBLoad) != rbltResistor) return 1.0f;
  if (Field(kALoad) != raltShort) return a + b != 0 ? static_cast<FLOAT>(b) / static_cast<FLOAT>(a + b) : 1.0f;
  return b != 0 ? static_cast<FLOAT>(b) / kShuntOhms : 1.0f;
}

HRESULT Pxm15Channel::FetchGainCode(LONG* code) {
  if (!code) return VYX_E_NULL_POINTER;
  const RangeType selected = Input().SelectedType();
  *code = 0;
  // The position in kPxm15Ranges is the code, and a ten-volt device adds 4: rtPxm15UniX1 gives 2 +
  // 4 = 6. An unlisted selection counts as the first range.
  for (std::size_t i = 0; i < kPxm15Ranges.size(); ++i)
    if (kPxm15Ranges[i] == selected) *code = static_cast<LONG>(i);
  if (DeviceScale() == FullScale::TenVolt) *code += 4;
  return S_OK;
}

HRESULT Pxm15Channel::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  // The code lies between 0 and 7, so it always fits the factor table. Code 6 with a ratio of 0.75
  // gives 2 * 0.75 = 1.5.
  LONG code = 0;
  RETURN_IF_FAILED(FetchGainCode(&code));
  *gain = kPxm15Factors[static_cast<std::size_t>(code)] * ResistorRatio();
  return S_OK;
}

// The limits follow the gain of the x1 ranges, whatever is selected, so they
// do not move with the selection; the unit follows resistor A.
HRESULT Pxm15Channel::UpdateRangesAndUnits() {
  const bool ten = DeviceScale() == FullScale::TenVolt;
  // The x1 bipolar limit. A ratio of 0.5 gives 10 / (2 * 0.5) = 10 on a ten-volt device and 5 / (1
  // * 0.5) = 10 on a five-volt one, so the limits do not depend on which of the two is fitted.
  const FLOAT f = (ten ? 10.0f : 5.0f) / (kPxm15Factors[ten ? 4 : 0] * ResistorRatio());
  const bool voltage = Field(kALoad) != raltShort;
  const UnitType unit = voltage ? utVolts : utAmps;
  Ranges* ranges = Input().RangeList();
  if (!ranges) return VYX_E_NULL_POINTER;
  for (LONG i = 1; i <= ranges->Count(); ++i) {
    const CComPtr<IRange> item = ranges->ItemAs<IRange>(i);
    if (!item) return VYX_E_INDEX_OUT_OF_RANGE;
    auto* range = static_cast<Range*>(item.Get());
    const RangeType type = range->Type();
    // The defaults are those of the x1 bipolar range. For f = 5 the four ranges become -5 to 5,
    // -2.5 to 2.5, 0 to 10 and 0 to 5.
    FLOAT low = -f;
    FLOAT high = f;
    if (type == rtPxm15BiX2) low = -f / 2, high = f / 2;
    if (type == rtPxm15UniX1) low = 0, high = 2 * f;
    if (type == rtPxm15UniX2) low = 0, high = f;
    // Assign replaces the name as well, so the present one is read and passed back.
    CComBSTR name;
    RETURN_IF_FAILED(range->get_Name(&name));
    RETURN_IF_FAILED(range->Assign(low, high, unit, type, name.View()));
  }
  const UnitType second = voltage ? utMillivolts : utMilliamps;
  RETURN_IF_FAILED(ReplaceUnits(std::array{unit, second}));
  const UnitType engineering = Core().EngrUnits();
  // A chosen unit survives when it is raw data or one of the two now offered. Volts on a channel
  // whose resistor A has just been shorted are no longer offered and become amperes.
  if (engineering != utRawData && engineering != unit && engineering != second) Core().SetEngrUnitsUnchecked(unit);
  return S_OK;
}

// ---- Pxm16, Pxm43 ----

namespace {
// FetchGainCode reads the calibration mode as field 2, so it has to stay third.
constexpr ChannelField kBridgeFields[] = {
    {pkDCCouplingJumperEnabled, FieldPut::Flag, FieldSaved::Short, 1},
    {pkLPFJumperEnabled, FieldPut::Flag, FieldSaved::Short, 1},
    {pkCalibrationMode, FieldPut::Plain, FieldSaved::Long, cmReadBridge},
};
}  // namespace

template <class Identity>
const CLSID& BridgeChannel<Identity>::ClassId() const noexcept {
  return std::is_same_v<Identity, IPxm16Channel> ? CLSID_Pxm16Channel : CLSID_Pxm43Channel;
}

template <class Identity>
std::span<const ChannelField> BridgeChannel<Identity>::Fields() const {
  return kBridgeFields;
}

template <class Identity>
HRESULT BridgeChannel<Identity>::Init() {
  // Both bridge cards share this code and differ only in card number and class id, each chosen by
  // the identity type.
  RETURN_IF_FAILED(this->InitCardChannel(std::is_same_v<Identity, IPxm16Channel> ? 16 : 43));
  return this->ReplaceRanges(std::array{rtStrainGaugeUni, rtStrainGaugeBi}, 1);
}

// The calibration mode reaches the hardware as the gain code.
template <class Identity>
HRESULT BridgeChannel<Identity>::FetchGainCode(LONG* code) {
  if (!code) return VYX_E_NULL_POINTER;
  const LONG mode = this->Field(2);
  const FullScale scale = this->DeviceScale();
  *code = 0;
  // A mode outside the known span, or a device of neither full scale, leaves the code at 0.
  // Otherwise the mode itself is the code, with 4 added on a ten-volt device.
  if (mode >= cmReadBridge && mode <= cmSetInputGain && scale != FullScale::Other)
    *code = mode + (scale == FullScale::TenVolt ? 4 : 0);
  return S_OK;
}

template <class Identity>
HRESULT BridgeChannel<Identity>::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  // The gain is read off the code: 4 or more stands for a ten-volt device and gives 2. This holds
  // as long as the calibration modes themselves stay below 4.
  LONG code = 0;
  RETURN_IF_FAILED(FetchGainCode(&code));
  *gain = code >= 4 ? 2.0f : 1.0f;
  return S_OK;
}

// The only two identities this template is built for; a third would also need its own branch in
// ClassId and Init, which treat anything but the Pxm16 as a Pxm43.
template class BridgeChannel<IPxm16Channel>;
template class BridgeChannel<IPxm43Channel>;

}  // namespace quendo
