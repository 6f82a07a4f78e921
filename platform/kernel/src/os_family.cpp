#include "kernel/os_family.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kernel {
namespace {

OsFamily FromEnvironment() {
  const char* value = std::getenv("QUENDO_OS_FAMILY");
  return value && std::strcmp(value, "9x") == 0 ? OsFamily::Windows9x : OsFamily::WindowsNT;
}

std::atomic<OsFamily>& Family() {
  static std::atomic<OsFamily> family{FromEnvironment()};
  return family;
}

}  // namespace

OsFamily CurrentOsFamily() { return Family().load(); }
void SetOsFamily(OsFamily family) { Family().store(family); }

OsVersion CurrentOsVersion() {
  // Windows 2000 and Windows 98 Second Edition.
  return CurrentOsFamily() == OsFamily::WindowsNT ? OsVersion{5, 0, 2195, 2} : OsVersion{4, 10, 2222, 1};
}

}  // namespace kernel

BOOLEAN PsGetVersion(ULONG* majorVersion, ULONG* minorVersion, ULONG* buildNumber, UNICODE_STRING* csdVersion) {
  const kernel::OsVersion version = kernel::CurrentOsVersion();
  if (majorVersion) *majorVersion = version.major;
  if (minorVersion) *minorVersion = version.minor;
  if (buildNumber) *buildNumber = version.build;
  if (csdVersion) csdVersion->Length = 0;
  return FALSE;
}
