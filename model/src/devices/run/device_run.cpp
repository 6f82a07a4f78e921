#include "devices/run/device_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>

namespace quendo {

namespace {

// The raw buffer a device starts with, in samples.
constexpr std::size_t kFirstRawCapacity = 100;
// A simulated step never makes more scans than this.
constexpr double kMostSimulatedScans = 100000;
// Raw samples a fetch moves and converts at a time: 128 KiB, within a
// core's second-level cache.
constexpr std::size_t kRawPieceSamples = 64 * 1024;

}  // namespace

DeviceRun::DeviceRun()
    : raw_(kFirstRawCapacity) {}

DeviceRun::~DeviceRun() {
  if (thread_.joinable()) thread_.detach();
}

// ---- a run's shape ----

void DeviceRun::Begin(std::size_t bufferFloats, LONG channelCount, bool simulated) {
  threadActive_ = 0;
  acquiredScans_ = 0;
  lastCounter_ = 0;
  counterWraps_ = 0;
  validSamples_ = 0;
  pieces_ = Conversion{false, S_OK, false};
  channelCount_ = channelCount;
  simulated_ = simulated;
  internalError_ = S_OK;
  conversion_.Forget();
  data_.Reset(bufferFloats, ScanWidth());
}

void DeviceRun::ResetBuffer(std::size_t bufferFloats) noexcept {
  if (data_.Capacity() == DeviceDataBuffer::SizeFor(bufferFloats, ScanWidth())) {
    data_.Restart();
  } else {
    data_.Release();
  }
  validSamples_ = 0;
}

void DeviceRun::Open() noexcept {
  data_.Restart();
  open_ = true;
}

bool DeviceRun::Close() noexcept {
  const bool wasOpen = open_;
  open_ = false;
  return wasOpen;
}

// ---- counters ----

double DeviceRun::CountAcquired(std::uint32_t counter, LONG samplesPerScan) noexcept {
  if (counter < lastCounter_) ++counterWraps_;
  lastCounter_ = counter;
  const double perWrap = std::ceil(4294967296.0 / std::max<LONG>(samplesPerScan, 1));
  acquiredScans_ = perWrap * counterWraps_ + counter;
  return acquiredScans_;
}

double DeviceRun::TotalScans() const noexcept {
  return simulated_ ? std::floor(static_cast<double>(data_.Written()) / static_cast<double>(ScanWidth()))
                    : acquiredScans_;
}

// ---- fetching ----

std::size_t DeviceRun::SimulatedScansDue(LONG stopScans) const noexcept {
  const double left = static_cast<double>(stopScans) - static_cast<double>(data_.Written() / ScanWidth());
  return static_cast<std::size_t>(std::clamp(left, 0.0, kMostSimulatedScans));
}

std::span<std::int16_t> DeviceRun::RawRoom(std::size_t scans, std::size_t samplesPerScan) {
  const std::size_t need = scans * samplesPerScan;
  if (need > raw_.size()) {
    // Nothing in it is kept: the fetch that asked writes the room anew.
    const std::size_t capacity = std::max(need, 2 * raw_.size());
    decltype(raw_)().swap(raw_);
    raw_.resize(capacity);
  }
  return {raw_.data(), need};
}

std::size_t DeviceRun::RawPieceScans(std::size_t samplesPerScan) noexcept {
  return std::max<std::size_t>(1, kRawPieceSamples / std::max<std::size_t>(samplesPerScan, 1));
}

void DeviceRun::GenerateTestSignal(std::size_t scans, std::size_t samplesPerScan) noexcept {
  for (std::size_t j = 0; j < scans; ++j) {
    for (std::size_t i = 0; i < samplesPerScan; ++i) {
      // Division and remainder truncate towards zero: columns ahead of the
      // scan start in the low half.
      const long long phase = (static_cast<long long>(j) - static_cast<long long>(i)) / 10;
      raw_[j * samplesPerScan + i] = static_cast<std::int16_t>(phase % 2 != 0 ? 3 : -3);
    }
  }
}

// ---- converting ----

void DeviceRun::ConvertPiece(std::span<IExpansion* const> expansions, std::size_t samplesPerScan,
                             bool ignoreOverruns) {
  if (validSamples_ == 0 || samplesPerScan == 0) return;
  const auto scans = static_cast<LONG>(validSamples_ / samplesPerScan);
  // The first piece of a pass plans the conversion, or takes the run's
  // plan while it is young; the pass's other pieces reuse it.
  const HRESULT hr = pieces_.ran ? conversion_.PrepareNext(expansions, simulated_, raw_.data(), scans)
                                 : conversion_.PrepareSteady(expansions, simulated_, raw_.data(),
                                                             static_cast<LONG>(samplesPerScan),
                                                             static_cast<LONG>(ScanWidth()), scans,
                                                             std::chrono::steady_clock::now());
  // Converted straight into the buffer, only what the buffer keeps.
  const auto produce = [&](std::size_t first, std::span<float> out) { conversion_.Produce(first, out); };
  const bool full =
      data_.WriteInPlace(conversion_.Size(), ignoreOverruns, produce) == DeviceDataBuffer::WriteOutcome::Full;
  if (!pieces_.ran || (SUCCEEDED(pieces_.result) && FAILED(hr))) pieces_.result = hr;
  pieces_.ran = true;
  pieces_.full = pieces_.full || full;
  // Only the next piece's samples are converted next: the raw samples need no clearing.
  validSamples_ = 0;
}

DeviceRun::Conversion DeviceRun::ConvertFetched(std::span<IExpansion* const> expansions, std::size_t samplesPerScan,
                                                bool ignoreOverruns) {
  ConvertPiece(expansions, samplesPerScan, ignoreOverruns);
  const Conversion done = pieces_;
  pieces_ = Conversion{false, S_OK, false};
  return done;
}

// ---- flags, error and status ----

void DeviceRun::SetExit(bool exit) noexcept {
  exitThread_ = exit ? 1 : 0;
  if (exit && wake_) wake_->Exit();
}

bool DeviceRun::SetCompletion(AcqCompletionStatus status) noexcept {
  if (status == completion_) return false;
  completion_ = status;
  return true;
}

bool DeviceRun::NoteState(AcqState state) noexcept {
  if (state == lastState_) return false;
  lastState_ = state;
  return true;
}

bool DeviceRun::TakeHandle() noexcept {
  const bool held = holdsHandle_;
  holdsHandle_ = false;
  return held;
}

// ---- the transfer thread ----

bool DeviceRun::StartThread(std::function<void(TransferWake&)> body) {
  if (thread_.joinable()) return false;
  exitThread_ = 0;
  threadActive_ = 1;
  auto wake = std::make_shared<TransferWake>();
  // The body waits until the run has recorded its thread and wake: a body
  // that ends its own run at once must find itself there.
  std::promise<void> recorded;
  std::shared_future<void> go = recorded.get_future().share();
  try {
    thread_ = std::thread([wake, go, body = std::move(body)]() mutable {
      go.wait();
      {
        // What the body holds goes before the thread says it is done.
        auto run = std::move(body);
        run(*wake);
      }
      wake->MarkDone();
    });
  } catch (...) {
    threadActive_ = 0;
    throw;
  }
  wake_ = std::move(wake);
  threadHeld_ = true;
  recorded.set_value();
  return true;
}

std::shared_ptr<TransferWake> DeviceRun::StopThread() noexcept {
  if (!thread_.joinable()) return nullptr;
  SetExit(true);
  return wake_;
}

void DeviceRun::ReapThread(const TransferWake& wake) noexcept {
  if (wake.Done()) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

}  // namespace quendo
