/*
 * Turns a failed call's number into a stored last error, a stored reason and a report. The number
 * goes to the handle's slot when the handle table accepts it, else to a thread-local; the reason
 * is kept per thread in either case. The report then goes to the current handler, which starts out
 * as a line on standard error.
 */
#include "error_report.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "handle_table.h"

namespace vorq::api {
namespace {

struct ErrorText {
  LONG number;
  std::string_view meaning;
  // The meaning is what the caller's user is told: the failure's reason
  // when the failing call knows no other.
  bool toUser = false;
};

// Rows must stay in ascending number order, since findText does a binary search. Two rows with one
// number would pass the assertion below, but only the first would be found.
constexpr ErrorText kErrorTexts[] = {
    {VYX_ERROR_NOT_ONLINE, VYX_TEXT_NOT_ONLINE, true},
    {VYX_ERROR_OVERRUN, "the hardware lost samples (overrun)"},
    {VYX_ERROR_START_TRIGGER_LEVEL, "a trigger level the device cannot take"},
    {VYX_ERROR_TRANSFER_BUFFER_FULL, "the transfer buffer was full: scans were lost"},
    {VYX_ERROR_CONNECTION_LOST, "the connection to the device's computer failed or was lost"},
    {VYX_ERROR_NOT_SET_UP, "an earlier call is missing (scan list or transfer buffer)"},
    {VYX_ERROR_DRIVER_CALL, "the driver host refused the request"},
    {VYX_ERROR_INTERNAL, "the library could not complete the call"},
    {VYX_ERROR_BAD_HANDLE, "not an open handle"},
    {VYX_ERROR_NO_SUCH_DEVICE, "no configured device bears the name"},
    {VYX_ERROR_NAME_TOO_LONG, "the device name is too long"},
    {VYX_ERROR_NO_DRIVER, "the device's family cannot be opened yet"},
    {VYX_ERROR_DRIVER_NOT_STARTED, "the device's driver did not start"},
    {VYX_ERROR_NOT_PRESENT, "the driver found no such device"},
    {VYX_ERROR_OPEN_FAILED, "the driver refused to open the device"},
    {VYX_ERROR_BAD_ARGUMENT, "a null pointer or a buffer too small"},
    {VYX_ERROR_LOCKED, "the device is in use by another opener"},
    {VYX_ERROR_NO_LOCKS, "no cross-process lock can be had, so no device can be opened"},
};
static_assert(std::ranges::is_sorted(kErrorTexts, {}, &ErrorText::number));

const ErrorText* findText(LONG errorNumber) {
  const auto* found = std::ranges::lower_bound(kErrorTexts, errorNumber, {}, &ErrorText::number);
  return found != std::end(kErrorTexts) && found->number == errorNumber ? found : nullptr;
}

void report(const char* function, LONG handle, LONG errorNumber, const std::string& reason) {
  const std::string_view meaning = errorMeaning(errorNumber);
  // A string_view promises no NUL, hence the explicit length; the joined reason is a temporary
  // that lives until fprintf returns.
  std::fprintf(stderr, "vorq: %s (handle %d): error %d%s%.*s%s%s\n", function, static_cast<int>(handle),
               static_cast<int>(errorNumber), meaning.empty() ? "" : ": ", static_cast<int>(meaning.size()),
               meaning.data(), reason.empty() ? "" : " (", reason.empty() ? "" : (reason + ")").c_str());
}

// The default handler; fail() calls report() in its place to name the export.
void reportOnStandardError(LONG handle, LONG errorNumber) { report("vyx", handle, errorNumber, {}); }

std::atomic<VyxErrorHandler> gHandler{reportOnStandardError};
thread_local LONG tLastError = VYX_ERROR_NONE;
thread_local std::string tLastReason;

}  // namespace

std::string_view errorMeaning(LONG errorNumber) {
  const ErrorText* text = findText(errorNumber);
  return text ? text->meaning : std::string_view{};
}

LONG fail(const char* function, LONG handle, LONG errorNumber, const std::string& reason) {
  // A handle that is not open has no slot of its own: the thread's takes it.
  if (handle == VYX_INVALID_HANDLE || !handles().setLastError(handle, errorNumber)) tLastError = errorNumber;
  // The reason is the thread's, whatever failed: the caller asks for it
  // right after the call.
  const ErrorText* text = findText(errorNumber);
  // Without a reason, VYX_ERROR_NOT_ONLINE stores its meaning, while VYX_ERROR_LOCKED stores an
  // empty string, which wipes the reason of an earlier failure.
  tLastReason = !reason.empty() || !text || !text->toUser ? reason : std::string(text->meaning);
  // Loaded once, so a concurrent setErrorHandler cannot change the pointer between the tests and
  // the call. A null handler silences the report, but the error stays recorded.
  const VyxErrorHandler handler = gHandler.load();
  if (handler == reportOnStandardError) {
    report(function, handle, errorNumber, reason);
  } else if (handler != nullptr) {
    handler(handle, errorNumber);
  }
  return errorNumber;
}

LONG threadLastError() { return tLastError; }

// Refers to the thread's own string, which its next failure overwrites; copy the text to keep it.
const std::string& threadLastReason() { return tLastReason; }

void setErrorHandler(VyxErrorHandler handler) { gHandler = handler; }

}  // namespace vorq::api
