// Ranges: the input ranges a channel offers, in the order the channel adds
// them. The channel creates the collection with itself as parent and fills
// it through AddRangeOfType (or AddRange for a range of a card's own):
//
//   CComPtr<Ranges> ranges;
//   RETURN_IF_FAILED(CreateChild<Ranges>(GetUnknown(), &ranges));
//   CComPtr<IRange> range;
//   RETURN_IF_FAILED(ranges->AddRangeOfType(rtBipolar10, &range));
#pragma once

#include <string_view>

#include "base/collection.h"
#include "quendo/range_types.h"
#include "quendo/ranges_units.h"

namespace quendo {

class Ranges final : public Collection<IRanges> {
 public:
  const CLSID& ClassId() const noexcept override { return CLSID_Ranges; }
  HRESULT Init() override;

  // IRanges
  HRESULT get_AutoRange(FLOAT minimum, FLOAT maximum, UnitType units, IRange** range) override;  // E_NOTIMPL
  HRESULT put_AutoRange(FLOAT minimum, FLOAT maximum, UnitType units, IRange* range) override;   // E_NOTIMPL
  // The first range of `type`; none: VYX_E_NAME_NOT_FOUND with error information.
  HRESULT get_ItemByType(RangeType type, IRange** range) override;

  // ---- for the channels ----

  // The range whose Maximum is closest to `value` among those whose Minimum
  // is not 0 (unipolar ranges are skipped); on a tie the earlier one; the
  // first range when none qualifies. Empty: VYX_E_NAME_NOT_FOUND reported.
  HRESULT get_ItemByMax(FLOAT value, IRange** range);
  // Appends a range with exactly these attributes, numbered by its position.
  // Null `range`: VYX_E_NULL_POINTER.
  HRESULT AddRange(FLOAT minimum, FLOAT maximum, UnitType units, RangeType type, std::u16string_view name,
                   IRange** range);
  // Appends the range of `type` from the range table; a type without content
  // (or outside the table) still appends one: empty name, limits 0, utVolts.
  // `range` gets a new reference; null: VYX_E_NULL_POINTER reported.
  HRESULT AddRangeOfType(RangeType type, IRange** range);
};

}  // namespace quendo
