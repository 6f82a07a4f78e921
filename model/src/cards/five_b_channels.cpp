// The channels of the 5B carriers (Pxm42, Pxm44, Pxm207): the module of each
// position is chosen by selecting its range, which brings its units and its
// scaling.
#include <array>
#include <vector>

#include "base/deliver.h"
#include "cards/card_channels.h"
#include "cards/five_b_scaling.h"
#include "quendo/modules_tqm.h"

namespace quendo {
namespace {

// The first entry of each list is the unit that put_SelectedRange makes the channel's EngrUnits,
// so the order within these arrays matters.
constexpr std::array kCurrent = {utAmps, utMilliamps};
constexpr std::array kTemperature = {utDegreesC, utDegreesF, utDegreesK, utDegreesR};
constexpr std::array kResistance = {utOhms};
constexpr std::array kFrequency = {utHz, utKHz};
constexpr std::array kVoltage = {utVolts, utMillivolts};

// A run of RangeTypes, both ends included. The span only points at one of the constant arrays
// above, which live as long as the program.
struct ModuleUnits {
  LONG first;
  LONG last;
  std::span<const UnitType> units;  // the first becomes EngrUnits
};
// Tested in order; every other module measures volts.
const ModuleUnits kModuleUnits[] = {
    {236, 237, kCurrent},     {297, 298, kCurrent},     {238, 253, kTemperature}, {321, 335, kTemperature},
    {254, 257, kResistance},  {309, 320, kFrequency},   {kFirstFiveBRange, kLastFiveBRange, kVoltage},
};

// Indexed by the gain code. FetchGainCode yields only 0 or 4, so the channel's gain is 1 or 2.
constexpr std::array<FLOAT, 5> kPxm207Gains = {1, 1, 1, 1, 2};

}  // namespace

template <class Identity, LONG word, const CLSID& identity, bool powerOfTwo>
HRESULT FiveBChannel<Identity, word, identity, powerOfTwo>::Init() {
  RETURN_IF_FAILED(this->InitCardChannel(word));
  std::vector<RangeType> modules;
  // Offers each type from 219 to 335, both included, which makes 117 ranges with the first
  // selected.
  for (LONG type = kFirstFiveBRange; type <= kLastFiveBRange; ++type) modules.push_back(static_cast<RangeType>(type));
  return this->ReplaceRanges(modules, 1);
}

template <class Identity, LONG word, const CLSID& identity, bool powerOfTwo>
HRESULT FiveBChannel<Identity, word, identity, powerOfTwo>::put_SelectedRange(IRange* range) {
  // The selection is made first, so a refused range returns here with the units still those of the
  // old module.
  RETURN_IF_FAILED(this->Input().SetSelectedRange(range));
  RangeType type = rtUnknown;
  RETURN_IF_FAILED(range->get_RangeType(&type));
  // The first match wins, so the row that spans all modules has to stay last. Type 240 lies in 238
  // to 253 and gets temperatures in degrees C; type 300 matches only the last row and gets volts.
  for (const ModuleUnits& module : kModuleUnits) {
    if (type < module.first || type > module.last) continue;
    RETURN_IF_FAILED(this->ReplaceUnits(module.units));
    this->Core().SetEngrUnitsUnchecked(module.units.front());
    return S_OK;
  }
  // A type outside 219 to 335 leaves the channel with an empty unit list and its EngrUnits
  // unchanged.
  return this->ReplaceUnits(std::span<const UnitType>{});
}

template <class Identity, LONG word, const CLSID& identity, bool powerOfTwo>
HRESULT FiveBChannel<Identity, word, identity, powerOfTwo>::FetchGainCode(LONG* code) {
  return Deliver(code, this->Series2000() ? 4 : 0);
}

template <class Identity, LONG word, const CLSID& identity, bool powerOfTwo>
HRESULT FiveBChannel<Identity, word, identity, powerOfTwo>::FetchGain(FLOAT* gain) {
  if (!gain) return VYX_E_NULL_POINTER;
  // Decided at compile time: only the Pxm207 instantiation passes false and goes on to the table,
  // where code 4 gives 2.
  if constexpr (powerOfTwo) return this->FetchGainMultiplier(gain);
  LONG code = 0;
  RETURN_IF_FAILED(FetchGainCode(&code));
  return GainFromTable(kPxm207Gains, code, gain) ? S_OK : VYX_E_INVALID_VALUE;
}

template <class Identity, LONG word, const CLSID& identity, bool powerOfTwo>
HRESULT FiveBChannel<Identity, word, identity, powerOfTwo>::GetScalingParameters(FLOAT* scale, FLOAT* offset) {
  if (!scale || !offset) return VYX_E_NULL_POINTER;
  CComPtr<IRange> selected;
  RETURN_IF_FAILED(this->Input().GetSelectedRange(&selected));
  RangeType type = rtUnknown;
  RETURN_IF_FAILED(selected->get_RangeType(&type));
  // For a type without a pair both outputs keep what the caller put in them, and the call still
  // succeeds.
  if (const FiveBScaling* pair = FiveBScalingOf(type)) {
    *scale = pair->scale;
    *offset = pair->offset;
  }
  return S_OK;
}

// The member templates are defined in this source file, so each channel class used elsewhere needs
// its explicit instantiation here.
template class FiveBChannel<IPxm42Channel, 42, CLSID_Pxm42Channel, true>;
template class FiveBChannel<IPxm44Channel, 44, CLSID_Pxm44Channel, true>;
template class FiveBChannel<IPxm207Channel, 207, CLSID_Pxm207Channel, false>;
template class FiveBChannel<ITqm15Channel, 15, CLSID_Tqm15Channel, true>;

}  // namespace quendo
