/*
 * Offers the card's ranges and turns the selected one into a gain code. Init filters one table by
 * device type and hands what is left to the base, and FetchGainCode looks the selection up in the
 * same table. A range is therefore added or changed in one row.
 */
#include "analog_inputs/pxm80_channel.h"

#include <array>
#include <vector>

#include "errors/device_types.h"

namespace quendo {
namespace {

struct Pxm80Range {
  RangeType type;
  bool series2000Only;
  // An index into kGains: rtBipolar2_5 and rtUnipolar5 share code 8, whose gain is 4. A code must
  // stay below 28, the table's size.
  LONG gainCode;
};
// In the order the channel offers them; the first is selected.
constexpr Pxm80Range kRanges[] = {
    {rtBipolar10, false, 0},      {rtBipolar5, false, 4},       {rtBipolar2_5, false, 8},
    {rtBipolar1_25, false, 12},   {rtBipolar0_625, true, 16},   {rtBipolar0_3125, true, 20},
    {rtBipolar0_15625, true, 24}, {rtUnipolar10, false, 4},     {rtUnipolar5, false, 8},
    {rtUnipolar2_5, false, 12},   {rtUnipolar1_25, true, 16},   {rtUnipolar0_625, true, 20},
    {rtUnipolar0_3125, true, 24},
};

// The card's gains by code: each gain serves four consecutive codes.
constexpr std::array<FLOAT, 28> kGains = {1, 1, 1, 1, 2,  2,  2,  2,  4,  4,  4,  4,  8,  8,
                                          8, 8, 16, 16, 16, 16, 32, 32, 32, 32, 64, 64, 64, 64};

}  // namespace

HRESULT Pxm80Channel::Init() {
  RETURN_IF_FAILED(InitInputChannel());
  const DeviceType device = Core().FetchDeviceType();
  const bool series2000 = IsOstrane2000Board(device) || IsPelmora2000Device(device);
  std::vector<RangeType> types;
  for (const Pxm80Range& range : kRanges)
    if (series2000 || !range.series2000Only) types.push_back(range.type);
  return AddRanges(types);
}

HRESULT Pxm80Channel::FetchGainCode(LONG* code) {
  if (!code) return VYX_E_NULL_POINTER;
  *code = 0;
  const RangeType selected = Input().SelectedType();
  // A selected type without a row leaves the code at 0, and the call still succeeds.
  for (const Pxm80Range& range : kRanges)
    if (range.type == selected) *code = range.gainCode;
  return S_OK;
}

std::span<const FLOAT> Pxm80Channel::GainsByCode() { return kGains; }

}  // namespace quendo
