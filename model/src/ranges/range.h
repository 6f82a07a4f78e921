// Range: one input range of a channel (name, limits in the base unit, unit,
// RangeType). Made and numbered by its Ranges collection; its parent is the
// channel that owns the collection.
#pragma once

#include <string_view>

#include "base/vyx_base.h"
#include "quendo/range_types.h"
#include "quendo/ranges_units.h"

namespace quendo {

class Range final : public VyxBase<IRange, IVyxBase> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Range; }
  // Renames the new object "Range" and gives it its object type.
  HRESULT Init() override;

  // IRange (null out-parameters: VYX_E_NULL_POINTER, no error information)
  HRESULT get_Minimum(FLOAT* minimum) override;
  HRESULT get_Maximum(FLOAT* maximum) override;
  HRESULT get_Units(UnitType* units) override;
  HRESULT get_RangeType(RangeType* type) override;
  // The owning channel's put_SelectedRange with this range; its answer.
  HRESULT UseAsSelectedRange() override;
  HRESULT get_Index(LONG* index) override;

  // ---- for the collection ----

  HRESULT Assign(FLOAT minimum, FLOAT maximum, UnitType units, RangeType type, std::u16string_view name) noexcept;
  FLOAT Minimum() const noexcept;
  FLOAT Maximum() const noexcept;
  RangeType Type() const noexcept;

 private:
  // Under ObjectLock().
  FLOAT minimum_ = 0.0f;
  FLOAT maximum_ = 0.0f;
  UnitType units_ = utVolts;
  RangeType type_ = rtUnknown;
};

}  // namespace quendo
