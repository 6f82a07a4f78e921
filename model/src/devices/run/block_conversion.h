// The conversion of one block of raw scans into the device's float scans,
// through the device's expansions in scan-list order: each takes the next
// raw columns and writes its channels' values at their list positions.
//
// When every expansion gives its columns as raw x a + b (_IIntLinearScans),
// the block is converted here, straight into where the floats go, in one
// pass over the samples with per-column tables (or none, when every column
// scales alike); otherwise each expansion converts its own columns
// (ConvertScans) into a block kept here. Both give the same floats. Tables
// and block are kept from fetch to fetch; a steady run's passes reuse the
// tables (reading every channel's scaling is most of a short pass's cost)
// and read the scaling again once the tables are kPlanLife old.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "channels/device_expansion_ops.h"
#include "quendo/expansions.h"

namespace quendo {

class ExpansionConversion {
 public:
  // Readies the conversion of `scans` raw scans of `rawStride` samples (kept
  // by the caller until the last Produce) into scans of `outStride` floats.
  // The result of the first expansion that fails, else that of the last.
  HRESULT Prepare(std::span<IExpansion* const> expansions, bool simulated, const std::int16_t* raw, LONG rawStride,
                  LONG outStride, LONG scans);
  // Readies the next `scans` raw scans at `raw` through the expansions and
  // strides of the last Prepare: linear columns keep their tables, so a
  // block that comes in pieces is planned once.
  HRESULT PrepareNext(std::span<IExpansion* const> expansions, bool simulated, const std::int16_t* raw, LONG scans);
  // How long a plan's reading of the expansions' scaling serves a steady
  // run: a scaling changed during a run is converted from the first pass
  // that starts this long after the plan, at the default idle interval of
  // 100 ms from the next pass.
  static constexpr std::chrono::milliseconds kPlanLife{100};
  // Readies a pass's first block: through the last plan when it was made
  // for the same expansions, strides and mode less than kPlanLife before
  // `now`; otherwise as Prepare, the new plan dated `now`.
  HRESULT PrepareSteady(std::span<IExpansion* const> expansions, bool simulated, const std::int16_t* raw,
                        LONG rawStride, LONG outStride, LONG scans, std::chrono::steady_clock::time_point now);
  // The next PrepareSteady plans anew (a new run: its list may differ).
  void Forget() noexcept { planned_ = false; }
  // The prepared block's floats [first, first + out.size()), in scan order;
  // positions no expansion writes are 0.
  void Produce(std::size_t first, std::span<float> out) const;
  // Floats in the prepared block.
  std::size_t Size() const noexcept { return total_; }

  // The whole conversion into the caller's block (block.out: scans x outStride
  // floats): Prepare, then Produce it all.
  HRESULT Convert(std::span<IExpansion* const> expansions, bool simulated, const ConversionBlock& block);

 private:
  // Fills the per-position tables; false when an expansion does not convert linearly.
  bool Plan(std::span<IExpansion* const> expansions, const ConversionBlock& block);
  void ProduceLinear(std::size_t first, std::span<float> out) const;
  // Each expansion its own columns, in list order.
  static HRESULT ConvertEach(std::span<IExpansion* const> expansions, bool simulated, const ConversionBlock& block);

  // Whether the last Prepare planned the block linearly, for which
  // expansions and mode, and when (for PrepareSteady; Prepare itself
  // leaves the plan undated, so it serves no steady pass).
  bool planned_ = false;
  std::vector<IExpansion*> plannedFor_;
  bool plannedSimulated_ = false;
  std::chrono::steady_clock::time_point plannedAt_{};

  ConversionBlock block_{};
  std::size_t total_ = 0;
  bool linear_ = false;
  std::vector<float> converted_;  // the block, when the expansions converted it
  std::vector<LinearColumn> columns_;
  // Per float position: the raw column it comes from, and a and b; when raw
  // column i is position i, a and b repeat over whole scans to kRowFloats.
  std::vector<LONG> source_;
  std::vector<float> a_;
  std::vector<float> b_;
  std::vector<bool> written_;  // positions some column writes, while planning
  bool inPlace_ = false;
  bool uniform_ = false;  // in place, and every position's a and b alike
};

}  // namespace quendo
