// ComError and the functions that raise it.
#include "com/com_error.h"

#include <cstdio>

namespace com {

namespace {

std::u16string TakeText(HRESULT (IErrorInfo::*getter)(BSTR*), IErrorInfo& info) {
  BSTR text = nullptr;
  if (FAILED((info.*getter)(&text))) return {};
  std::u16string copy(BstrView(text));
  SysFreeString(text);
  return copy;
}

}  // namespace

ComError::ComError(HRESULT code, CComPtr<IErrorInfo> info) : code_(code), info_(std::move(info)) {
  if (info_) {
    info_->GetGUID(&guid_);
    descriptionW_ = TakeText(&IErrorInfo::GetDescription, *info_);
    sourceW_ = TakeText(&IErrorInfo::GetSource, *info_);
    description_ = Utf16ToUtf8(descriptionW_);
    source_ = Utf16ToUtf8(sourceW_);
  }
  message_ = description_.empty() ? ErrorMessage(code_) : description_;
}

std::string ComError::ErrorMessage(HRESULT code) {
  std::string text = SystemMessage(code);
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with('\n')) {
    text.pop_back();
  }
  // Codes an interface defines for itself have no system text: they read
  // by their number past the dispatch range.
  const auto value = static_cast<DWORD>(code);
  if (value >= 0x80040201u && value <= 0x8004FFFFu && text.starts_with("Unknown error")) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "IDispatch error #%u", static_cast<unsigned>(value - 0x80040200u));
    return buffer;
  }
  return text;
}

void ThrowComError(HRESULT code) {
  CComPtr<IErrorInfo> info;
  GetErrorInfo(0, &info);
  throw ComError(code, std::move(info));
}

HRESULT ThrowIfFailed(HRESULT code) {
  if (FAILED(code)) ThrowComError(code);
  return code;
}

namespace {

// Whether `object` vouches through ISupportErrorInfo that `iid` reports errors.
bool ReportsErrors(IUnknown* object, REFIID iid) {
  CComPtr<ISupportErrorInfo> support;
  if (object) object->QueryInterface(ISupportErrorInfo::iid, reinterpret_cast<void**>(&support));
  return support && support->InterfaceSupportsErrorInfo(iid) == S_OK;
}

// Whether `object` answers `iid`.
bool Answers(IUnknown* object, REFIID iid) {
  if (!object) return false;
  CComPtr<IUnknown> face;
  return SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&face))) && face;
}

// Throws the failure; the pending error object, which stays pending for the
// displays that read the thread's object after a failed call, goes with it
// when `ours` says it is this call's.
template <class Ours>
[[noreturn]] void ThrowWithPending(HRESULT code, Ours ours) {
  CComPtr<IErrorInfo> pending;
  GetErrorInfo(0, &pending);
  SetErrorInfo(0, pending.Get());
  GUID failed{};
  if (pending && SUCCEEDED(pending->GetGUID(&failed)) && ours(failed)) throw ComError(code, std::move(pending));
  throw ComError(code);
}

}  // namespace

HRESULT ThrowIfFailed(HRESULT code, IUnknown* object, REFIID iid) {
  if (SUCCEEDED(code)) return code;
  if (ReportsErrors(object, iid)) ThrowComError(code);
  // Without the object's word, a pending error object may be an earlier
  // call's; one that names `iid` as the failing interface is this call's.
  ThrowWithPending(code, [&](const GUID& failed) { return failed == iid; });
}

HRESULT ThrowIfCallFailed(HRESULT code, IUnknown* object, REFIID iid) {
  if (SUCCEEDED(code)) return code;
  if (ReportsErrors(object, iid)) ThrowComError(code);
  // The slot was cleared before the call: a pending object is this call's,
  // whichever interface of the object it names (a method's error names the
  // interface that declares it, often a base or sibling of the one called).
  ThrowWithPending(code, [&](const GUID& failed) { return failed == iid || Answers(object, failed); });
}

void ForgetPendingError() noexcept { SetErrorInfo(0, nullptr); }

}  // namespace com
