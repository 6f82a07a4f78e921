#include "error_display.h"

#include <cerrno>
#include <string>

#include "com/ccombstr.h"
#include "message_box.h"

namespace scanlist_util {
namespace {

constexpr const char* kCaption = "Quendo error";

// The error's own description, or the platform's text for its code.
std::string OwnText(const com::ComError& error) {
  return error.Description().empty() ? error.ErrorMessage() : error.Description();
}

// Takes the thread's error object (which clears it) and shows its
// description; false when the thread has none.
bool ShowPendingErrorObject(const com::ComError& error) {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return false;
  CComBSTR description;
  info->GetDescription(&description);
  info.Release();
  std::string text = description.ToUtf8();
  if (text.empty()) text = OwnText(error);
  ShowMessageBox(text, kCaption, ui::MessageBoxIcon::Exclamation);
  SetErrorInfo(0, nullptr);
  return true;
}

}  // namespace

void dump_quendo_error(const com::ComError& error) {
  if (!ShowPendingErrorObject(error)) ShowMessageBox(OwnText(error), kCaption, ui::MessageBoxIcon::Stop);
  errno = 0;  // the thread's last-error value
}

void dump_error_object(const com::ComError& error) {
  ShowPendingErrorObject(error);
  errno = 0;
}

}  // namespace scanlist_util
