// Calls into the object model: a failed call raises com::ComError (with the
// error object when the interface reports errors through it, else the
// object stays on the thread for the displays and the error carries its
// text when it names an interface of the object called; the thread's error
// object is cleared before each call, so it is never an earlier call's), a
// query for an interface the object lacks leaves an empty reference, and
// using an empty reference raises a COM error with E_POINTER and no error
// object.
#pragma once

#include "com/com_error.h"
#include "com/com_ptr.h"

namespace com {

template <class I>
I* Use(const CComPtr<I>& reference) {
  if (!reference) throw com::ComError(E_POINTER);
  return reference.Get();
}

// `reference` as Q: empty when the object does not answer Q (or the
// reference is empty); any other failure of the query raises.
template <class Q, class I>
CComPtr<Q> Query(const CComPtr<I>& reference) {
  CComPtr<Q> result;
  if (!reference) return result;
  const HRESULT hr = reference->QueryInterface(Q::iid, reinterpret_cast<void**>(&result));
  if (hr == E_NOINTERFACE) return CComPtr<Q>();
  if (FAILED(hr)) throw com::ComError(hr);
  return result;
}

// MODEL_CALL's body. The reference is evaluated once, before the thread's
// error object is cleared: a reference that is itself a model call (a
// collection's item) must not clear the error object of the call it serves.
template <class I, class Invoke>
HRESULT CallThrough(const CComPtr<I>& reference, Invoke invoke) {
  I* const called = Use(reference);
  ForgetPendingError();
  return ThrowIfCallFailed(invoke(called), reference);
}

// The same through a plain interface pointer, as a program holds one it was
// handed.
template <class I, class Invoke>
HRESULT CallThrough(I* reference, Invoke invoke) {
  if (!reference) throw com::ComError(E_POINTER);
  ForgetPendingError();
  return ThrowIfCallFailed(invoke(reference), reference, I::iid);
}

}  // namespace com

// One model call through a reference (a CComPtr or a plain pointer):
// MODEL_CALL(scanList, get_Count(&count)). The sample programs' qvnCALL is
// this form.
#define MODEL_CALL(reference, call) \
  ::com::CallThrough((reference), [&](auto* called_) { return called_->call; })
