/*
 * Shows a COM failure to the user in one message box. The calling thread's pending error object is
 * preferred as a warning; without its description, the exception's own text appears as an error.
 */
#include "ui/display_com_error.h"

#include "com/ccombstr.h"
#include "kernel/client.h"
#include "ui/services/message_box.h"

namespace ui {
namespace {

std::string OwnText(const com::ComError& error) {
  return error.Description().empty() ? error.ErrorMessage() : error.Description();
}

}  // namespace

void DisplayComError(const com::ComError& error) {
  CComPtr<IErrorInfo> pending;
  // Fetching the object also clears it from the thread. S_FALSE, a success code, means none was
  // pending, hence the comparison with S_OK.
  const HRESULT taken = GetErrorInfo(0, &pending);
  if (taken == S_OK && pending) {
    BSTR description = nullptr;
    std::string text;
    if (SUCCEEDED(pending->GetDescription(&description))) text = com::Utf16ToUtf8(com::BstrView(description));
    SysFreeString(description);
    pending.Release();
    if (!text.empty()) {
      MessageBox(nullptr, text, kModelErrorCaption, MB_OK | MB_ICONWARNING);
    } else {
      MessageBox(nullptr, OwnText(error), kSystemErrorCaption, MB_OK | MB_ICONERROR);
    }
  } else {
    MessageBox(nullptr, OwnText(error), kSystemErrorCaption, MB_OK | MB_ICONERROR);
  }
  kernel::SetLastError(0);
}

}  // namespace ui
