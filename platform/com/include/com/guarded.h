// Guarded: the try wrapper around every exported method body, so that no C++
// exception crosses an interface.
//
//   HRESULT VyxSystem::get_Name(BSTR* name) {
//     return com::Guarded(CLSID_VyxSystem, IVyxBase::iid, [&] { ... return S_OK; });
//   }
#pragma once

#include <functional>
#include <new>
#include <type_traits>

#include "com/com_error.h"
#include "com/report_error.h"

namespace com {

namespace detail {
// A ComError from a nested call: its error object goes back on the thread.
HRESULT PassOn(const ComError& error) noexcept;
HRESULT ReportException(const CLSID& source, const IID& iid, const char* what) noexcept;
}  // namespace detail

// Runs `body` (returning an HRESULT, or nothing for S_OK) and turns what it
// throws into a code: std::bad_alloc -> E_OUTOFMEMORY (no error object),
// ComError -> its code and error object, any other std::exception -> E_FAIL
// with what() as the error description, anything else -> E_FAIL.
template <class F>
HRESULT Guarded(const CLSID& source, const IID& iid, F&& body) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      std::invoke(body);
      return S_OK;
    } else {
      return std::invoke(body);
    }
  } catch (const std::bad_alloc&) {
    SetErrorInfo(0, nullptr);
    return E_OUTOFMEMORY;
  } catch (const ComError& error) {
    return detail::PassOn(error);
  } catch (const std::exception& error) {
    return detail::ReportException(source, iid, error.what());
  } catch (...) {
    SetErrorInfo(0, nullptr);
    return E_FAIL;
  }
}

// The same for code that has no class to name as the error's source.
template <class F>
HRESULT Guarded(F&& body) noexcept {
  return Guarded(CLSID_NULL, IID_NULL, std::forward<F>(body));
}

}  // namespace com
