// The Pxm7 frequency channel: MinFreq .. MaxFreq over -5 .. 5 V, read back
// in volts, millivolts, hertz or kilohertz; four options sent at arm.
#include <cmath>

#include "base/deliver.h"
#include "cards/card_channels.h"
#include "devices/hardware_api.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

constexpr ChannelField kFields[] = {
    {pkRisingEdge, FieldPut::Flag, FieldSaved::Short, 1},
    {pkDebounce, FieldPut::Plain, FieldSaved::Long, dtNone},
    {pkMinFreq, FieldPut::Custom, FieldSaved::Float, 0},
    {pkMaxFreq, FieldPut::Custom, FieldSaved::Float, 1000000},
    {0, FieldPut::Raw16, FieldSaved::None, 0},             // AttenuationJumperEnabled
    {0, FieldPut::Plain, FieldSaved::None, dlc100kHz},     // LPFCutoffJumper
    {0, FieldPut::Plain, FieldSaved::None, dicAnalog},     // InputCircuitJumper
};
// Positions of the two limits in kFields; PutFrequency uses them to tell which limit it is given
// and which is the other.
constexpr std::size_t kMin = 2;
constexpr std::size_t kMax = 3;
constexpr LONG kHighest = 1000000;

HRESULT Report(HRESULT code, const char* text) { return ReportModelError(code, CLSID_Pxm7Channel, IPxm7Channel::iid, text); }
HRESULT CannotConvert() {
  return ReportModelError(VYX_E_INVALID_VALUE, CLSID_Scannable, IScannable::iid, "Cannot convert to desired output units.");
}

}  // namespace

std::span<const ChannelField> Pxm7Channel::Fields() const { return kFields; }

HRESULT Pxm7Channel::Init() {
  RETURN_IF_FAILED(InitCardChannel(7));
  // The channel starts in hertz. Both frequency units are added to the list that is already there
  // instead of replacing it, and the conversions below handle volts and millivolts too.
  Core().SetEngrUnitsUnchecked(utHz);
  RETURN_IF_FAILED(Core().Units()->Add(utHz));
  RETURN_IF_FAILED(Core().Units()->Add(utKHz));
  return ReplaceRanges(std::array{rtUserDefined}, 1);
}

// Whole hertz from 0 to 1,000,000. MinFreq equal to MaxFreq leaves no span
// to convert over, so it is refused.
HRESULT Pxm7Channel::PutFrequency(std::size_t field, FLOAT hertz) {
  // Starts at 0, which is what a negative or NaN input keeps, since it passes neither comparison.
  // A value above the top is held at 1,000,000 and fractions are cut off: 1234.9 becomes 1234.
  LONG value = 0;
  if (hertz > static_cast<FLOAT>(kHighest)) value = kHighest;
  else if (hertz >= 0.0f) value = static_cast<LONG>(hertz);
  const LONG other = Field(field == kMin ? kMax : kMin);
  // The second test lets a limit be set again to the value it already has; only a change that
  // would make the two meet is refused.
  if (value == other && value != Field(field))
    return Report(VYX_E_OUT_OF_RANGE, "MinFreq and MaxFreq cannot be equal: the frequency span would be empty.");
  StoreField(field, value);
  CComPtr<IRange> selected;
  RETURN_IF_FAILED(Input().GetSelectedRange(&selected));
  // The cast relies on the selected range being the model's own Range class, whose Assign and
  // limits are not reached through IRange here.
  auto* range = static_cast<Range*>(selected.Get());
  CComBSTR name;
  UnitType units = utHz;
  // Assign takes all of the range's properties at once, so name and units are read first and
  // handed back unchanged.
  RETURN_IF_FAILED(range->get_Name(&name));
  RETURN_IF_FAILED(range->get_Units(&units));
  // Only the limit being set changes; the other is taken from the range itself.
  const FLOAT minimum = field == kMin ? static_cast<FLOAT>(value) : range->Minimum();
  const FLOAT maximum = field == kMax ? static_cast<FLOAT>(value) : range->Maximum();
  return range->Assign(minimum, maximum, units, range->Type(),
                       name.View());
}

// Where a frequency lies between the limits: 250 Hz over 0 to 1000 gives 0.25. Nothing is clamped,
// so a frequency outside the limits gives a fraction below 0 or above 1. The zero-span test keeps
// the division defined.
HRESULT Pxm7Channel::SpanFraction(FLOAT hertz, FLOAT* fraction) const {
  const FLOAT minimum = static_cast<FLOAT>(Field(kMin));
  const FLOAT span = static_cast<FLOAT>(Field(kMax)) - minimum;
  if (span == 0.0f) return Report(VYX_E_OUT_OF_RANGE, "MinFreq and MaxFreq cannot be equal: the frequency span would be empty.");
  *fraction = (hertz - minimum) / span;
  return S_OK;
}

HRESULT Pxm7Channel::ConvertToOutputUnits(FLOAT value, FLOAT* result) {
  if (!result) return VYX_E_NULL_POINTER;
  *result = value;
  FLOAT fraction = 0.0f;
  switch (Core().EngrUnits()) {
    case utVolts:
    case utMillivolts:
      RETURN_IF_FAILED(SpanFraction(value, &fraction));
      *result = (fraction * 10.0f - 5.0f) * (Core().EngrUnits() == utMillivolts ? 1000.0f : 1.0f);
      return S_OK;
    case utHz: return S_OK;
    case utKHz: *result = value * 0.001f; return S_OK;
    default: return CannotConvert();
  }
}

// Voltages come out in volts and frequencies in hertz: 2500 mV gives 2.5 and 3 kHz gives 3000.
// MinFreq and MaxFreq play no part in this direction.
HRESULT Pxm7Channel::ConvertFromOutputUnits(FLOAT value, FLOAT* result) {
  if (!result) return VYX_E_NULL_POINTER;
  *result = value;
  switch (Core().EngrUnits()) {
    case utMillivolts: *result = value * 0.001f; return S_OK;
    case utVolts:
    case utHz: return S_OK;
    case utKHz: *result = value * 1000.0f; return S_OK;
    default: return CannotConvert();
  }
}

HRESULT Pxm7Channel::ConvertFromHardwareSettings(FLOAT value, LONG, FLOAT* result) {
  if (!result) return VYX_E_NULL_POINTER;
  *result = value;
  const UnitType units = Core().EngrUnits();
  // In voltage units the value passes through unchanged; in any other unit it is taken as hertz
  // and mapped below.
  if (units == utVolts || units == utMillivolts) return S_OK;
  FLOAT fraction = 0.0f;
  // The factor 0.5 brings the -5 to 5 V span to -2.5 to 2.5 V: over 0 to 1000 Hz, 250 Hz gives
  // -2.5 * 0.5 = -1.25.
  RETURN_IF_FAILED(SpanFraction(value, &fraction));
  *result = (fraction * 10.0f - 5.0f) * 0.5f;
  return S_OK;
}

HRESULT Pxm7Channel::FetchGainCode(LONG* code) {
  return Deliver(code, DeviceScale() == FullScale::TenVolt ? 4 : 0);
}

HRESULT Pxm7Channel::FetchGain(FLOAT* gain) {
  // The gain stays 1 for both gain codes; the frequency scaling is done in the conversions
  // instead.
  return Deliver(gain, 1.0f);
}

HRESULT Pxm7Channel::VqxSetOptions(LONG handle) {
  LONG channel = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&channel));
  const auto send = [&](LONG option, FLOAT value, const char* failure) -> HRESULT {
    if (Hardware().vyxSetOption(handle, channel, 0, option, value) != VYX_ERROR_NONE)
      return Report(VYX_E_SETUP_FAILED, failure);
    return S_OK;
  };
  const LONG debounce = Field(1);
  // The only value checked here, and checked before the first send, so a bad debounce leaves the
  // device untouched.
  if (debounce < dtNone || debounce > dt10ms) return Report(VYX_E_INVALID_VALUE, "Invalid value of Debounce property");
  // Debounce, edge, minimum and maximum go out in this order. The first refusal ends the call,
  // with the options already sent left in place.
  RETURN_IF_FAILED(send(1, static_cast<FLOAT>(debounce), "Failed to set Debounce time"));
  RETURN_IF_FAILED(send(0, Field(0) ? 1.0f : 0.0f, "Failed to set edge detection"));
  RETURN_IF_FAILED(send(2, static_cast<FLOAT>(Field(kMin)), "Failed to set minimum frequency"));
  return send(3, static_cast<FLOAT>(Field(kMax)), "Failed to set maximum frequency");
}

}  // namespace quendo
