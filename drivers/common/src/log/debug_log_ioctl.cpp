// DEBUG_LOG: set the mask, read and empty the ring.
#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/log/debug_log.h"
#include "drivers/common/requests/user_buffer.h"

namespace drivers::common {

using driver_contract::CommandRecord;
namespace err = driver_contract::err;
using namespace driver_contract::record_views;

namespace {

constexpr std::uint32_t kSetMask = 0x1;
constexpr std::uint32_t kCopy = 0x2;
constexpr std::uint32_t kEmpty = 0x4;

}  // namespace

void DebugLog::ioctl(CommandRecord& record) {
  record.errorCode() = err::kNone;
  record[DebugLogRequest::copied] = 0;
  const std::uint32_t flags = record[DebugLogRequest::flags];
  // Done first, so the new mask holds even if locking the buffer fails below.
  if ((flags & kSetMask) != 0) setMask(record[DebugLogRequest::newMask]);

  const bool empty = (flags & kEmpty) != 0;
  if ((flags & kCopy) != 0) {
    if (record[DebugLogRequest::bufferSize] == 0) {
      // Nothing can be written, so there is nothing to lock.
      const LogRing::Taken taken = ring_.take({}, empty);
      // With no room to copy, this is the full count of waiting bytes, or 0 if the ring was
      // emptied as well.
      record[DebugLogRequest::unread] = static_cast<std::uint32_t>(taken.unread);
      return;
    }
    const UserBufferLock buffer(record[DebugLogRequest::buffer], record[DebugLogRequest::bufferSize]);
    // On failure the ring keeps its text, even when kEmpty was also set.
    if (!buffer.ok()) {
      record.errorCode() = err::kBufferNotLocked;
      record[DebugLogRequest::unread] = static_cast<std::uint32_t>(ring_.unread());
      return;
    }
    const auto out = buffer.bytes();
    // Copying and emptying happen under one ring lock, so no line can slip in between and be lost.
    // Bytes copied leave the ring either way: with 300 waiting and room for 100, unread becomes
    // 200, or 0 with kEmpty.
    const LogRing::Taken taken = ring_.take({reinterpret_cast<char*>(out.data()), out.size()}, empty);
    record[DebugLogRequest::copied] = static_cast<std::uint32_t>(taken.copied);
    record[DebugLogRequest::unread] = static_cast<std::uint32_t>(taken.unread);
    return;
  }
  if (empty) ring_.clear();
  record[DebugLogRequest::unread] = static_cast<std::uint32_t>(ring_.unread());
}

}  // namespace drivers::common
