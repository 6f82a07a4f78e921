// The one way model objects come to life:
//
//   CComPtr<IStarts> starts;
//   RETURN_IF_FAILED(CreateChild<Starts>(GetUnknown(), &starts, ctStarts, u"Start Condition Collection"));
//
// constructs T with `args`, runs FinalConstruct, takes the creator's
// reference, links the object to `parent` (the creator's identity, or null)
// without keeping the parent alive, and runs Init. On success *out holds the
// creator's reference as I (T itself or any interface T answers); on any
// failure *out is null, the object is gone and the failing step's code comes
// back (E_OUTOFMEMORY when construction runs out of memory; E_FAIL, with
// error information saying so, when a step throws anything else).
#pragma once

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "com/com_ptr.h"
#include "quendo/errors.h"

namespace quendo {

// E_FAIL with the error information "Creating the object failed." or, when
// the exception says what, "Creating the object failed: <what>".
HRESULT ReportCreationFailure(const char* what) noexcept;

template <class T, class I, class... Args>
HRESULT CreateChild(IUnknown* parent, I** out, Args&&... args) noexcept {
  if (!out) return VYX_E_NULL_POINTER;
  *out = nullptr;
  try {
    CComPtr<T> object(new T(std::forward<Args>(args)...));
    RETURN_IF_FAILED(object->FinalConstruct());
    RETURN_IF_FAILED(object->SetParent(parent));
    RETURN_IF_FAILED(object->Init());
    if constexpr (std::is_convertible_v<T*, I*>) {
      *out = static_cast<I*>(object.Detach());
      return S_OK;
    } else {
      return object->QueryInterface(I::iid, reinterpret_cast<void**>(out));
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& error) {
    return ReportCreationFailure(error.what());
  } catch (...) {
    return ReportCreationFailure(nullptr);
  }
}

}  // namespace quendo
