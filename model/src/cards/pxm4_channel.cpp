// The Pxm4 accelerometer channel: sixteen bipolar ranges by the device's
// full scale and the low-pass jumper, and four options sent at arm.
#include <array>

#include "cards/card_channels.h"
#include "devices/hardware_api.h"
#include "persist/persist_keys.h"

namespace quendo {
namespace {

// Positions in this table are the field numbers that Field() takes: VqxSetOptions reads 0, 2 and 4
// by number, so a reordering has to be carried over there and to kLowPass.
constexpr ChannelField kFields[] = {
    {pkExcitation, FieldPut::Flag, FieldSaved::Short, 1},
    {pkLPFJumperEnabled, FieldPut::Custom, FieldSaved::Short, 1},
    {pkBaselineSetting, FieldPut::Plain, FieldSaved::Long, dbsNever},
    {pkCouplingJumper, FieldPut::Plain, FieldSaved::Long, dcjDCCoupling},
    {pkCutoffFrequency, FieldPut::Plain, FieldSaved::Long, dcf18000Hz},
    {pkCurrentSourceJumperEnabled, FieldPut::Flag, FieldSaved::Short, 1},
};
constexpr std::size_t kLowPass = 1;

using RangeList = std::array<RangeType, 16>;
// By device class (ten-volt, any other) and low-pass jumper (set, cleared).
constexpr RangeList kTenVolt = {rtBipolar10,   rtBipolar5,     rtBipolar2_5,    rtBipolar1_25,
                                rtBipolar1,    rtBipolar0_5,   rtBipolar0_25,   rtBipolar0_125,
                                rtBipolar0_1,  rtBipolar0_05,  rtBipolar0_025,  rtBipolar0_0125,
                                rtBipolar0_01, rtBipolar0_005, rtBipolar0_0025, rtBipolar0_00125};
// Each range is the one at the same position of kTenVolt divided by 1.583: 10 / 1.583 = 6.3171.
constexpr RangeList kTenVoltNoFilter = {
    rtBipolar6_3171,   rtBipolar3_1585,   rtBipolar1_5792,    rtBipolar0_7896,    rtBipolar0_63171,  rtBipolar0_31585,
    rtBipolar0_15792,  rtBipolar0_07896,  rtBipolar0_063171,  rtBipolar0_031585,  rtBipolar0_015792, rtBipolar0_007896,
    rtBipolar0_0063171, rtBipolar0_0031585, rtBipolar0_0015792, rtBipolar0_0007896};
constexpr RangeList kFiveVolt = {rtBipolar5,     rtBipolar2_5,    rtBipolar1_25,    rtBipolar0_625,
                                 rtBipolar0_5,   rtBipolar0_25,   rtBipolar0_125,   rtBipolar0_0625,
                                 rtBipolar0_05,  rtBipolar0_025,  rtBipolar0_0125,  rtBipolar0_00625,
                                 rtBipolar0_005, rtBipolar0_0025, rtBipolar0_00125, rtBipolar0_000625};
// The five-volt counterpart, again divided by 1.583: 5 / 1.583 = 3.1585.
constexpr RangeList kFiveVoltNoFilter = {
    rtBipolar3_1585,   rtBipolar1_5792,   rtBipolar0_7896,    rtBipolar0_3948,    rtBipolar0_31585,  rtBipolar0_15792,
    rtBipolar0_07896,  rtBipolar0_03948,  rtBipolar0_031585,  rtBipolar0_015792,  rtBipolar0_007896, rtBipolar0_003948,
    rtBipolar0_0031585, rtBipolar0_0015792, rtBipolar0_0007896, rtBipolar0_0003948};
// The gain code of each position of those lists.
constexpr std::array<LONG, 16> kCodes = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
// Indexed by the gain code, not by the position. The code's low two bits choose the power of ten
// and the next two the power of two: code 6 is 2 * 100 = 200. Position 10 of kTenVolt,
// rtBipolar0_05, has that code, and 0.05 * 200 fills 10 V.
constexpr std::array<FLOAT, 16> kFactors = {1, 10, 100, 1000, 2, 20, 200, 2000, 4, 40, 400, 4000, 8, 80, 800, 8000};
// Extra gain while the low-pass jumper is cleared, the same 1.583 by which the two lists without
// the filter are narrowed.
constexpr FLOAT kNoFilterFactor = 1.583f;

constexpr std::array<LONG, 10> kSeries2000Starts = {
    sttLevelBelow,         sttLevelAbove,         sttEdgeRising,         sttEdgeFalling,       sttWindowInside,
    sttWindowOutside,      sttDigitalPatternEQ,   sttDigitalPatternNE,   sttDigitalPatternGT,  sttDigitalPatternLT};

// One option: (code, value); a refusal's text.
struct Option {
  // The option number handed to vyxSetOption; the value goes with it as a separate argument.
  LONG code;
  const char* failure;
};
constexpr Option kCutoff{0, "Failed to set CutoffFrequency"};
constexpr Option kBaseline{1, "Failed to set BaselineSetting"};
constexpr Option kExcitation{2, "Failed to set Excitation"};
constexpr Option kClock{3, "Failed to set Clock"};

HRESULT Report(HRESULT code, const char* text) { return ReportModelError(code, CLSID_Pxm4Channel, IPxm4Channel::iid, text); }

}  // namespace

std::span<const ChannelField> Pxm4Channel::Fields() const { return kFields; }

HRESULT Pxm4Channel::Init() {
  RETURN_IF_FAILED(InitCardChannel(4));
  Starts* starts = Core().StartConditions();
  // The list is emptied first, so a Series 2000 device offers exactly the ten types above and any
  // other device none.
  RETURN_IF_FAILED(starts->RemoveAll());
  if (IsSeries2000Device(Core().FetchDeviceType()))
    for (LONG type : kSeries2000Starts) RETURN_IF_FAILED(starts->Add(type, nullptr));
  return BuildRanges();
}

// Picks one of four lists by device and jumper and selects its first range, so an earlier
// selection does not survive a rebuild. A device that is not ten-volt gets the five-volt lists.
HRESULT Pxm4Channel::BuildRanges() {
  const bool filter = Field(kLowPass) != 0;
  const bool tenVolt = DeviceScale() == FullScale::TenVolt;
  const RangeList& list = tenVolt ? (filter ? kTenVolt : kTenVoltNoFilter) : (filter ? kFiveVolt : kFiveVoltNoFilter);
  return ReplaceRanges(list, 1);
}

HRESULT Pxm4Channel::PutCustom(std::size_t field, LONG value) {
  // Only the low 16 bits count, so a VARIANT_TRUE of -1 is stored as 1. The field has to be
  // written before BuildRanges, which reads it to choose the list.
  StoreField(field, (value & 0xFFFF) != 0 ? 1 : 0);
  return BuildRanges();
}

HRESULT Pxm4Channel::FetchGainCode(LONG* code) {
  if (!code) return VYX_E_NULL_POINTER;
  *code = 0;
  const FullScale scale = DeviceScale();
  // A device of neither full scale has no codes of its own and keeps the 0 set above.
  if (scale == FullScale::Other) return S_OK;
  const RangeType selected = Input().SelectedType();
  // Both lists of the device are searched, so the jumper need not be read here. They have no range
  // in common, so at most one position matches; a selection found in neither leaves the code at 0.
  for (const RangeList* list : scale == FullScale::TenVolt ? std::array{&kTenVolt, &kTenVoltNoFilter}
                                                           : std::array{&kFiveVolt, &kFiveVoltNoFilter}) {
    for (std::size_t i = 0; i < list->size(); ++i)
      if ((*list)[i] == selected) *code = kCodes[i];
  }
  return S_OK;
}

HRESULT Pxm4Channel::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  // The code is always one of the sixteen in kCodes or 0, so it can index kFactors unchecked. On a
  // ten-volt device with the jumper cleared, the first range has code 0 and a gain of 1 * 1.583,
  // which takes 6.3171 V to 10 V.
  LONG code = 0;
  RETURN_IF_FAILED(FetchGainCode(&code));
  *gain = kFactors[static_cast<std::size_t>(code)] * (Field(kLowPass) ? 1.0f : kNoFilterFactor);
  return S_OK;
}

// Sends cutoff, baseline, excitation and clock in that order and stops at the first failure.
// Options sent before the failure are not taken back, so a failed call can leave the device partly
// set.
HRESULT Pxm4Channel::VqxSetOptions(LONG handle) {
  LONG channel = 0;
  RETURN_IF_FAILED(FetchVqxChannel(&channel));
  // Turns any refusal by the driver into VYX_E_SETUP_FAILED with the option's own text; the
  // driver's code is not passed on.
  const auto send = [&](const Option& option, FLOAT value) -> HRESULT {
    if (Hardware().vyxSetOption(handle, channel, 0, option.code, value) != VYX_ERROR_NONE)
      return Report(VYX_E_SETUP_FAILED, option.failure);
    return S_OK;
  };
  const LONG cutoff = Field(4);
  // Checked before its send, so an out-of-range cutoff stops the call before any option has gone
  // out.
  if (cutoff < dcf18000Hz || cutoff > dcf141Hz) return Report(VYX_E_INVALID_VALUE, "Invalid value of CutoffFrequency property");
  RETURN_IF_FAILED(send(kCutoff, static_cast<FLOAT>(cutoff)));
  const LONG baseline = Field(2);
  // This check comes after the cutoff has been sent, so a bad baseline is reported with the new
  // cutoff already in the device.
  if (baseline < dbsNever || baseline > dbsOneShot) return Report(VYX_E_INVALID_VALUE, "Invalid value of BaselineSetting property");
  RETURN_IF_FAILED(send(kBaseline, static_cast<FLOAT>(baseline)));
  RETURN_IF_FAILED(send(kExcitation, Field(0) ? 1.0f : 0.0f));
  // The clock option has no property behind it and is sent as 1 each time.
  return send(kClock, 1.0f);
}

// The saved selection comes back after the jumper rebuilt the ranges.
HRESULT Pxm4Channel::AfterRead(const SavedElement& saved) {
  // BuildRanges always selects position 1, so the selection has to be read again against the
  // rebuilt list.
  return Input().ReadSelectedRange(saved, Input().RangeList());
}

}  // namespace quendo
