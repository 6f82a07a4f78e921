// What the device asks of an analog-input expansion besides its scan
// entries and conversion (those are _IIntExpansionScans, the device's own
// interface for every expansion in its list).
#pragma once

#include "com/guid.h"
#include "com/unknown.h"
#include "wintypes/wintypes.h"

namespace quendo {

struct _IIntAnalogInputOps : IUnknown {
  static constexpr IID iid = com::Guid("8F7EB4A9-4E52-4133-B067-778FBE308ADF");
  using Base = IUnknown;

  // The hardware channel of the expansion's first channel.
  virtual HRESULT FetchFirstVqxChannel(LONG* channel) = 0;

 protected:
  ~_IIntAnalogInputOps() = default;
};

}  // namespace quendo
