// A run into a caller's buffer of 1,000 samples (0xDEAD where nothing was
// written): started, then waited for until the unit is neither armed nor
// transferring.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "drivers/common/engine/acq_status.h"
#include "kernel/caller_buffers.h"
#include "testing/wait_until.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {

class BufferedRunTest : public UnitTest {
 protected:
  using UnitTest::UnitTest;

  Record startIntoBuffer() {
    return run(driver_contract::Command::ADC_START,
               Record::with({{AdcStart::bufferSamples, static_cast<std::uint32_t>(buffer_.size())},
                             {AdcStart::buffer, token_.address()}}));
  }
  // The last status, taken once the run has ended; false when it did not.
  bool awaitRunEnd(Record& status) {
    namespace bit = common::acqbit;
    return test_support::WaitUntil([&] {
      status = run(driver_contract::Command::ADC_STATUS);
      return (status[AdcStatus::status] & (bit::kAcqArmed | bit::kTransferActive)) == 0;
    });
  }
  // The time from each scan's first store to the next scan's, for the first
  // `scans` scans of `width` samples the unit stored.
  std::vector<std::int64_t> scanIntervals(std::size_t width, std::size_t scans) {
    const std::vector<std::int64_t> times = sim_.sampleStoreTimes();
    std::vector<std::int64_t> intervals;
    for (std::size_t k = 1; k < scans && width * k < times.size(); ++k)
      intervals.push_back(times[width * k] - times[width * (k - 1)]);
    return intervals;
  }

  // The intervals of the first `scans` scans of `width` samples: those
  // before scan `firstPost` at the pre period, the rest at the post period,
  // each within its tolerance.
  struct ScanPeriods {
    std::int64_t preNs, preToleranceNs, postNs, postToleranceNs;
  };
  void expectScanPeriods(std::size_t width, std::size_t scans, std::size_t firstPost, const ScanPeriods& p) {
    const std::vector<std::int64_t> intervals = scanIntervals(width, scans);
    ASSERT_EQ(intervals.size(), scans - 1u);
    for (std::size_t k = 0; k + 1 < scans; ++k) {
      const bool pre = k + 1 < firstPost;
      if (!pre && k < firstPost) continue;  // the interval into the first post-trigger scan
      ASSERT_LE(std::llabs(intervals[k] - (pre ? p.preNs : p.postNs)), pre ? p.preToleranceNs : p.postToleranceNs)
          << (pre ? "pre scan " : "post scan ") << k << ": " << intervals[k];
    }
  }

  std::vector<std::uint16_t> buffer_ = std::vector<std::uint16_t>(1000, 0xDEAD);
  kernel::ScopedCallerBuffer token_{buffer_.data(), buffer_.size() * sizeof(std::uint16_t)};
};

}  // namespace drivers::portable::tremolux::testing
