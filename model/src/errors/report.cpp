// ReportModelError and ReportHardwareError.
#include "errors/report.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "com/automation.h"
#include "com/com_ptr.h"
#include "com/error_info.h"
#include "com/report_error.h"
#include "errors/message_table.h"
#include "quendo/errors.h"

namespace quendo {

namespace {

constexpr std::string_view kUnknownError = "An unknown error occurred.";

// Hardware-API error numbers with a model code and text of their own.
struct HardwareError {
  LONG apiError;
  HRESULT code;
  std::string_view text;
};

constexpr std::array kHardwareErrors = std::to_array<HardwareError>({
    {19, VYX_E_INVALID_START_LEVEL,
     "The SelectedStart condition has an invalid level.  Change the value, considering the SelectedRange, "
     "EngrUnits, and any user scaling (mx + b)."},
    {20, VYX_E_INVALID_VALUE, "Invalid channel in the scan list (VqxError 0x14)."},
    {48, VYX_E_MEMORY_LOCK, "Cannot lock allocated memory from operating system (VqxError 0x30)."},
    {49, VYX_E_MEMORY_HANDLE, "Cannot get a memory handle from operating system (VqxError 0x31)."},
    {99, VYX_E_ARMED, "Operation not available while the acquisition is armed."},
    {101, VYX_E_ACQ_SETUP, "Invalid acquisition mode (VqxError 0x65)."},
    {137, VYX_E_ACQ_SETUP, "The start condition channel is not is the scan list (VqxError 0x89)."},
});

}  // namespace

std::string_view MessageText(UINT id) noexcept {
  const auto table = MessageTable();
  const auto found = std::ranges::find(table, id, &Message::id);
  return found == table.end() ? std::string_view() : found->text;
}

std::string_view ModelErrorText(HRESULT code) noexcept {
  const auto table = CodeTextTable();
  const auto found = std::ranges::find(table, code, &CodeText::code);
  if (found == table.end()) return kUnknownError;
  return found->messageId != 0 ? MessageText(found->messageId) : found->text;
}

HRESULT ReportModelError(HRESULT code, const CLSID& source, const IID& iid) noexcept {
  return com::ReportError(code, source, iid, ModelErrorText(code));
}

HRESULT ReportModelError(HRESULT code, const CLSID& source, const IID& iid, std::string_view text) noexcept {
  return com::ReportError(code, source, iid, text);
}

HRESULT ReportHardwareError(LONG apiError, const CLSID& source, const IID& iid) noexcept {
  if (apiError == 0) return S_OK;
  const auto found = std::ranges::find(kHardwareErrors, apiError, &HardwareError::apiError);
  if (found != kHardwareErrors.end()) return com::ReportError(found->code, source, iid, found->text);
  try {
    const std::string text = "Configuration error (VqxError " + std::to_string(static_cast<DWORD>(apiError)) + ").";
    return com::ReportError(E_INVALIDARG, source, iid, text);
  } catch (const std::bad_alloc&) {
    SetErrorInfo(0, nullptr);
    return VYX_E_OUT_OF_MEMORY;
  }
}

HRESULT ReportAsCalled(HRESULT code, const CLSID& source, const IID& iid) noexcept {
  CComPtr<IErrorInfo> pending;
  if (GetErrorInfo(0, &pending) != S_OK || !pending) return code;
  BSTR text = nullptr;
  if (FAILED(pending->GetDescription(&text))) return code;
  const std::u16string_view view = com::BstrView(text);
  HRESULT reported = code;
  try {
    reported = ReportModelError(code, source, iid, com::Utf16ToUtf8(view));
  } catch (const std::bad_alloc&) {
    SetErrorInfo(0, pending);
  }
  SysFreeString(text);
  return reported;
}

}  // namespace quendo
