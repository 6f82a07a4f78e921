// The optional module-position argument of the expansion collections' Add:
// missing (VT_ERROR or VT_EMPTY) is position 0; anything else converted to a
// 32-bit integer, a failed conversion returned.
#pragma once

#include "com/ccomvariant.h"
#include "quendo/enums.h"

namespace quendo {

inline HRESULT ModulePositionArgument(const VARIANT& argument, DeviceModulePosition* position) {
  *position = dmpPosition0;
  if (argument.vt == VT_ERROR || argument.vt == VT_EMPTY) return S_OK;
  CComVariant value;
  RETURN_IF_FAILED(VariantChangeType(&value, &argument, 0, VT_I4));
  *position = static_cast<DeviceModulePosition>(value.lVal);
  return S_OK;
}

}  // namespace quendo
