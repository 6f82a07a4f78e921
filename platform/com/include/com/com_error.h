// ComError: what a client catches when a call fails. It carries the HRESULT
// and, when the server left one, the thread's error object and its texts.
#pragma once

#include <exception>
#include <string>

#include "com/com_ptr.h"
#include "com/error_info.h"

namespace com {

class ComError : public std::exception {
 public:
  // `info` is the error object taken for this failure, or null.
  explicit ComError(HRESULT code, CComPtr<IErrorInfo> info = nullptr);

  HRESULT Error() const noexcept { return code_; }
  bool HasErrorInfo() const noexcept { return info_ != nullptr; }
  IErrorInfo* ErrorInfo() const noexcept { return info_.Get(); }

  // Texts of the error object; empty without one.
  const std::string& Description() const noexcept { return description_; }
  const std::u16string& DescriptionW() const noexcept { return descriptionW_; }
  const std::string& Source() const noexcept { return source_; }
  const std::u16string& SourceW() const noexcept { return sourceW_; }
  const GUID& Guid() const noexcept { return guid_; }

  // The system's text for the code.
  std::string ErrorMessage() const { return ErrorMessage(code_); }
  static std::string ErrorMessage(HRESULT code);
  // The description, or the system's text when there is none; what() answers the same.
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  HRESULT code_;
  CComPtr<IErrorInfo> info_;
  GUID guid_{};
  std::u16string descriptionW_;
  std::u16string sourceW_;
  std::string description_;
  std::string source_;
  std::string message_;
};

// Throws ComError for a failure, taking the thread's error object with it.
// Success codes (S_FALSE too) are returned.
HRESULT ThrowIfFailed(HRESULT code);

// As above, but takes the thread's error object only when `object` says
// through ISupportErrorInfo that `iid` reports errors. Otherwise the error
// object stays pending on the thread, and the error carries its texts only
// when it names `iid` as the interface that failed (an object left by a call
// on another interface is not this failure's). The call was made before this
// form could clear the slot, so a refusal whose object names a base or
// sibling interface keeps its text on the thread only: a program that wants
// every refusal's text in the error calls through MODEL_CALL
// (com/model_call.h), which clears the slot first.
HRESULT ThrowIfFailed(HRESULT code, IUnknown* object, REFIID iid);
template <class I>
HRESULT ThrowIfFailed(HRESULT code, I* object) {
  return ThrowIfFailed(code, object, I::iid);
}
template <class I>
HRESULT ThrowIfFailed(HRESULT code, const CComPtr<I>& object) {
  return ThrowIfFailed(code, object.Get(), I::iid);
}

// The wrapper's form (MODEL_CALL, com::Call), for a call made after
// ForgetPendingError: an error object pending now is the call's own, and it
// goes with the error when it names `iid` or any other interface `object`
// answers; otherwise as above.
HRESULT ThrowIfCallFailed(HRESULT code, IUnknown* object, REFIID iid);
template <class I>
HRESULT ThrowIfCallFailed(HRESULT code, const CComPtr<I>& object) {
  return ThrowIfCallFailed(code, object.Get(), I::iid);
}
// Clears the thread's error object before a call, so that no earlier call's
// object is taken for the call's.
void ForgetPendingError() noexcept;

// Throws ComError with the thread's error object, whatever the code.
[[noreturn]] void ThrowComError(HRESULT code);

}  // namespace com
