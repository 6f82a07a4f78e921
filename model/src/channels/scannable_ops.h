// The internal operations of every scannable channel that expansions and
// conditions call on a channel they hold as IScannable (QueryInterface for
// _IIntScannableOps). The channel kinds supply the gain, the gain code and
// the scan flags; the base supplies the rest (kinds may override
// FetchVqxChannel and _IIntScannable::VqxSetOptions).
#pragma once

#include "com/guid.h"
#include "com/unknown.h"
#include "quendo/conditions.h"

namespace quendo {

struct _IIntScannableOps : IUnknown {
  static constexpr IID iid = com::Guid("40D45813-A493-4DEE-B204-503EC775472A");
  using Base = IUnknown;

  // The channel's gain factor.
  virtual HRESULT FetchGain(FLOAT* gain) = 0;
  // Scan-list flags; bit 1 (value 2) set means bipolar.
  virtual HRESULT FetchScanFlags(LONG* flags) = 0;
  virtual HRESULT FetchGainCode(LONG* code) = 0;
  // The gain the channel's gain code stands for, from its kind's table (the
  // base's: 2 to the power of the code, 0 to 6); a code the table lacks:
  // VYX_E_INVALID_VALUE.
  virtual HRESULT FetchGainMultiplier(FLOAT* multiplier) = 0;
  // The channel's number in the hardware scan list (0 when it cannot be told).
  virtual HRESULT FetchVqxChannel(LONG* channel) = 0;
  // The base answers the value unchanged.
  virtual HRESULT ConvertHardwareValue(FLOAT value, FLOAT* result) = 0;
  virtual HRESULT GetParameters(IParameters** parameters) = 0;

 protected:
  ~_IIntScannableOps() = default;
};

}  // namespace quendo
