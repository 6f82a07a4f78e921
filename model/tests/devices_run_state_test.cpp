// A device's run state on its own, without a device around it: the scan
// counter and its wraps, the simulated signal, raw scans through the
// expansions into the ring and out to its readers, a full or overrun ring,
// the buffers kept from run to run, and the transfer thread started,
// stopped and joined once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "com/apartment.h"
#include "devices/run/device_run.h"
#include "devices_fake_expansion.h"

namespace devices_test {
namespace {

using quendo::DeviceRun;
using quendo::TransferWake;
using Reader = DeviceRun::Reader;

constexpr LONG kChannels = 2;

bool WaitDone(const TransferWake& wake) {
  return com::WaitPumping([&] { return wake.Done(); }, std::chrono::seconds(10)) == S_OK;
}

// A run of two listed channels from one expansion that keeps raw counts as
// they are, so every float read is the raw sample it came from.
class DeviceRunStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    expansion_ = com::Make<FakeExpansion>();
    expansion_->positions = {0, 1};
    expansion_->scale = 1.0f;
    expansions_ = {expansion_.Get()};
  }

  // Fetches `scans` raw scans whose sample of column i in scan j is
  // 100 x (first + j) + i, and converts them into the ring.
  DeviceRun::Conversion FetchAndConvert(std::size_t first, std::size_t scans, bool ignoreOverruns) {
    const std::span<std::int16_t> raw = run_.RawRoom(scans, kChannels);
    for (std::size_t j = 0; j < scans; ++j) {
      for (std::size_t i = 0; i < kChannels; ++i) {
        raw[j * kChannels + i] = static_cast<std::int16_t>(100 * (first + j) + i);
      }
    }
    run_.SetFetched(scans, kChannels);
    return run_.ConvertFetched(expansions_, kChannels, ignoreOverruns);
  }
  // The first value of each of the reader's next `scans` scans (the scan's number x 100).
  std::vector<float> ReadScanStarts(Reader reader, std::size_t scans, bool advance) {
    std::vector<float> values(run_.ScanFloats(scans));
    EXPECT_TRUE(run_.Read(reader, values, advance));
    std::vector<float> starts;
    for (std::size_t k = 0; k < values.size(); k += kChannels) starts.push_back(values[k]);
    return starts;
  }

  DeviceRun run_;
  CComPtr<FakeExpansion> expansion_;
  std::vector<IExpansion*> expansions_;
};

TEST_F(DeviceRunStateTest, AcquiredScansFollowTheLibraryCounterAcrossItsWraps) {
  struct Case {
    LONG samplesPerScan;
    std::vector<std::uint32_t> counters;
    double acquired;
  };
  const double scansPerWrapOf3 = std::ceil(4294967296.0 / 3);
  const Case cases[] = {
      {2, {0xFFFFFF00u, 200}, 2147483648.0 + 200},
      {3, {10, 20, 5}, scansPerWrapOf3 + 5},
      {1, {7, 7, 8}, 8},                          // the same value again is no wrap
      {0, {5, 4, 3}, 2 * 4294967296.0 + 3},       // no scan list yet counts as one sample a scan
      {2, {100, 50, 25, 30}, 2 * 2147483648.0 + 30},
  };
  for (const Case& c : cases) {
    run_.Begin(64, kChannels, false);
    double acquired = -1;
    for (const std::uint32_t counter : c.counters) acquired = run_.CountAcquired(counter, c.samplesPerScan);
    EXPECT_DOUBLE_EQ(acquired, c.acquired) << "samples per scan " << c.samplesPerScan;
    EXPECT_DOUBLE_EQ(run_.TotalScans(), c.acquired);
  }
  run_.Begin(64, kChannels, false);
  EXPECT_EQ(run_.TotalScans(), 0);
  EXPECT_EQ(run_.CountAcquired(1, 2), 1) << "a new run starts its counter afresh: no wrap from the last run's value";
}

TEST_F(DeviceRunStateTest, ASimulatedRunDeliversTheSquareWaveUpToItsStop) {
  run_.Begin(1000, kChannels, true);
  EXPECT_EQ(run_.SimulatedScansDue(2000000), 100000u) << "one step makes at most 100000 scans";
  const std::size_t due = run_.SimulatedScansDue(25);
  ASSERT_EQ(due, 25u);
  run_.RawRoom(due, kChannels);
  run_.GenerateTestSignal(due, kChannels);
  run_.SetFetched(due, kChannels);
  const DeviceRun::Conversion conversion = run_.ConvertFetched(expansions_, kChannels, false);
  EXPECT_TRUE(conversion.ran);
  EXPECT_EQ(conversion.result, S_OK);
  EXPECT_EQ(run_.SimulatedScansDue(25), 0u);
  EXPECT_EQ(run_.TotalScans(), 25);
  ASSERT_EQ(run_.AvailableScans(Reader::User), 25u);
  std::vector<float> values(run_.ScanFloats(25));
  ASSERT_TRUE(run_.Read(Reader::User, values, true));
  // Column 0 turns high at scan 10 and low at 20; column 1 one scan later.
  const struct {
    std::size_t scan;
    std::size_t column;
    float value;
  } expected[] = {{9, 0, -3}, {10, 0, 3}, {19, 0, 3}, {20, 0, -3}, {10, 1, -3}, {11, 1, 3}, {20, 1, 3}, {21, 1, -3}};
  for (const auto& e : expected) {
    EXPECT_EQ(values[e.scan * kChannels + e.column], e.value) << "scan " << e.scan << " column " << e.column;
  }
}

TEST_F(DeviceRunStateTest, ScansComeOutOfTheRingInOrderAcrossItsEnd) {
  run_.Begin(4 * kChannels, kChannels, false);  // a ring of four scans
  ASSERT_TRUE(FetchAndConvert(0, 3, false).ran);
  EXPECT_EQ(ReadScanStarts(Reader::User, 3, true), (std::vector<float>{0, 100, 200}));
  EXPECT_TRUE(run_.AllRead());
  ASSERT_FALSE(FetchAndConvert(3, 3, false).full) << "three scans fit the room the reader made";
  // The newest two, reaching back across the ring's end; nobody moves.
  std::vector<float> newest(run_.ScanFloats(2));
  ASSERT_TRUE(run_.ReadNewest(newest));
  EXPECT_EQ(newest, (std::vector<float>{400, 401, 500, 501}));
  EXPECT_EQ(run_.AvailableScans(Reader::User), 3u);
  EXPECT_EQ(ReadScanStarts(Reader::User, 1, false), (std::vector<float>{300})) << "a peek leaves the reader";
  run_.SkipScans(Reader::User, 1);
  EXPECT_EQ(ReadScanStarts(Reader::User, 2, true), (std::vector<float>{400, 500}));
  EXPECT_FALSE(run_.Read(Reader::User, std::span<float>(newest.data(), 1), true)) << "nothing is left unread";
  // The data-event reader goes its own way, and lost its oldest scans.
  EXPECT_EQ(ReadScanStarts(Reader::DataEvent, 4, true), (std::vector<float>{200, 300, 400, 500}));
  EXPECT_EQ(run_.TotalScans(), 0) << "a hardware run's scans come from the library's counter";
}

TEST_F(DeviceRunStateTest, AFullRingKeepsWhatFitsOrDropsTheOldestWhenOverrunsAreIgnored) {
  struct Case {
    bool ignoreOverruns;
    bool full;
    std::vector<float> kept;
  };
  const Case cases[] = {
      {false, true, {0, 100, 200, 300}},   // the unread scans stay, the block is cut
      {true, false, {200, 300, 400, 500}},  // the newest win
  };
  for (const Case& c : cases) {
    run_.Begin(4 * kChannels, kChannels, false);
    ASSERT_FALSE(FetchAndConvert(0, 3, c.ignoreOverruns).full);
    const DeviceRun::Conversion second = FetchAndConvert(3, 3, c.ignoreOverruns);
    EXPECT_EQ(second.full, c.full) << "ignore overruns " << c.ignoreOverruns;
    EXPECT_EQ(second.result, S_OK);
    EXPECT_EQ(run_.AvailableScans(Reader::User), 4u) << "never more than the ring holds";
    EXPECT_EQ(ReadScanStarts(Reader::User, 4, true), c.kept) << "ignore overruns " << c.ignoreOverruns;
  }
}

TEST_F(DeviceRunStateTest, BuffersOfTheSameShapeAreKeptFromRunToRunWithNothingLeftInThem) {
  const std::int16_t* first = run_.RawRoom(1, 1).data();
  EXPECT_EQ(run_.RawRoom(50, kChannels).data(), first) << "the first raw buffer holds 100 samples";
  const std::int16_t* grown = run_.RawRoom(60, kChannels).data();
  EXPECT_EQ(run_.RawRoom(60, kChannels).size(), 120u);
  EXPECT_EQ(run_.RawRoom(10, kChannels).data(), grown) << "the raw buffer only grows";

  run_.Begin(4 * kChannels, kChannels, false);
  ASSERT_TRUE(FetchAndConvert(0, 2, false).ran);
  run_.SetInternalError(E_FAIL);
  run_.Begin(4 * kChannels, kChannels, false);
  EXPECT_EQ(run_.InternalError(), S_OK);
  EXPECT_EQ(run_.AvailableScans(Reader::User), 0u);
  std::vector<float> newest(run_.ScanFloats(1));
  EXPECT_FALSE(run_.ReadNewest(newest)) << "the last run's scans are not this run's";
  run_.SetFetched(2, kChannels);
  run_.ResetBuffer(4 * kChannels);
  EXPECT_FALSE(run_.ConvertFetched(expansions_, kChannels, false).ran) << "a reset buffer leaves nothing fetched";
  ASSERT_TRUE(FetchAndConvert(7, 1, false).ran);
  EXPECT_EQ(ReadScanStarts(Reader::User, 1, true), (std::vector<float>{700}));
  EXPECT_FALSE(run_.ConvertFetched(expansions_, kChannels, false).ran) << "converted samples are not converted twice";
}

// The data buffer takes memory only for a run: a size set beforehand
// allocates nothing, a reset keeps a buffer only of the same size, and an
// unallocated buffer reads as empty.
TEST_F(DeviceRunStateTest, TheDataBufferIsAllocatedOnlyWhenARunBegins) {
  EXPECT_EQ(run_.BufferCapacity(), 0u);
  run_.ResetBuffer(1000000);
  EXPECT_EQ(run_.BufferCapacity(), 0u);
  EXPECT_EQ(run_.AvailableScans(Reader::User), 0u);
  EXPECT_TRUE(run_.ReadNewest({}));
  std::vector<float> one(run_.ScanFloats(1));
  EXPECT_FALSE(run_.Read(Reader::User, one, true));

  const struct {
    const char* what;
    bool begin;  // else a reset
    std::size_t floats;
    std::size_t capacity;
  } steps[] = {
      {"a run begins", true, 4 * kChannels + 1, 4 * kChannels},  // whole scans
      {"reset to the same size", false, 4 * kChannels, 4 * kChannels},
      {"reset to another size", false, 6 * kChannels, 0},
      {"the next run", true, 6 * kChannels, 6 * kChannels},
  };
  for (const auto& step : steps) {
    if (step.begin) {
      run_.Begin(step.floats, kChannels, false);
    } else {
      run_.ResetBuffer(step.floats);
    }
    EXPECT_EQ(run_.BufferCapacity(), step.capacity) << step.what;
  }
  ASSERT_TRUE(FetchAndConvert(3, 2, false).ran);
  EXPECT_EQ(ReadScanStarts(Reader::User, 2, true), (std::vector<float>{300, 400}));
}

TEST_F(DeviceRunStateTest, TheRunsEndAndItsHandleAreGivenBackOnce) {
  EXPECT_FALSE(run_.Close()) << "no run was opened";
  run_.Open();
  EXPECT_TRUE(run_.Close());
  EXPECT_FALSE(run_.Close());
  run_.SetHoldsHandle(true);
  EXPECT_TRUE(run_.TakeHandle());
  EXPECT_FALSE(run_.TakeHandle());
  EXPECT_TRUE(run_.SetCompletion(acsComplete));
  EXPECT_FALSE(run_.SetCompletion(acsComplete)) << "no change, no event";
  EXPECT_TRUE(run_.NoteState(asAcquiringData));
  EXPECT_FALSE(run_.NoteState(asAcquiringData));
}

TEST_F(DeviceRunStateTest, TheThreadRunsOnceAndIsJoinedOnceAfterLettingGoOfWhatItHeld) {
  std::mutex lock;
  std::atomic<int> runs{0};
  const auto body = [&runs](TransferWake& wake) {
    while (wake.Sleep(std::chrono::hours(1))) {
    }
    ++runs;
  };
  ASSERT_TRUE(run_.StartThread(body));
  EXPECT_TRUE(run_.ThreadActive());
  EXPECT_TRUE(run_.ThreadHeld());
  EXPECT_FALSE(run_.ExitRequested());
  EXPECT_FALSE(run_.StartThread(body)) << "no second thread while one is there";

  int waits = 0;
  const auto wait = [&](const TransferWake& wake) {
    ++waits;
    EXPECT_TRUE(WaitDone(wake));
  };
  run_.JoinThread(lock, wait);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(runs.load(), 1) << "the exit cut the hour's sleep short";
  EXPECT_TRUE(run_.ExitRequested());
  EXPECT_FALSE(run_.ThreadJoinable());
  EXPECT_FALSE(run_.ThreadHeld());
  run_.JoinThread(lock, wait);
  EXPECT_EQ(waits, 1) << "a joined thread is not waited for again";

  // Setting exit alone ends the sleep; what the body held is gone by the
  // time the thread says it is done.
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  std::atomic<bool> ended{false};
  ASSERT_TRUE(run_.StartThread([token, &ended](TransferWake& wake) {
    while (wake.Sleep(std::chrono::hours(1))) {
    }
    ended = true;
  }));
  token.reset();
  EXPECT_FALSE(run_.ExitRequested()) << "a new thread starts with exit cleared";
  run_.SetExit(true);
  EXPECT_EQ(com::WaitPumping([&] { return ended.load(); }, std::chrono::seconds(10)), S_OK);
  long heldWhenDone = -1;
  run_.JoinThread(lock, [&](const TransferWake& wake) {
    EXPECT_TRUE(WaitDone(wake));
    heldWhenDone = watch.use_count();
  });
  EXPECT_EQ(heldWhenDone, 0);
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(DeviceRunStateTest, AThreadEndingItsOwnRunLetsItselfGoWithoutWaiting) {
  std::mutex lock;
  std::atomic<bool> waited{false};
  std::atomic<bool> ended{false};
  ASSERT_TRUE(run_.StartThread([&](TransferWake&) {
    run_.JoinThread(lock, [&](const TransferWake&) { waited = true; });
    ended = true;
  }));
  ASSERT_EQ(com::WaitPumping([&] { return ended.load(); }, std::chrono::seconds(10)), S_OK);
  EXPECT_FALSE(waited.load()) << "a thread never waits for itself";
  EXPECT_FALSE(run_.ThreadJoinable());
  EXPECT_TRUE(run_.ThreadHeld()) << "the run stays held until its end is signalled";
}

}  // namespace
}  // namespace devices_test
