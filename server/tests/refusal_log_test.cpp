// The server's log of connections it did not serve: one line per origin and
// kind of end in each interval, and the connections not written counted
// each under its reason, written before the next such line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "refusal_log.h"

namespace {

using server::RefusalLog;

TEST(RefusalLog, CountsWhatItDidNotWriteUnderItsOwnReason) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  const RefusalLog::Clock::time_point start{std::chrono::hours(1)};
  const auto at = [&](int seconds) { return start + std::chrono::seconds(seconds); };
  {
    RefusalLog log(out, std::chrono::seconds(10));
    const std::string user = "local user 1000", shown = "127.0.0.1 (local user 1000)";
    log.Note(user, shown, "refused", "wrong key: the peer does not hold this server's secret", at(0));
    for (int i = 1; i <= 3; ++i) log.Note(user, shown, "dropped", "its ClientHello had not come within 3 s", at(i));
    log.Note(user, shown, "dropped", "it had sent nothing when the handshake stage was full", at(4));
    log.Note(user, shown, "refused", "wrong key: the peer does not hold this server's secret", at(5));
    log.Note("203.0.113.7", "203.0.113.7", "lost", "the peer closed the connection during its TLS handshake", at(6));
    log.Note(user, shown, "dropped", "its ClientHello had not come within 3 s", at(12));
  }
  std::fclose(out);
  const std::string written(text, size);
  std::free(text);
  EXPECT_EQ(written,
            "quendo-server: refused a connection from 127.0.0.1 (local user 1000): wrong key: the peer does not "
            "hold this server's secret\n"
            "quendo-server: dropped a connection from 127.0.0.1 (local user 1000): its ClientHello had not come "
            "within 3 s\n"
            "quendo-server: lost a connection from 203.0.113.7: the peer closed the connection during its TLS "
            "handshake\n"
            "quendo-server: 4 more connections not served and not written since: 1 dropped (it had sent nothing "
            "when the handshake stage was full); 2 dropped (its ClientHello had not come within 3 s); 1 refused "
            "(wrong key: the peer does not hold this server's secret)\n"
            "quendo-server: dropped a connection from 127.0.0.1 (local user 1000): its ClientHello had not come "
            "within 3 s\n");
}

// Short connections from 300 IPv6 /64s for a minute: a few lines every
// interval in all, whatever the number of origins, and every connection
// counted.
TEST(RefusalLog, BoundsTheWholeLogNotOnlyEachOrigin) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  const RefusalLog::Clock::time_point start{std::chrono::hours(1)};
  constexpr int kOrigins = 300, kSeconds = 60;
  {
    RefusalLog log(out, std::chrono::seconds(10));
    for (int tenth = 0; tenth < kSeconds * 10; ++tenth) {
      for (int origin = 0; origin < kOrigins; ++origin) {
        const std::string prefix = "2001:db8:" + std::to_string(origin) + "::/64";
        log.Note(prefix, "2001:db8:" + std::to_string(origin) + "::1 (counted in " + prefix + ")", "lost",
                 "the peer closed it before its ClientHello had come", start + std::chrono::milliseconds(100 * tenth));
      }
    }
    // The last interval's counts come with the next line.
    log.Note("203.0.113.7", "203.0.113.7", "refused", "wrong key", start + std::chrono::seconds(kSeconds + 10));
  }
  std::fclose(out);
  const std::string written(text, size);
  std::free(text);
  std::size_t lines = 0, single = 0, counted = 0;
  for (std::size_t at = 0, end; (end = written.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = written.substr(at, end - at);
    ++lines;
    if (line.find(" a connection from ") != std::string::npos) {
      ++single;
    } else if (const auto more = line.find("quendo-server: "); more != std::string::npos) {
      counted += std::stoul(line.substr(more + 15));
    }
  }
  const std::size_t intervals = kSeconds / 10 + 1;
  EXPECT_LE(lines, intervals * (RefusalLog::kLinesPerInterval + 1)) << written;
  EXPECT_EQ(single + counted, std::size_t{kOrigins} * kSeconds * 10 + 1) << written;
}

}  // namespace
