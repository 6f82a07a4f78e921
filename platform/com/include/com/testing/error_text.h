// Takes the calling thread's error object in a test and answers its
// description, or `none` when the thread has none.
#pragma once

#include <string>
#include <string_view>

#include "com/ccombstr.h"
#include "com/com_ptr.h"
#include "com/error_info.h"

namespace com::testing {

inline std::string TakeErrorText(std::string_view none = "<none>") {
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::string(none);
  CComBSTR text;
  info->GetDescription(&text);
  return text.ToUtf8();
}

}  // namespace com::testing
