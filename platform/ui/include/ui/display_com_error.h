// The one way the GUI reports a failed object-model call: the description of
// the thread's pending error object in a "Quendo error" box with the warning
// icon, or else the failure's own text in a "Qvn System error" box with the
// error icon. Runs on the thread that made the failed call, before any other
// COM call there.
#pragma once

#include <exception>

#include "com/com_error.h"
#include "com/error_info.h"
#include "ui/services/message_box.h"

namespace ui {

inline constexpr const char* kModelErrorCaption = "Quendo error";
inline constexpr const char* kSystemErrorCaption = "Qvn System error";

// Shows one box (without owner window) and clears the thread's last error.
void DisplayComError(const com::ComError& error);

// Runs `body`; a ComError it raises is shown with DisplayComError and ends
// it. Answers whether `body` ran to its end. An error object left on the
// thread by earlier work is dropped first, so that it can never stand for a
// failure of this body.
template <class Body>
bool CatchComError(Body&& body) {
  SetErrorInfo(0, nullptr);
  try {
    body();
    return true;
  } catch (const com::ComError& error) {
    DisplayComError(error);
    return false;
  }
}

// For the handlers Qt calls, which no exception may leave: a ComError is
// shown with DisplayComError, any other exception in an error box captioned
// with the application's name. Answers whether `body` ran to its end.
template <class Body>
bool GuardSlot(Body&& body) noexcept {
  try {
    return CatchComError(std::forward<Body>(body));
  } catch (const std::exception& failure) {
    try {
      AfxMessageBox(failure.what(), MB_OK | MB_ICONERROR);
    } catch (...) {
      // Nothing is left to report with.
    }
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace ui
