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
            "quendo-server: connections from local user 1000 dropped and not written since the last such line: 1 "
            "dropped (it had sent nothing when the handshake stage was full); 2 dropped (its ClientHello had not "
            "come within 3 s)\n"
            "quendo-server: dropped a connection from 127.0.0.1 (local user 1000): its ClientHello had not come "
            "within 3 s\n");
}

}  // namespace
