// The operating-system family the host presents: Windows NT (the default)
// or Windows 9x, for the builds and code paths that differ between the two
// (driver access, device lists, service handling). Set once at start-up,
// from code or from the environment variable QUENDO_OS_FAMILY ("nt" or
// "9x").
#pragma once

#include "kernel/nt_types.h"

namespace kernel {

enum class OsFamily { WindowsNT, Windows9x };

OsFamily CurrentOsFamily();
void SetOsFamily(OsFamily family);

// The version numbers a program or driver of that family sees.
struct OsVersion {
  ULONG major;
  ULONG minor;
  ULONG build;
  ULONG platformId;  // 1: Windows 9x, 2: Windows NT
};
OsVersion CurrentOsVersion();

}  // namespace kernel

// NT's version query for drivers; any pointer may be null. FALSE: a checked
// build (never).
BOOLEAN PsGetVersion(ULONG* majorVersion, ULONG* minorVersion, ULONG* buildNumber, UNICODE_STRING* csdVersion);
