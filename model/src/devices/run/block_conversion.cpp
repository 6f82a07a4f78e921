#include "devices/run/block_conversion.h"

#include <algorithm>

#include "com/com_ptr.h"

namespace quendo {

namespace {

// Whole scans of tables at least this long keep the inner loop long enough
// for the compiler's vector code.
constexpr std::size_t kRowFloats = 256;

// The two loops below are the whole cost of a block: they are asked to run
// in vector code (this file is built with the compiler's SIMD pragmas on),
// which an -O2 build's vectoriser would otherwise leave undone.

// out[i] = raw[i] * a[i] + b[i] for i < n: the tight loop of the block.
void ScaleRun(const std::int16_t* __restrict raw, const float* __restrict a, const float* __restrict b,
              float* __restrict out, std::size_t n) noexcept {
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(raw[i]) * a[i] + b[i];
}

// out[i] = raw[i] * a + b for i < n: the block whose columns all scale alike
// (one range on every channel), with no tables to load beside the samples.
void ScaleUniform(const std::int16_t* __restrict raw, float a, float b, float* __restrict out, std::size_t n) noexcept {
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(raw[i]) * a + b;
}

}  // namespace

bool ExpansionConversion::Plan(std::span<IExpansion* const> expansions, const ConversionBlock& block) {
  columns_.clear();
  LONG rawColumn = 0;
  LONG column = 0;
  for (IExpansion* expansion : expansions) {
    CComPtr<_IIntLinearScans> linear;
    if (FAILED(expansion->QueryInterface(_IIntLinearScans::iid, reinterpret_cast<void**>(&linear)))) return false;
    if (linear->FetchLinearColumns(block, &rawColumn, &column, columns_) != S_OK) return false;
  }
  const auto width = static_cast<std::size_t>(block.outStride);
  source_.assign(width, 0);
  a_.assign(width, 0.0f);  // a position nobody writes: 0 x raw + 0 is +0
  b_.assign(width, 0.0f);
  written_.assign(width, false);
  for (const LinearColumn& c : columns_) {
    const auto p = static_cast<std::size_t>(c.position);
    if (written_[p]) return false;  // two writers of one position: the expansions settle it
    written_[p] = true;
    source_[p] = c.rawColumn;
    a_[p] = c.a;
    b_[p] = c.b;
  }
  inPlace_ = block.rawStride == block.outStride;
  for (std::size_t p = 0; inPlace_ && p < width; ++p) inPlace_ = source_[p] == static_cast<LONG>(p);
  uniform_ = inPlace_;
  for (std::size_t p = 1; uniform_ && p < width; ++p) uniform_ = a_[p] == a_[0] && b_[p] == b_[0];
  if (inPlace_) {
    const std::size_t scansPerRow = std::max<std::size_t>(1, kRowFloats / width);
    a_.resize(width * scansPerRow);
    b_.resize(width * scansPerRow);
    for (std::size_t i = width; i < a_.size(); ++i) {
      a_[i] = a_[i - width];
      b_[i] = b_[i - width];
    }
  }
  return true;
}

void ExpansionConversion::ProduceLinear(std::size_t first, std::span<float> out) const {
  const auto width = static_cast<std::size_t>(block_.outStride);
  if (uniform_) {
    ScaleUniform(block_.raw + first, a_[0], b_[0], out.data(), out.size());
    return;
  }
  if (inPlace_) {
    // The tables repeat every scan: a run may start mid-scan at its phase,
    // and every later run of the tables' length starts a scan.
    const std::size_t row = a_.size();
    std::size_t phase = first % width;
    for (std::size_t done = 0; done < out.size();) {
      const std::size_t n = std::min(row - phase, out.size() - done);
      ScaleRun(block_.raw + first + done, a_.data() + phase, b_.data() + phase, out.data() + done, n);
      done += n;
      phase = 0;
    }
    return;
  }
  const auto rawStride = static_cast<std::size_t>(block_.rawStride);
  std::size_t scan = first / width;
  std::size_t p = first % width;
  for (float& value : out) {
    value = static_cast<float>(block_.raw[scan * rawStride + static_cast<std::size_t>(source_[p])]) * a_[p] + b_[p];
    if (++p == width) {
      p = 0;
      ++scan;
    }
  }
}

HRESULT ExpansionConversion::ConvertEach(std::span<IExpansion* const> expansions, bool simulated,
                                         const ConversionBlock& block) {
  HRESULT hr = S_OK;
  LONG rawColumn = 0;
  LONG column = 0;
  for (IExpansion* expansion : expansions) {
    CComPtr<_IIntExpansionScans> inner;
    hr = expansion->QueryInterface(_IIntExpansionScans::iid, reinterpret_cast<void**>(&inner));
    if (SUCCEEDED(hr)) {
      hr = simulated ? inner->ConvertSimulatedScans(block, &rawColumn, &column)
                     : inner->ConvertScans(block, &rawColumn, &column);
    }
    if (FAILED(hr)) break;
  }
  return hr;
}

HRESULT ExpansionConversion::Prepare(std::span<IExpansion* const> expansions, bool simulated, const std::int16_t* raw,
                                     LONG rawStride, LONG outStride, LONG scans) {
  total_ = static_cast<std::size_t>(std::max<LONG>(scans, 0)) * static_cast<std::size_t>(std::max<LONG>(outStride, 0));
  block_ = ConversionBlock{nullptr, raw, outStride, rawStride, scans};
  linear_ = total_ > 0 && Plan(expansions, block_);
  planned_ = false;
  if (linear_) return S_OK;
  // The expansions write only their own positions.
  if (converted_.size() < total_) converted_.resize(total_);
  std::fill_n(converted_.begin(), total_, 0.0f);
  block_.out = converted_.data();
  return ConvertEach(expansions, simulated, block_);
}

HRESULT ExpansionConversion::PrepareNext(std::span<IExpansion* const> expansions, bool simulated,
                                         const std::int16_t* raw, LONG scans) {
  if (!linear_ || scans <= 0) return Prepare(expansions, simulated, raw, block_.rawStride, block_.outStride, scans);
  block_.raw = raw;
  block_.scans = scans;
  total_ = static_cast<std::size_t>(scans) * static_cast<std::size_t>(block_.outStride);
  return S_OK;
}

HRESULT ExpansionConversion::PrepareSteady(std::span<IExpansion* const> expansions, bool simulated,
                                           const std::int16_t* raw, LONG rawStride, LONG outStride, LONG scans,
                                           std::chrono::steady_clock::time_point now) {
  const bool reusable = planned_ && linear_ && scans > 0 && simulated == plannedSimulated_ &&
                        rawStride == block_.rawStride && outStride == block_.outStride && now >= plannedAt_ &&
                        now - plannedAt_ < kPlanLife && std::ranges::equal(expansions, plannedFor_);
  if (reusable) return PrepareNext(expansions, simulated, raw, scans);
  const HRESULT hr = Prepare(expansions, simulated, raw, rawStride, outStride, scans);
  if (linear_) {
    planned_ = true;
    plannedFor_.assign(expansions.begin(), expansions.end());
    plannedSimulated_ = simulated;
    plannedAt_ = now;
  }
  return hr;
}

void ExpansionConversion::Produce(std::size_t first, std::span<float> out) const {
  if (linear_) {
    ProduceLinear(first, out);
  } else {
    std::copy_n(converted_.begin() + static_cast<std::ptrdiff_t>(first), out.size(), out.begin());
  }
}

HRESULT ExpansionConversion::Convert(std::span<IExpansion* const> expansions, bool simulated,
                                     const ConversionBlock& block) {
  const HRESULT hr = Prepare(expansions, simulated, block.raw, block.rawStride, block.outStride, block.scans);
  Produce(0, std::span<float>(block.out, total_));
  return hr;
}

}  // namespace quendo
