/*
 * Formats log messages, stamps them with the time since the previous stamped line, and stores them
 * in a ring that a client can empty later. The print calls meet in vprint, which drops disabled
 * categories before formatting; emit then builds the line, appends it to the ring and hands the
 * same text to the sink, if one is set. Two locks are taken in turn, one for stamp and ring order,
 * the other for the sink.
 */
#include "drivers/common/log/debug_log.h"

#include <cstdio>
#include <string>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/log/log_categories.h"

namespace drivers::common {
namespace {

constexpr std::uint64_t kUnitsPerSecond = 10'000'000;
constexpr std::uint64_t kOneMillisecond = 10'000;
constexpr char kBlankStamp[] = "   .       : ";
constexpr char kStartBanner[] = "********************* Start of Attach Process ************************";
constexpr char kEndBanner[] = "********************* End of Attach Process ************************";

}  // namespace

// The first stamped line shows the time since the log was created.
DebugLog::DebugLog() : previousStamp_(getElapsedTime(0)) {}

void DebugLog::print(std::uint32_t category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(category, format, args);
  va_end(args);
}

void DebugLog::vprint(std::uint32_t category, const char* format, va_list args) {
  if (!enabled(category)) return;
  char message[kMaxLine + 1];
  const int length = std::vsnprintf(message, sizeof message, format, args);
  if (length < 0) return;
  // vsnprintf returns the length the full text would have had, so a cut message must be clamped to
  // what the buffer really holds.
  emit(std::string_view(message, std::min<std::size_t>(static_cast<std::size_t>(length), kMaxLine)));
}

void DebugLog::printAlways(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Passed as an argument, not as the format, so a percent sign in the finished text isn't
  // interpreted again.
  print(0, "%s", text);
}

void DebugLog::emit(std::string_view message) {
  std::string line;
  {
    // Held until the ring append, so lines enter the ring in the order of their stamps.
    const std::lock_guard guard(stampLock_);
    if ((mask() & logflag::kTimeStamps) != 0) {
      const std::uint64_t elapsed = getElapsedTime(previousStamp_);
      previousStamp_ = getElapsedTime(0);
      const std::uint64_t seconds = elapsed / kUnitsPerSecond;
      const std::uint64_t rest = elapsed % kUnitsPerSecond;
      // An elapsed 12,345,678 units prints as "  1.2345678: "; below 10,000 units the blank stamp
      // of equal width keeps the columns aligned.
      if (seconds > 0 || rest >= kOneMillisecond) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%3u.%07u: ", static_cast<unsigned>(seconds), static_cast<unsigned>(rest));
        line = stamp;
      } else {
        line = kBlankStamp;
      }
    }
    line.append(message);
    if (line.size() > kMaxLine) line.resize(kMaxLine);
    ring_.append(line);
  }
  const std::lock_guard guard(sinkLock_);
  if (sink_) sink_(line);
}

void DebugLog::attach(std::uint32_t flags, bool start) {
  if (!start) {
    setMask(flags);
    print(0, "%s", kEndBanner);
    return;
  }
  if ((flags & logflag::kKeepRingAtOpen) == 0) ring_.clear();
  setMask(flags);
  print(0, "%s", kStartBanner);
  // Silences the log between the two banners unless bring-up logging was asked for; the later call
  // with start false sets the mask again.
  if ((flags & logflag::kLogBringUp) == 0) setMask(0);
}

void DebugLog::setDebuggerSink(Sink sink) {
  const std::lock_guard guard(sinkLock_);
  sink_ = std::move(sink);
}

}  // namespace drivers::common
