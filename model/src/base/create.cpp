/*
 * Turns an exception caught during object creation into E_FAIL with error information.
 */
#include "base/create.h"

#include <string>

#include "errors/report.h"

namespace quendo {

HRESULT ReportCreationFailure(const char* what) noexcept {
  constexpr std::string_view kText = "Creating the object failed.";
  if (!what || !*what) return ReportModelError(E_FAIL, CLSID_NULL, IUnknown::iid, kText);
  try {
    return ReportModelError(E_FAIL, CLSID_NULL, IUnknown::iid, "Creating the object failed: " + std::string(what));
  } catch (const std::bad_alloc&) {
    // Joining the text can itself run out of memory; the fixed text needs no std::string.
    return ReportModelError(E_FAIL, CLSID_NULL, IUnknown::iid, kText);
  }
}

}  // namespace quendo
