#include "drivers/common/log/log_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace drivers::common {
namespace {

std::string takeAll(LogRing& ring) {
  std::string text(LogRing::kCapacity, '\0');
  text.resize(ring.take(text).copied);
  return text;
}

TEST(DriverLogRing, ReadsUnreadTextInOrderAndAdvances) {
  LogRing ring;
  ring.append("abcdefghij");
  ring.append("klmno");
  char out[4];
  const auto first = ring.take(out);
  EXPECT_EQ(first.copied, 4u);
  EXPECT_EQ(first.unread, 11u);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(takeAll(ring), "efghijklmno");
  EXPECT_EQ(ring.unread(), 0u);
}

// An empty text and an empty buffer (both without storage) move nothing.
TEST(DriverLogRing, NothingAppendedOrTakenMovesNothing) {
  LogRing ring;
  ring.append("abc");
  ring.append(std::string_view{});
  const auto taken = ring.take({});
  EXPECT_EQ(taken.copied, 0u);
  EXPECT_EQ(taken.unread, 3u);
  EXPECT_EQ(takeAll(ring), "abc");
}

TEST(DriverLogRing, TextAcrossTheEndComesBackInOrder) {
  LogRing ring;
  std::string filler(LogRing::kCapacity - 6, 'x');
  ring.append(filler);
  EXPECT_EQ(takeAll(ring), filler);
  ring.append("0123456789AB");  // wraps after 6 bytes
  EXPECT_EQ(takeAll(ring), "0123456789AB");
}

TEST(DriverLogRing, AWriterThatOvertakesTheReaderDropsTheOldestText) {
  LogRing ring;
  ring.append("old-");
  ring.append(std::string(LogRing::kCapacity - 2, 'n'));
  ring.append("END");
  EXPECT_EQ(ring.unread(), LogRing::kCapacity);
  const std::string text = takeAll(ring);
  ASSERT_EQ(text.size(), LogRing::kCapacity);
  // Only the newest kCapacity bytes are left: "old-" is gone.
  EXPECT_EQ(text.substr(0, 2), "nn");
  EXPECT_EQ(text.substr(text.size() - 3), "END");
}

TEST(DriverLogRing, TakeWithEmptyCopiesThenDropsTheRest) {
  LogRing ring;
  ring.append("0123456789");
  char out[3];
  const auto taken = ring.take(out, true);
  EXPECT_EQ(taken.copied, 3u);
  EXPECT_EQ(taken.unread, 0u);
  EXPECT_EQ(ring.unread(), 0u);
}

TEST(DriverLogRing, ConcurrentWritersAndAReaderLoseNoWholeLineAndKeepEachWritersOrder) {
  LogRing ring;
  constexpr int kWriters = 4;
  constexpr int kLines = 2000;
  std::string collected;
  std::atomic<int> done{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&ring, &done, w] {
      for (int i = 0; i < kLines; ++i) ring.append("w" + std::to_string(w) + ":" + std::to_string(i) + ";");
      ++done;
    });
  }
  std::thread reader([&] {
    char chunk[97];
    while (done < kWriters || ring.unread() > 0) {
      const auto taken = ring.take(chunk);
      collected.append(chunk, taken.copied);
    }
  });
  for (auto& writer : writers) writer.join();
  reader.join();
  // The ring never fills here, so every line arrives whole and in its
  // writer's order.
  std::vector<int> next(kWriters, 0);
  std::size_t start = 0;
  int lines = 0;
  while (start < collected.size()) {
    const std::size_t end = collected.find(';', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = collected.substr(start, end - start);
    const int writer = line[1] - '0';
    ASSERT_EQ(line, "w" + std::to_string(writer) + ":" + std::to_string(next[writer]));
    ++next[writer];
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, kWriters * kLines);
}

}  // namespace
}  // namespace drivers::common
