/*
 * Looks up an acquisition's state number in one small table to get its status bar text, and
 * formats the scan counter shown with it.
 */
#include "views/acquisition_status.h"

#include <cstdio>

namespace explorer {

namespace {

struct StatusKind {
  LONG kind;
  const char* text;
};
constexpr StatusKind kStatusKinds[] = {
    {kStatusCompleted, "Acquisition Completed"}, {kStatusSystemAbort, "System Abort"},
    {kStatusUserAbort, "User Abort"},           {kStatusAcquiring, "Acquiring Data"},
    {kStatusWaitingForStart, "Waiting for Start"},
};

}  // namespace

std::optional<std::string> StatusKindText(LONG kind) {
  for (const StatusKind& status : kStatusKinds) {
    if (status.kind == kind) return status.text;
  }
  // Kind 1, for instance, has no row, so the caller must test the result.
  return std::nullopt;
}

std::string ScanCountText(LONG scans) {
  char text[32];
  std::snprintf(text, sizeof text, "Scan: %ld", static_cast<long>(scans));
  return text;
}

}  // namespace explorer
