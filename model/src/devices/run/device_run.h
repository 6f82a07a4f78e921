// The run state of one armed device, apart from its COM face: the raw
// samples of a fetch, their conversion into the device data buffer, the
// readers of that buffer, the library's scan counter with its wraps, the
// flags the transfer thread goes by, the run's internal error and completion
// status, and the transfer thread itself.
//
// The owner (Device) holds its own lock around every call; the run takes
// none. JoinThread alone is handed the owner's lock: it releases it while it
// waits for the thread, whose steps take that lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "com/automation.h"
#include "com/hresult.h"
#include "data/device_data_buffer.h"
#include "devices/run/block_conversion.h"
#include "devices/run/transfer_wake.h"
#include "quendo/enums.h"
#include "wintypes/wintypes.h"

namespace quendo {

class Device;

class DeviceRun {
 public:
  using Reader = DeviceDataBuffer::Reader;

  // What converting the fetched samples came to.
  struct Conversion {
    bool ran;        // there were samples to convert
    HRESULT result;  // the expansions' result
    bool full;       // overruns not ignored and the user reader's room ran out: only what fitted was kept
  };

  DeviceRun();
  // A thread still there is let go: the owner joins it before.
  ~DeviceRun();
  DeviceRun(const DeviceRun&) = delete;
  DeviceRun& operator=(const DeviceRun&) = delete;

  // ---- a run's shape ----

  // A new run of `channelCount` listed channels into a buffer of
  // `bufferFloats` values: counters, fetched samples, ThreadActive and the
  // internal error back to nothing. The completion status is the owner's
  // to set (it fires an event). The buffer is allocated here, only for a
  // run: throws std::bad_alloc when that memory cannot be had.
  void Begin(std::size_t bufferFloats, LONG channelCount, bool simulated);
  // The buffer emptied; nothing fetched is left to convert. Its memory is
  // kept for the next run only when it is already sized for `bufferFloats`
  // values in the run's scans; otherwise it is given back and the next Begin
  // allocates it. Allocates nothing.
  void ResetBuffer(std::size_t bufferFloats) noexcept;
  // Floats the buffer holds room for now: 0 until a run allocates it.
  std::size_t BufferCapacity() const noexcept { return data_.Capacity(); }
  // The run's data starts: readers and writer back to the start of the
  // buffer, and the run's end is yet to be signalled.
  void Open() noexcept;
  // True once per opened run: the run's end is signalled now.
  bool Close() noexcept;

  LONG ChannelCount() const noexcept { return channelCount_; }
  // Floats in one scan of the buffer (the listed channels, at least one).
  std::size_t ScanWidth() const noexcept { return channelCount_ > 1 ? static_cast<std::size_t>(channelCount_) : 1; }
  bool Simulated() const noexcept { return simulated_; }

  // ---- counters ----

  // Counts the library's scan counter: a value below the last one is one
  // more wrap of 2^32 samples, in scans of `samplesPerScan`. Answers the
  // scans acquired so far.
  double CountAcquired(std::uint32_t counter, LONG samplesPerScan) noexcept;
  // The scans of the run: in a simulated run those written, else those the
  // counter last gave.
  double TotalScans() const noexcept;

  // ---- fetching ----

  // Scans a simulated run delivers in its next step: what its stop still
  // wants (`stopScans` in all), at most 100000.
  std::size_t SimulatedScansDue(LONG stopScans) const noexcept;
  // Room for `scans` raw scans of `samplesPerScan` samples; the raw buffer
  // only grows, so a block of the same or a smaller shape reuses it.
  std::span<std::int16_t> RawRoom(std::size_t scans, std::size_t samplesPerScan);
  // Scans of `samplesPerScan` samples a fetch takes from the library at a
  // time (at least one): few enough that the raw samples stay in the
  // processor's cache between their copy and their conversion.
  static std::size_t RawPieceScans(std::size_t samplesPerScan) noexcept;
  // Fills the first `scans` raw scans with the simulated signal: +-3
  // counts, 10 scans a half period, each raw column one scan later.
  void GenerateTestSignal(std::size_t scans, std::size_t samplesPerScan) noexcept;
  // The first `scans` raw scans are what the next conversion converts.
  void SetFetched(std::size_t scans, std::size_t samplesPerScan) noexcept { validSamples_ = scans * samplesPerScan; }

  // ---- converting ----

  // Converts the fetched raw scans through `expansions` straight into the
  // buffer, only what the buffer keeps, and so makes room for the next
  // piece of the same fetch; the pieces' outcome waits for ConvertFetched.
  void ConvertPiece(std::span<IExpansion* const> expansions, std::size_t samplesPerScan, bool ignoreOverruns);
  // Converts what is left fetched (as ConvertPiece), then answers for every
  // piece converted since the last call; afterwards nothing is left fetched.
  Conversion ConvertFetched(std::span<IExpansion* const> expansions, std::size_t samplesPerScan, bool ignoreOverruns);

  // ---- reading ----

  // Floats in `scans` scans.
  std::uint64_t ScanFloats(std::uint64_t scans) const noexcept { return scans * ScanWidth(); }
  // The reader's oldest `out.size()` floats, moving it past them with
  // `advance`; false (nothing copied or moved) when fewer are unread.
  bool Read(Reader reader, std::span<float> out, bool advance) noexcept { return data_.Read(reader, out, advance); }
  // The newest `out.size()` floats; no reader moves.
  bool ReadNewest(std::span<float> out) const noexcept { return data_.ReadNewest(out); }
  // Moves the reader past up to `scans` of its unread scans.
  void SkipScans(Reader reader, std::uint64_t scans) noexcept { data_.Skip(reader, ScanFloats(scans)); }
  std::size_t AvailableScans(Reader reader) const noexcept { return data_.AvailableScans(reader); }
  // The user reader has read everything written.
  bool AllRead() const noexcept { return data_.Unread(Reader::User) == 0; }

  // ---- flags, error and status ----

  bool ExitRequested() const noexcept { return exitThread_ != 0; }
  // Sets or clears ExitThread; setting it cuts a sleeping thread's sleep short.
  void SetExit(bool exit) noexcept;
  bool ThreadActive() const noexcept { return threadActive_ != 0; }
  void SetThreadActive(bool active) noexcept { threadActive_ = active ? 1 : 0; }
  HRESULT InternalError() const noexcept { return internalError_; }
  void SetInternalError(HRESULT error) noexcept { internalError_ = error; }
  AcqCompletionStatus Completion() const noexcept { return completion_; }
  // False when the status is already `status`.
  bool SetCompletion(AcqCompletionStatus status) noexcept;
  // False when `state` is the state last noted.
  bool NoteState(AcqState state) noexcept;
  // The use of the handle the scan list opened for this run.
  bool HoldsHandle() const noexcept { return holdsHandle_; }
  void SetHoldsHandle(bool holds) noexcept { holdsHandle_ = holds; }
  // True once for a held use: the caller gives it back.
  bool TakeHandle() noexcept;

  // ---- the transfer thread ----

  // Runs `body` on a new thread with a fresh wake: exit cleared, ThreadActive
  // set. False, and nothing started, while an earlier thread is not joined.
  // Throws std::system_error when no thread can be made (ThreadActive cleared).
  bool StartThread(std::function<void(TransferWake&)> body);
  // The run's thread has not yet closed the run.
  bool ThreadHeld() const noexcept { return threadHeld_; }
  // The run is closed: its thread, if still running, only ends.
  void ReleaseThread() noexcept { threadHeld_ = false; }
  // The run's close is under way and its end not yet told: the device is
  // not idle until its completion is the new run's.
  bool Ending() const noexcept { return ending_; }
  void SetEnding(bool ending) noexcept { ending_ = ending; }
  // A thread was started and not yet joined.
  bool ThreadJoinable() const noexcept { return thread_.joinable(); }
  // Ends the thread: exit set and its sleep cut short under `lock` (the
  // owner's, not held on entry), then `wait(wake)` outside it until the
  // thread has let go (the owner serves the thread's calls meanwhile), and
  // the thread joined; one that does not end within the wait is let go. On
  // the thread itself the thread only lets itself go. Nothing happens
  // without a thread.
  template <class Lock, class Wait>
  void JoinThread(Lock& lock, Wait&& wait);

 private:
  // The wake of a thread not yet joined, exit set; null without one.
  std::shared_ptr<TransferWake> StopThread() noexcept;
  // Joins the stopped thread when it is done, else lets it go.
  void ReapThread(const TransferWake& wake) noexcept;

  DeviceDataBuffer data_;          // the converted floats, in whole scans of N
  // The raw samples of one fetch: grown without filling, as every fetch
  // writes what it converts; a large one is a large block.
  std::vector<std::int16_t, UnsetValues<std::int16_t>> raw_;
  ExpansionConversion conversion_;  // raw samples into float scans, its tables kept between fetches
  std::size_t validSamples_ = 0;
  Conversion pieces_{false, S_OK, false};  // the pieces converted since the last ConvertFetched
  LONG channelCount_ = 0;  // N: the device's listed channels of the run
  bool simulated_ = false;
  double acquiredScans_ = 0;
  std::uint32_t lastCounter_ = 0;
  std::uint32_t counterWraps_ = 0;
  VARIANT_BOOL exitThread_ = 0;
  VARIANT_BOOL threadActive_ = 0;
  HRESULT internalError_ = S_OK;
  AcqCompletionStatus completion_ = acsPending;
  AcqState lastState_ = asIdle;
  bool holdsHandle_ = false;
  bool open_ = false;
  std::shared_ptr<TransferWake> wake_;
  std::thread thread_;
  bool threadHeld_ = false;
  bool ending_ = false;
};

template <class Lock, class Wait>
void DeviceRun::JoinThread(Lock& lock, Wait&& wait) {
  std::shared_ptr<TransferWake> wake;
  {
    const std::lock_guard guard(lock);
    wake = StopThread();
  }
  if (!wake) return;
  // The device's last reference went with the thread's own release.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  wait(*wake);
  ReapThread(*wake);
  const std::lock_guard guard(lock);
  threadHeld_ = false;
}

}  // namespace quendo
