// The model's getters end alike: a null out-parameter is refused, any other
// receives the value. `return Deliver(out, value);` says it in one line.
#pragma once

#include <utility>

#include "quendo/errors.h"

namespace quendo {

// VYX_E_NULL_POINTER, writing nothing, when `out` is null; otherwise stores
// `value` through it and returns S_OK.
template <typename Out, typename Value>
HRESULT Deliver(Out* out, Value&& value) noexcept {
  if (!out) return VYX_E_NULL_POINTER;
  *out = std::forward<Value>(value);
  return S_OK;
}

}  // namespace quendo
