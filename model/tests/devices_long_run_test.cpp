// Long free-running acquisitions of eight channels on the simulated
// Ostrane/2000 board, written to a data file or fetched as they arrive,
// with host time running faster than real time so that a run of hundreds
// of thousands of scans takes seconds: the board's 16-bit scan counter,
// the driver's ring and the library's cycling transfer buffer all go round
// many times in one run.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "kernel/clock.h"

namespace devices_test {
namespace {

constexpr LONG kChannels = 8;
constexpr std::int32_t kRampStep = 7;  // codes per scan: a scan off by one is seven counts off
constexpr std::uint16_t kRampStart = 8000;  // channel c starts at c x kRampStart

// The code channel c of the board gives in scan s (the board's ramp).
std::int16_t RampCode(LONG channel, std::uint64_t scan) {
  const auto start = static_cast<std::uint64_t>(channel) * kRampStart;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(start + kRampStep * scan));
}

struct LongRun {
  const char* what;
  LONG scans;
  LONG transferScans;  // the library's transfer buffer: goes round scans / transferScans times
  double timeScale;    // host time per real time once armed
  bool exact;          // every scan reaches the file in order; else only whole scans, and the run ends
};

void PrintTo(const LongRun& run, std::ostream* out) { *out << run.what; }

// The reader keeps up: the board owes 0.1 M scans per real second, a
// transfer buffer holds 1.5 s of them. A reader that falls behind by a
// whole buffer (the board run 1000 times faster) loses the oldest scans
// and is told so, and the run still ends: it used to stay pending forever.
const LongRun kRuns[] = {
    {"every scan across the wraps", 600'000, 150'000, 5.0, true},
    {"a reader that fell behind", 300'000, 1'000, 1000.0, false},
};

class LongRunTest : public RoadAcquisitionTest, public ::testing::WithParamInterface<LongRun> {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    for (LONG c = 0; c < kChannels; ++c) {
      Board().setInputSignal(static_cast<unsigned>(c),
                             sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp,
                                              .level = static_cast<std::uint16_t>(c * kRampStart),
                                              .step = kRampStep});
    }
    ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &device_), S_OK);
    for (LONG c = 0; c < kChannels; ++c) {
      const auto base = static_cast<DeviceBaseChannel>(dbcVyxChannel0 + c);
      ASSERT_EQ(AddDirect(device_, base, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
    }
  }
  void TearDown() override {
    kernel::SetTimeScale(1.0);
    for (unsigned c = 0; c < kChannels; ++c) Board().setInputSignal(c, sim::InputSignal{.level = sim::defaultInputLevel(c)});
    RoadAcquisitionTest::TearDown();
  }
  void ReleaseDevices() override { device_.Release(); }

  // An immediate start, the run's scan count at 20,000 scans/s and its transfer buffer.
  void SetUpRun(const LongRun& run) {
    CComPtr<IStarts> starts;
    CComPtr<IStart> start;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    ASSERT_EQ(starts->get_ItemByType(sttImmediate, &start), S_OK);
    ASSERT_EQ(start->UseAsAcqStart(), S_OK);
    ASSERT_EQ(config_->put_ScanRate(20000.0f), S_OK) << TakeErrorText();
    ASSERT_EQ(config_->put_ScanCount(run.scans), S_OK);
    ASSERT_EQ(device_->put_AutoSizeBuffers(FALSE), S_OK);
    ASSERT_EQ(device_->put_DriverBufferSize(run.transferScans), S_OK) << TakeErrorText();
    // Room in the device's buffer for everything one pass of the transfer thread can fetch.
    ASSERT_EQ(device_->put_BufferSize(2 * run.transferScans * kChannels), S_OK) << TakeErrorText();
    ASSERT_EQ(device_->put_IdleInterval(10), S_OK);
  }

  // Every scan of the run, in order, is the board's ramp within one count.
  static void ExpectRamps(const std::vector<float>& values, LONG scans) {
    ASSERT_EQ(values.size(), static_cast<std::size_t>(scans) * kChannels);
    for (std::size_t s = 0; s < static_cast<std::size_t>(scans); ++s) {
      for (LONG c = 0; c < kChannels; ++c) {
        const float volts = static_cast<float>(RampCode(c, s)) * 10.0f / 32768;
        ASSERT_NEAR(values[s * kChannels + static_cast<std::size_t>(c)], volts, kBipolarCount)
            << "scan " << s << ", channel " << c;
      }
    }
  }

  CComPtr<IDevice> device_;
};

TEST_P(LongRunTest, AFreeRunningRunWrittenToAFileEnds) {
  const LongRun& run = GetParam();
  SetUpRun(run);
  if (HasFatalFailure()) return;
  const std::filesystem::path data = folder_ / "long.bin";
  const std::filesystem::path descriptor = folder_ / "long.dsc";
  ASSERT_EQ(store_->put_DataFileName(CComBSTR::FromUtf8(data.string())), S_OK) << TakeErrorText();
  ASSERT_EQ(store_->put_WriteDataToFile(VARIANT_TRUE), S_OK);
  ASSERT_EQ(store_->put_IgnoreBufferOverruns(VARIANT_TRUE), S_OK);

  kernel::SetTimeScale(run.timeScale);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  // The descriptor follows the last block once the run has ended.
  ASSERT_TRUE(WaitFor([&] { return Ended() && std::filesystem::exists(descriptor); }, std::chrono::seconds(60)))
      << "the run is still pending";
  kernel::SetTimeScale(1.0);
  const AcqCompletionStatus completion = Completion();
  if (run.exact || completion == acsComplete) {
    EXPECT_EQ(completion, acsComplete);
  } else {
    // Ignoring overruns waives what the reader missed. At this pace a
    // loaded host may also let the board outrun the driver's ring, a loss
    // no setting waives: the run then ends aborted with it.
    EXPECT_EQ(completion, acsAborted);
    HRESULT error = S_OK;
    ASSERT_EQ(device_.As<_IIntDevice>()->get_InternalError(&error), S_OK);
    EXPECT_EQ(error, VYX_E_BUFFER_FULL);
  }

  constexpr std::uintmax_t kScanBytes = kChannels * sizeof(float);
  const std::uintmax_t bytes = std::filesystem::file_size(data);
  ASSERT_EQ(bytes % kScanBytes, 0u);
  if (!run.exact) {
    EXPECT_LT(bytes, run.scans * kScanBytes) << "the reader was never left behind";
    return;
  }
  ASSERT_EQ(bytes, run.scans * kScanBytes);
  std::vector<float> values(static_cast<std::size_t>(run.scans) * kChannels);
  std::ifstream in(data, std::ios::binary);
  ASSERT_TRUE(in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(bytes)));
  ExpectRamps(values, run.scans);
}

// The run that keeps up (the first), taken by FetchData as the scans arrive, with
// overruns not ignored: any scan lost on the way would end the run or
// break the ramps.
using FetchedRunTest = LongRunTest;

TEST_F(FetchedRunTest, AFreeRunningRunFetchedAsItArrivesLosesNoScan) {
  const LongRun& run = kRuns[0];
  SetUpRun(run);
  if (HasFatalFailure()) return;
  ASSERT_EQ(store_->put_IgnoreBufferOverruns(VARIANT_FALSE), S_OK);
  std::vector<float> values;
  values.reserve(static_cast<std::size_t>(run.scans) * kChannels);
  kernel::SetTimeScale(run.timeScale);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  const auto fetch = [&] {
    if (Available() < 1) return false;
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(LONG{0}), &returned), S_OK) << TakeErrorText();
    const auto fetched = data.Access<float>();
    values.insert(values.end(), fetched.begin(), fetched.end());
    return true;
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        while (fetch()) {
        }
        return values.size() >= static_cast<std::size_t>(run.scans) * kChannels || (Ended() && Available() < 1);
      },
      std::chrono::seconds(60)))
      << "the run is still pending";
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << "the run is still pending";
  kernel::SetTimeScale(1.0);
  EXPECT_EQ(Completion(), acsComplete);
  ExpectRamps(values, run.scans);
}

// Overruns ignored cover a reader that falls behind, not scans the driver
// lost: here the board's pacer runs far ahead of the driver's step, its ring
// overruns (44) and the driver ends the run. The run ends aborted with the
// full buffer as the device's error, what arrived before kept in order,
// written to a file or fetched from memory.
using DriverLossTest = LongRunTest;

TEST_F(DriverLossTest, ARunWhoseDriverRingOverranEndsAbortedWithTheScansBeforeKept) {
  struct Case {
    const char* what;
    bool toFile;
  };
  const Case cases[] = {{"written to a file", true}, {"fetched from memory", false}};
  // More than the driver's ring holds (131,072 samples: 16,384 scans of
  // eight), fewer than the board's 16-bit scan counter tells apart.
  constexpr std::uint64_t kRunAhead = 40'000;
  const LongRun run{"lost in the driver", 1'000'000, 150'000, 1.0, false};
  SetUpRun(run);
  if (HasFatalFailure()) return;
  ASSERT_EQ(store_->put_IgnoreBufferOverruns(VARIANT_TRUE), S_OK);
  for (const Case& c : cases) {
    const std::filesystem::path data = folder_ / "lost.bin";
    const std::filesystem::path descriptor = folder_ / "lost.dsc";
    std::filesystem::remove(descriptor);
    if (c.toFile) {
      ASSERT_EQ(store_->put_DataFileName(CComBSTR::FromUtf8(data.string())), S_OK) << TakeErrorText();
    }
    ASSERT_EQ(store_->put_WriteDataToFile(c.toFile ? VARIANT_TRUE : VARIANT_FALSE), S_OK) << c.what;
    ASSERT_EQ(acq_->Arm(), S_OK) << c.what << ": " << TakeErrorText();
    const auto fileBytes = [&] {
      std::error_code error;
      const std::uintmax_t bytes = std::filesystem::file_size(data, error);
      return error ? std::uintmax_t{0} : bytes;
    };
    ASSERT_TRUE(WaitFor([&] { return c.toFile ? fileBytes() > 0 : Available() >= 1000; })) << c.what;
    Board().runAhead(kRunAhead);
    ASSERT_TRUE(WaitFor([&] { return Ended() && (!c.toFile || std::filesystem::exists(descriptor)); },
                        std::chrono::seconds(30)))
        << c.what << ": the run is still pending";
    EXPECT_EQ(Completion(), acsAborted) << c.what;
    HRESULT error = S_OK;
    ASSERT_EQ(device_.As<_IIntDevice>()->get_InternalError(&error), S_OK);
    EXPECT_EQ(error, VYX_E_BUFFER_FULL) << c.what;

    std::vector<float> values;
    if (c.toFile) {
      const std::uintmax_t bytes = fileBytes();
      ASSERT_EQ(bytes % (kChannels * sizeof(float)), 0u) << c.what;
      values.resize(bytes / sizeof(float));
      std::ifstream in(data, std::ios::binary);
      ASSERT_TRUE(in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(bytes))) << c.what;
    } else {
      com::SafeArray fetched;
      LONG returned = 0;
      ASSERT_EQ(store_->FetchData(&fetched, CComVariant(LONG{0}), &returned), S_OK) << TakeErrorText();
      const auto floats = fetched.Access<float>();
      values.assign(floats.begin(), floats.end());
    }
    const auto scans = static_cast<LONG>(values.size() / kChannels);
    EXPECT_GE(scans, c.toFile ? 1 : 1000) << c.what;
    EXPECT_LE(static_cast<std::uint64_t>(scans) + kRunAhead, Board().scansAcquired())
        << c.what << ": scans the driver lost were delivered";
    ExpectRamps(values, scans);
  }
}

INSTANTIATE_TEST_SUITE_P(EightChannels, LongRunTest, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<LongRun>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace devices_test
