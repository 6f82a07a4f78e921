// ReportError, and the conversions Guarded makes of what a body throws.
#include "com/report_error.h"

#include <atomic>
#include <new>

#include "com/com_ptr.h"
#include "com/guarded.h"

namespace {

std::atomic<com::ProgIdLookup> g_progIdLookup{nullptr};

std::u16string SourceName(const CLSID& source) {
  if (source == CLSID_NULL) return {};
  if (const com::ProgIdLookup lookup = g_progIdLookup.load()) {
    std::string progId = lookup(source);
    if (!progId.empty()) return com::Utf8ToUtf16(progId);
  }
  return com::Utf8ToUtf16(com::FormatGuid(source));
}

}  // namespace

namespace com {

void SetProgIdLookup(ProgIdLookup lookup) noexcept { g_progIdLookup.store(lookup); }

HRESULT ReportError(HRESULT code, const CLSID& source, const IID& iid, std::u16string_view description) noexcept {
  try {
    CComPtr<ICreateErrorInfo> created;
    if (FAILED(CreateErrorInfo(&created))) throw std::bad_alloc();
    std::u16string sourceText = SourceName(source);
    std::u16string descriptionText(description);
    created->SetGUID(iid);
    created->SetSource(sourceText.data());
    created->SetDescription(descriptionText.data());
    SetErrorInfo(0, created.As<IErrorInfo>());
  } catch (...) {
    // Short of memory: no stale object may stand for this failure.
    SetErrorInfo(0, nullptr);
  }
  return code;
}

HRESULT ReportError(HRESULT code, const CLSID& source, const IID& iid, std::string_view description) noexcept {
  try {
    return ReportError(code, source, iid, std::u16string_view(Utf8ToUtf16(description)));
  } catch (...) {
    SetErrorInfo(0, nullptr);
    return code;
  }
}

namespace detail {

HRESULT PassOn(const ComError& error) noexcept {
  SetErrorInfo(0, error.ErrorInfo());
  return error.Error();
}

HRESULT ReportException(const CLSID& source, const IID& iid, const char* what) noexcept {
  return ReportError(E_FAIL, source, iid, std::string_view(what ? what : ""));
}

}  // namespace detail
}  // namespace com
