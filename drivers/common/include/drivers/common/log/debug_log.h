// The driver log: one per loaded driver, shared by its units. A line prints
// when the debug mask enables its category; printed lines go to the
// debugger output and into the ring that DEBUG_LOG reads.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "driver_contract/command_record.h"
#include "drivers/common/log/log_ring.h"

namespace drivers::common {

class DebugLog {
 public:
  static constexpr std::size_t kMaxLine = 255;

  DebugLog();

  std::uint32_t mask() const { return mask_.load(std::memory_order_relaxed); }
  void setMask(std::uint32_t mask) { mask_.store(mask, std::memory_order_relaxed); }

  // Every bit of the category set in the mask (debugLogEnabled). Callers
  // test it before building expensive text.
  bool enabled(std::uint32_t category) const { return (mask() & category) == category; }

  // debugLog: one line, cut to 255 characters, time-stamped when the mask
  // has bit 0x2. Category 0 always prints.
  void print(std::uint32_t category, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void vprint(std::uint32_t category, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
  // debugLogAlways: category 0.
  void printAlways(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // debugLogAttach: brackets the bring-up of an open with the unit's
  // "Flags". Start empties the ring (unless flags has 0x4), prints the start
  // banner and silences the bring-up (unless flags has 0x8); the end
  // restores the mask and prints the end banner.
  void attach(std::uint32_t flags, bool start);

  // debugLogIoctl: the DEBUG_LOG command. Flags 0x1 set the new mask, 0x2
  // copy the unread text into the caller's buffer, 0x4 empty the ring; the
  // reply says the bytes copied and the bytes left unread; 48 when the
  // buffer cannot be locked, and then nothing changes in the ring.
  void ioctl(driver_contract::CommandRecord& record);

  LogRing& ring() { return ring_; }

  // Where printed lines go besides the ring (the debugger output); none by
  // default, so tests stay quiet.
  using Sink = std::function<void(std::string_view line)>;
  void setDebuggerSink(Sink sink);

 private:
  void emit(std::string_view message);

  std::atomic<std::uint32_t> mask_{0};
  LogRing ring_;
  std::mutex stampLock_;  // keeps stamps and ring order in step
  std::uint64_t previousStamp_;
  std::mutex sinkLock_;
  Sink sink_;
};

}  // namespace drivers::common
