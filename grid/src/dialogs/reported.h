// How the control's dialogs run a step that may fail: a failure ends the
// step and goes to the host through the dialog's error event, with the
// model's error description when it left one.
#pragma once

#include <exception>
#include <functional>

#include "com/com_error.h"
#include "com/error_info.h"

namespace lumetra {

// True when the step ran to its end.
template <class Step>
bool Reported(const std::function<void(IErrorInfo*)>& error, Step&& step) {
  try {
    step();
    return true;
  } catch (const com::ComError& failure) {
    if (error) error(failure.ErrorInfo());
  } catch (const std::exception&) {
    CComPtr<IErrorInfo> info;
    GetErrorInfo(0, &info);
    if (error) error(info.Get());
  }
  return false;
}

}  // namespace lumetra
