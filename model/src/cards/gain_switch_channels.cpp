// The gain-switch channels (Pxm17, Pxm18, Pxm45): eight ranges from the
// GainSetting, whose change keeps the selected position.
#include <array>

#include "cards/card_channels.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

using RangeRow = std::array<RangeType, 8>;
// By GainSetting x1, x10, x100, x200, x500: four bipolar, then four unipolar.
constexpr std::array<RangeRow, 5> kRanges = {{
    {rtBipolar5, rtBipolar2_5, rtBipolar1_25, rtBipolar0_625, rtUnipolar10, rtUnipolar5, rtUnipolar2_5, rtUnipolar1_25},
    {rtBipolar0_5, rtBipolar0_25, rtBipolar0_125, rtBipolar0_0625, rtUnipolar1, rtUnipolar0_5, rtUnipolar0_25,
     rtUnipolar0_125},
    {rtBipolar0_05, rtBipolar0_025, rtBipolar0_0125, rtBipolar0_00625, rtUnipolar0_1, rtUnipolar0_05, rtUnipolar0_025,
     rtUnipolar0_0125},
    {rtBipolar0_025, rtBipolar0_0125, rtBipolar0_00625, rtBipolar0_003125, rtUnipolar0_05, rtUnipolar0_025,
     rtUnipolar0_0125, rtUnipolar0_00625},
    {rtBipolar0_01, rtBipolar0_005, rtBipolar0_0025, rtBipolar0_00125, rtUnipolar0_02, rtUnipolar0_01, rtUnipolar0_005,
     rtUnipolar0_0025},
}};
// Runs parallel to the rows of kRanges: the GainSetting indexes both, so a new setting needs an
// entry in each.
constexpr std::array<FLOAT, 5> kMultipliers = {1, 10, 100, 200, 500};

constexpr ChannelField kPxm17Fields[] = {
    {pkSSHJumperEnabled, FieldPut::Flag, FieldSaved::Short, 1},
    {pkGainSetting, FieldPut::Custom, FieldSaved::Long, 0},
    {pkInputTerminationSwitch, FieldPut::Plain, FieldSaved::Long, itmBalanced},
};
// Indexes into kPxm17Fields: the gain setting is read first, then the termination switch, and the
// jumper last.
constexpr std::array<std::size_t, 3> kPxm17ReadOrder = {1, 2, 0};
constexpr ChannelField kPxm18Fields[] = {
    {pkLPFJumperEnabled, FieldPut::Flag, FieldSaved::Short, 1},
    {pkGainSetting, FieldPut::Custom, FieldSaved::Long, 0},
    {pkInputTerminationSwitch, FieldPut::Plain, FieldSaved::Long, itmBalanced},
};
constexpr ChannelField kPxm45Fields[] = {
    {pkLPFJumperEnabled, FieldPut::Flag, FieldSaved::Short, 1},
    {pkSSHJumperEnabled, FieldPut::Flag, FieldSaved::Short, 1},
    {pkGainSetting, FieldPut::Custom, FieldSaved::Long, 0},
    {pkInputTerminationSwitch, FieldPut::Plain, FieldSaved::Long, itmBalanced},
};

// Guards the indexing of kRanges and kMultipliers; the settings 0 to 4 pass.
bool ValidGain(LONG gain) { return gain >= 0 && gain < static_cast<LONG>(kRanges.size()); }

}  // namespace

std::span<const ChannelField> Pxm17Channel::Fields() const { return kPxm17Fields; }
std::span<const std::size_t> Pxm17Channel::ReadOrder() const { return kPxm17ReadOrder; }
std::span<const ChannelField> Pxm18Channel::Fields() const { return kPxm18Fields; }
std::span<const ChannelField> Pxm45Channel::Fields() const { return kPxm45Fields; }

template <class Identity, class... More>
HRESULT GainSwitchChannel<Identity, More...>::Init() {
  const LONG word = std::is_same_v<Identity, IPxm17Channel> ? 17 : std::is_same_v<Identity, IPxm18Channel> ? 18 : 45;
  RETURN_IF_FAILED(this->InitCardChannel(word));
  // The row comes from the stored setting, which has to be in range here because nothing checks it
  // before the indexing. The default 0 gives the x1 row with rtBipolar5 selected.
  return this->ReplaceRanges(kRanges[static_cast<std::size_t>(this->Field(GainField()))], 1);
}

// Settings and ranges change together: when the new ranges cannot be built
// or selected, the old ones come back with the old setting.
template <class Identity, class... More>
HRESULT GainSwitchChannel<Identity, More...>::PutCustom(std::size_t field, LONG value) {
  const LONG old = this->Field(field);
  if (value == old) return S_OK;
  // The check stands before the table is indexed, so a bad value changes neither the ranges nor
  // the setting.
  if (!ValidGain(value)) {
    return ReportModelError(VYX_E_INVALID_VALUE, this->ClassId(), Identity::iid,
                            "Invalid gain setting -- must be X1, X10, X100, X200, X500.");
  }
  // Taken before the list is rebuilt, so the same position can be selected in the new row.
  // Position 2 is rtBipolar2_5 at x1 and becomes rtBipolar0_25 at x10.
  const LONG position = this->SelectedPosition();
  const HRESULT hr = this->ReplaceRanges(kRanges[static_cast<std::size_t>(value)], position);
  if (SUCCEEDED(hr)) {
    // Stored only once the new ranges are in place, since FetchGain and
    // ConvertFromHardwareSettings take their multiplier from this field.
    this->StoreField(field, value);
    return S_OK;
  }
  {
    // Keep the failure's error information over the restoring calls.
    CComPtr<IErrorInfo> failure;
    GetErrorInfo(0, &failure);
    // The result of the restoring call is dropped on purpose: the caller gets the first failure,
    // not one from the way back.
    this->ReplaceRanges(kRanges[static_cast<std::size_t>(old)], position);
    SetErrorInfo(0, failure);
  }
  return hr;
}

template <class Identity, class... More>
HRESULT GainSwitchChannel<Identity, More...>::FetchGainCode(LONG* code) {
  if (!code) return VYX_E_NULL_POINTER;
  // Positions count from 1, and the bipolar and unipolar halves share their codes through the
  // remainder by 4. Position 6 gives (5 % 4) * 4 = 4, and a ten-volt device adds 4 to make 8. With
  // no position selected only the device's part remains.
  const LONG position = this->SelectedPosition();
  *code = (this->DeviceScale() == FullScale::TenVolt ? 4 : 0) + (position >= 1 ? ((position - 1) % 4) * 4 : 0);
  return S_OK;
}

template <class Identity, class... More>
HRESULT GainSwitchChannel<Identity, More...>::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  LONG code = 0;
  RETURN_IF_FAILED(FetchGainCode(&code));
  // A quarter of the code is the power of two, which the setting's multiplier then scales. On a
  // ten-volt device at x10, position 2 has code 8, so the gain is 4 * 10 = 40, and the 0.25 V
  // range fills 10 V.
  const LONG setting = this->Field(GainField());
  *gain = static_cast<FLOAT>(1u << (code / 4)) * (ValidGain(setting) ? kMultipliers[static_cast<std::size_t>(setting)] : 1.0f);
  return S_OK;
}

template <class Identity, class... More>
HRESULT GainSwitchChannel<Identity, More...>::ConvertFromHardwareSettings(FLOAT value, LONG, FLOAT* result) {
  if (!result) return VYX_E_NULL_POINTER;
  // Only the setting's multiplier applies here, not the power of two from the gain code: 0.01 at
  // x200 becomes 2. A setting outside the table gives 0, where FetchGain falls back to a
  // multiplier of 1.
  const LONG setting = this->Field(GainField());
  *result = value * (ValidGain(setting) ? kMultipliers[static_cast<std::size_t>(setting)] : 0.0f);
  return S_OK;
}

// The template's members are defined in this file, so these instantiations are what other sources
// link against. Init tells the three cards apart by the same identity types.
template class GainSwitchChannel<IPxm17Channel, _IIntSampleHoldChannel>;
template class GainSwitchChannel<IPxm18Channel>;
template class GainSwitchChannel<IPxm45Channel, _IIntSampleHoldChannel>;

}  // namespace quendo
