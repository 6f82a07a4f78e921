// What the scan entries of the sample-and-hold cards (Pxm17, Pxm45) ask of
// their first listed channel.
#pragma once

#include "com/guid.h"
#include "com/unknown.h"
#include "wintypes/wintypes.h"

namespace quendo {

struct _IIntSampleHoldChannel : IUnknown {
  static constexpr IID iid = com::Guid("0B1F4E63-6C1A-4E57-9A3B-7D2C5E8F9A41");
  using Base = IUnknown;

  // The channel's SSHJumperEnabled.
  virtual HRESULT FetchSampleHold(VARIANT_BOOL* enabled) = 0;

 protected:
  ~_IIntSampleHoldChannel() = default;
};

}  // namespace quendo
