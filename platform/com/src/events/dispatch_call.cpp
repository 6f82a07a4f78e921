// Building DISPPARAMS in the order Invoke expects.
#include "com/dispatch_call.h"

#include <new>

namespace com {

MethodArgs::MethodArgs(std::span<const VARIANT> args) : reversed_(args.rbegin(), args.rend()) {
  params_.rgvarg = reversed_.empty() ? nullptr : reversed_.data();
  params_.cArgs = static_cast<UINT>(reversed_.size());
}

HRESULT InvokeMethod(IDispatch* target, DISPID id, std::span<const VARIANT> args, VARIANT* result) noexcept {
  if (!target) return E_POINTER;
  try {
    MethodArgs call(args);
    return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, call.params(), result, nullptr,
                          nullptr);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace com
