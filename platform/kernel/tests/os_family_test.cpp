// The operating-system family the host presents.
#include <gtest/gtest.h>

#include "kernel/os_family.h"

namespace {

using kernel::OsFamily;

TEST(OsFamily, NtByDefaultAndSwitchable) {
  const OsFamily initial = kernel::CurrentOsFamily();
  kernel::SetOsFamily(OsFamily::WindowsNT);
  ULONG major = 0, minor = 9, build = 0;
  EXPECT_FALSE(PsGetVersion(&major, &minor, &build, nullptr));
  EXPECT_EQ(major, 5u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(kernel::CurrentOsVersion().platformId, 2u);

  kernel::SetOsFamily(OsFamily::Windows9x);
  EXPECT_EQ(kernel::CurrentOsFamily(), OsFamily::Windows9x);
  EXPECT_EQ(kernel::CurrentOsVersion().platformId, 1u);
  EXPECT_EQ(kernel::CurrentOsVersion().major, 4u);
  kernel::SetOsFamily(initial);
}

}  // namespace
