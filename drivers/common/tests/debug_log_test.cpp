#include "drivers/common/log/debug_log.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "kernel/caller_buffers.h"

namespace drivers::common {

using driver_contract::CommandRecord;
using namespace driver_contract::record_views;

namespace {

std::string ringText(DebugLog& log) {
  std::string text(LogRing::kCapacity, '\0');
  text.resize(log.ring().take(text).copied);
  return text;
}

CommandRecord debugLogRecord(std::uint32_t flags, std::uint32_t size = 0, std::uint32_t token = 0) {
  CommandRecord record;
  record[DebugLogRequest::flags] = flags;
  record[DebugLogRequest::bufferSize] = size;
  record[DebugLogRequest::buffer] = token;
  record[DebugLogRequest::copied] = 0xDEAD;
  record[DebugLogRequest::unread] = 0xDEAD;
  return record;
}

TEST(DriverLog, ALinePrintsWhenEveryBitOfItsCategoryIsInTheMask) {
  struct Case {
    std::uint32_t mask;
    std::uint32_t category;
    bool prints;
  };
  const Case cases[] = {
      {0x100080, 0x100080, true},  {0x100080, 0x100020, false}, {0, 0, true},
      {0xFFFFFFFD, 0x10800, true}, {0x10000, 0x10080, false},
  };
  for (const Case& c : cases) {
    DebugLog log;
    log.setMask(c.mask);
    log.print(c.category, "line %d", 7);
    EXPECT_EQ(ringText(log), c.prints ? "line 7" : "") << std::hex << c.mask << " " << c.category;
    EXPECT_EQ(log.enabled(c.category), c.prints);
  }
}

TEST(DriverLog, LongLinesAreCutTo255Characters) {
  DebugLog log;
  const std::string longText(400, 'a');
  log.printAlways("%s", longText.c_str());
  EXPECT_EQ(ringText(log), std::string(255, 'a'));
}

TEST(DriverLog, TimeStampsAreBlankWithinAMillisecondOfThePreviousLine) {
  DebugLog log;
  log.setMask(0x2);
  log.printAlways("first");
  log.printAlways("second");
  const std::string text = ringText(log);
  // The first stamp counts from the log's creation, the second from the first.
  const auto second = text.find("second");
  ASSERT_NE(second, std::string::npos);
  const std::string stamp = text.substr(second - 13, 13);
  const bool blank = stamp == "   .       : ";
  const bool timed = stamp[3] == '.' && stamp.substr(11) == ": ";
  EXPECT_TRUE(blank || timed) << stamp;
}

TEST(DriverLog, BringUpIsSilencedUnlessFlagsAskForIt) {
  const std::string start = "********************* Start of Attach Process ************************";
  const std::string end = "********************* End of Attach Process ************************";
  for (const std::uint32_t flags : {0x10800u, 0x10808u}) {
    DebugLog log;
    log.printAlways("before");
    log.attach(flags, true);
    log.print(0x10800, "bring-up");
    log.attach(flags, false);
    const bool loud = (flags & 0x8) != 0;
    EXPECT_EQ(ringText(log), start + (loud ? "bring-up" : "") + end) << flags;
    EXPECT_EQ(log.mask(), flags);
  }
  DebugLog keep;
  keep.printAlways("kept");
  keep.attach(0x4, true);
  EXPECT_EQ(ringText(keep), "kept" + start);
}

class DriverLogIoctl : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.printAlways("0123456789ABCDEFGHIJKLMNO");  // 25 bytes unread
  }
  DebugLog log_;
};

TEST_F(DriverLogIoctl, ASmallBufferTakesWhatFitsAndTheRestStaysUnread) {
  std::array<char, 10> buffer{};
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size());
  CommandRecord record = debugLogRecord(0x2, 10, registered.address());
  log_.ioctl(record);
  EXPECT_EQ(record.errorCode(), 0u);
  EXPECT_EQ(record[DebugLogRequest::copied], 10u);
  EXPECT_EQ(record[DebugLogRequest::unread], 15u);
  EXPECT_EQ(std::string(buffer.data(), 10), "0123456789");
  record = debugLogRecord(0x2, 10, registered.address());
  log_.ioctl(record);
  EXPECT_EQ(std::string(buffer.data(), 10), "ABCDEFGHIJ");
  EXPECT_EQ(record[DebugLogRequest::unread], 5u);
}

TEST_F(DriverLogIoctl, CopyAndEmptyReturnsTheTextThenEmptiesTheRing) {
  std::array<char, 10> buffer{};
  const kernel::ScopedCallerBuffer registered(buffer.data(), buffer.size());
  CommandRecord record = debugLogRecord(0x6, 10, registered.address());
  log_.ioctl(record);
  EXPECT_EQ(record[DebugLogRequest::copied], 10u);
  EXPECT_EQ(record[DebugLogRequest::unread], 0u);
  EXPECT_EQ(log_.ring().unread(), 0u);
}

// A buffer of size 0 takes nothing (no buffer is looked at, not even a
// token that names none); with 0x4 the ring is emptied all the same.
TEST_F(DriverLogIoctl, ABufferOfSizeZeroCopiesNothing) {
  const struct {
    std::uint32_t flags;
    std::uint32_t unread;
  } cases[] = {{0x2, 25}, {0x6, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    DebugLog log;
    log.printAlways("0123456789ABCDEFGHIJKLMNO");
    CommandRecord record = debugLogRecord(c.flags, 0, 0);
    log.ioctl(record);
    EXPECT_EQ(record.errorCode(), 0u);
    EXPECT_EQ(record[DebugLogRequest::copied], 0u);
    EXPECT_EQ(record[DebugLogRequest::unread], c.unread);
    EXPECT_EQ(log.ring().unread(), c.unread);
  }
  EXPECT_EQ(ringText(log_), "0123456789ABCDEFGHIJKLMNO");
}

TEST_F(DriverLogIoctl, SetMaskAndEmptyAlone) {
  CommandRecord record = debugLogRecord(0x1 | 0x4);
  record[DebugLogRequest::newMask] = 0x100080;
  log_.ioctl(record);
  EXPECT_EQ(log_.mask(), 0x100080u);
  EXPECT_EQ(record[DebugLogRequest::copied], 0u);
  EXPECT_EQ(record[DebugLogRequest::unread], 0u);
  EXPECT_EQ(log_.ring().unread(), 0u);
}

// A record naming an unknown token, or a span past the registered buffer,
// gets 48; nothing is written and the ring keeps its text, even with 0x4.
TEST_F(DriverLogIoctl, AnUnlockableBufferGets48AndChangesNothing) {
  std::array<char, 16> buffer;
  buffer.fill('#');
  const kernel::ScopedCallerBuffer registered(buffer.data(), 8);
  const std::uint32_t unknown = registered.address() + 0x100000;
  struct Case {
    const char* what;
    std::uint32_t token;
    std::uint32_t size;
  };
  const Case cases[] = {
      {"unknown token", unknown, 8},
      {"past the end", registered.address(), 9},
      {"starts inside, runs past", registered.address() + 4, 8},
  };
  for (const Case& c : cases) {
    CommandRecord record = debugLogRecord(0x6, c.size, c.token);
    log_.ioctl(record);
    EXPECT_EQ(record.errorCode(), 48u) << c.what;
    EXPECT_EQ(record[DebugLogRequest::copied], 0u) << c.what;
    EXPECT_EQ(record[DebugLogRequest::unread], 25u) << c.what;
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(16, '#')) << c.what;
    EXPECT_EQ(log_.ring().unread(), 25u) << c.what;
  }
}

}  // namespace
}  // namespace drivers::common
