// The Control Panel's entry: its answers to each message and the record it
// fills for the Control Panel's list.
#include <gtest/gtest.h>

#include <cstring>

#include "vorq_cpl.h"

namespace {

// Calls CPlApplet directly, with no window, and compares its return values and the bytes it leaves
// in the caller's record. Message 99 is no Control Panel message and still gets 1.
TEST(CplEntryTest, EachMessageGetsItsAnswer) {
  struct Case {
    UINT message;
    LONG answer;
  };
  const Case cases[] = {{CPL_INIT, 1}, {CPL_GETCOUNT, 1}, {CPL_INQUIRE, 0}, {CPL_SELECT, 1},
                        {CPL_STOP, 1}, {CPL_EXIT, 0},     {99, 1}};
  for (const Case& c : cases) EXPECT_EQ(CPlApplet(nullptr, c.message, 0, 0), c.answer) << c.message;
}

TEST(CplEntryTest, NewInquireFillsTheNameAndDescriptionAndInquireNothing) {
  NEWCPLINFOA info;
  // The 0x5A fill makes a field that CPL_NEWINQUIRE leaves unwritten fail its check, and any write
  // by CPL_INQUIRE show in the comparison.
  std::memset(&info, 0x5A, sizeof info);
  NEWCPLINFOA untouched = info;
  EXPECT_EQ(CPlApplet(nullptr, CPL_INQUIRE, 0, reinterpret_cast<std::intptr_t>(&untouched)), 0);
  EXPECT_EQ(std::memcmp(&untouched, &info, sizeof info), 0);
  EXPECT_EQ(CPlApplet(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<std::intptr_t>(&info)), 0);
  // Five 4-byte fields and texts of 32, 64 and 128 bytes: 20 + 224 = 244.
  EXPECT_EQ(info.dwSize, 244u);
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(info.dwHelpContext, 0u);
  EXPECT_EQ(info.lData, 0);
  EXPECT_EQ(info.hIcon, 129u);
  EXPECT_STREQ(info.szName, "Vyx* Configuration");
  EXPECT_STREQ(info.szInfo, "Vyx* Driver Configuration Utility");
  EXPECT_STREQ(info.szHelpFile, "");
}

}  // namespace
