// WeakObjectRef: a model object held without keeping it alive, through the
// same life link a child holds of its parent. Once the object's last
// reference has gone, Lock() answers null instead of freed memory.
#pragma once

#include <memory>

#include "com/com_ptr.h"

namespace quendo {

class WeakLinkAnchor;

class WeakObjectRef {
 public:
  WeakObjectRef() = default;

  // E_INVALIDARG when `object` is not a model object, E_OUTOFMEMORY.
  static HRESULT Make(IUnknown* object, WeakObjectRef* out) noexcept;

  // The object's identity with a reference added; null once it has gone.
  CComPtr<IUnknown> Lock() const noexcept;
  template <class I>
  CComPtr<I> LockAs() const noexcept {
    return Lock().template As<I>();
  }
  // Whether `other` is this very object (compared by identity, while it lives).
  bool Refers(IUnknown* other) const noexcept;

 private:
  std::shared_ptr<WeakLinkAnchor> anchor_;  // shared: copies refer to the same object
};

}  // namespace quendo
