/*
 * Replaces a unit's expansion sources with generated ones, and works like a transaction around the
 * generation step: record the old sources, empty the collections, generate, and on failure rebuild
 * from the record. The rebuild depends on signal_sources covering the same four collections that
 * are emptied here.
 */
#include "dialogs/tremolux_auto_config.h"

#include <algorithm>
#include <array>

#include "dialogs/signal_sources.h"
#include "model/model_get.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"

namespace lumetra {
namespace {

// Timer outputs stay out because ExpansionSourcesOf does not record them and they could not be
// restored. All four collections are fetched before the first is emptied, so a failed fetch
// removes nothing.
void EmptyExpansions(const CComPtr<IDevice>& unit) {
  const CComPtr<IVyxCollFull> collections[] = {
      com::Query<IVyxCollFull>(Get<CComPtr<IAnalogInputs>>(unit, &IDevice::get_AnalogInputs)),
      com::Query<IVyxCollFull>(Get<CComPtr<IAnalogOutputs>>(unit, &IDevice::get_AnalogOutputs)),
      com::Query<IVyxCollFull>(Get<CComPtr<IDigitalIOs>>(unit, &IDevice::get_DigitalIOs)),
      com::Query<IVyxCollFull>(Get<CComPtr<ICounters>>(unit, &IDevice::get_Counters)),
  };
  for (const CComPtr<IVyxCollFull>& collection : collections) Call(collection, &IVyxCollFull::RemoveAll);
}

}  // namespace

bool IsAutoConfigurableTremolux(DeviceType type) {
  constexpr std::array<DeviceType, 5> kModels{dtTremolux512, dtTremolux516, dtTremolux512A, dtTremolux516A,
                                              dtTremolux512H};
  return std::find(kModels.begin(), kModels.end(), type) != kModels.end();
}

void ConfigureFromUnit(const CComPtr<IDevice>& unit) {
  // The interface and the record are both obtained before anything is removed; if either throws,
  // the unit is untouched.
  const CComPtr<ITremolux> tremolux = com::Require<ITremolux>(unit);
  const std::vector<SourcePlace> before = ExpansionSourcesOf(unit);
  EmptyExpansions(unit);
  try {
    Call(tremolux, &ITremolux::GenerateExpansionTree);
  } catch (...) {
    // Put back what the unit had; each source that cannot come back is
    // skipped, and the generation's own failure is the one reported.
    try {
      // Generation may have stopped partway, so its leftovers are cleared before the old sources
      // return.
      EmptyExpansions(unit);
    } catch (const std::exception&) {
    }
    for (const SourcePlace& place : before) {
      try {
        AddSignalSource(unit, place);
      } catch (const std::exception&) {
      }
    }
    // The inner handlers have ended by now, so this rethrows the exception from
    // GenerateExpansionTree.
    throw;
  }
}

}  // namespace lumetra
