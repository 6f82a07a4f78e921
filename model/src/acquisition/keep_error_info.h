// Keeps the thread's error object across a clean-up step, so that a caller
// sees the text of the failure that made the clean-up necessary.
#pragma once

#include "com/com_ptr.h"
#include "com/error_info.h"

namespace quendo {

class KeepErrorInfo {
 public:
  KeepErrorInfo() noexcept { GetErrorInfo(0, &info_); }
  ~KeepErrorInfo() { SetErrorInfo(0, info_); }
  KeepErrorInfo(const KeepErrorInfo&) = delete;
  KeepErrorInfo& operator=(const KeepErrorInfo&) = delete;

 private:
  CComPtr<IErrorInfo> info_;
};

}  // namespace quendo
