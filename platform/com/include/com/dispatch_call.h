// Calls through IDispatch::Invoke. DISPPARAMS carry the arguments in reverse
// order (rgvarg[0] is the last one); these helpers let both sides work in
// natural order.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "com/dispatch.h"

namespace com {

// The arguments of a received call, in natural order: args[0] is the first.
class DispArgs {
 public:
  explicit DispArgs(const DISPPARAMS& params) noexcept : params_(params) {}

  UINT size() const noexcept { return params_.cArgs; }
  // index < size()
  const VARIANT& operator[](UINT index) const noexcept { return params_.rgvarg[params_.cArgs - 1 - index]; }
  const DISPPARAMS& params() const noexcept { return params_; }

 private:
  const DISPPARAMS& params_;
};

// DISPPARAMS for a method call, from arguments given in natural order. The
// arguments are copied shallowly: they must outlive the call and stay owned
// by the caller, as Invoke's in-arguments are.
class MethodArgs {
 public:
  explicit MethodArgs(std::span<const VARIANT> args);
  MethodArgs(const MethodArgs&) = delete;
  MethodArgs& operator=(const MethodArgs&) = delete;

  DISPPARAMS* params() noexcept { return &params_; }

 private:
  std::vector<VARIANT> reversed_;
  DISPPARAMS params_{};
};

// Calls method `id` of `target` with `args` in natural order. `result` may be
// null; otherwise it must be empty (VariantInit) and receives the method's
// result, which the caller clears.
HRESULT InvokeMethod(IDispatch* target, DISPID id, std::span<const VARIANT> args, VARIANT* result = nullptr) noexcept;
inline HRESULT InvokeMethod(IDispatch* target, DISPID id, std::initializer_list<VARIANT> args,
                            VARIANT* result = nullptr) noexcept {
  return InvokeMethod(target, id, std::span<const VARIANT>(args.begin(), args.size()), result);
}

}  // namespace com
