// Stop: every stop condition, whatever its kind (StopType 0 to 7, 12 to 15).
// The kind is fixed when the stop is made and selects its row of the kind
// table.
#pragma once

#include "conditions/condition.h"

namespace quendo {

class Stop final : public Condition<IStopScans, IStopManual, IStopLevelAbove, IStopLevelBelow, IStopEdgeRising,
                                    IStopEdgeFalling, IStopWindowInside, IStopWindowOutside, IStopDigitalPatternEQ,
                                    IStopDigitalPatternNE, IStopDigitalPatternGT, IStopDigitalPatternLT, _IIntStop> {
 public:
  // `row` is a row of StopKinds().
  explicit Stop(const ConditionKindRow& row) noexcept : Condition(kStopFamily, row) {}

  // IStop
  HRESULT get_StopType(StopType* type) override;
  HRESULT UseAsAcqStop() override;
  HRESULT IsSelectedStop(VARIANT_BOOL* selected) override;

  // _IIntStop
  HRESULT put_StopType(StopType type) override;

  // IStopScans
  HRESULT get_ScanCount(LONG* scans) override;
  HRESULT put_ScanCount(LONG scans) override;

  // ---- for the model's own code ----

  // The ScanCount stop's count; -1 for every other kind.
  LONG FetchScanCount() const noexcept;
};

}  // namespace quendo
