// DEBUG_LOG: set the mask, read and empty the ring.
#include "drivers/common/debug_log.h"
#include "drivers/common/error_numbers.h"
#include "drivers/common/user_buffer.h"

namespace drivers::common {
namespace {

constexpr std::uint32_t kSetMask = 0x1;
constexpr std::uint32_t kCopy = 0x2;
constexpr std::uint32_t kEmpty = 0x4;

enum Word : std::size_t { kFlags = 1, kNewMask = 2, kBufferSize = 3, kBufferToken = 4, kCopied = 5, kUnread = 6 };

}  // namespace

void DebugLog::ioctl(CommandRecord& record) {
  auto& word = record.word;
  word[0] = err::kNone;
  word[kCopied] = 0;
  const std::uint32_t flags = word[kFlags];
  if ((flags & kSetMask) != 0) setMask(word[kNewMask]);

  const bool empty = (flags & kEmpty) != 0;
  if ((flags & kCopy) != 0) {
    if (word[kBufferSize] == 0) {
      // Nothing can be written, so there is nothing to lock.
      const LogRing::Taken taken = ring_.take({}, empty);
      word[kUnread] = static_cast<std::uint32_t>(taken.unread);
      return;
    }
    const UserBufferLock buffer(word[kBufferToken], word[kBufferSize]);
    if (!buffer.ok()) {
      word[0] = err::kBufferNotLocked;
      word[kUnread] = static_cast<std::uint32_t>(ring_.unread());
      return;
    }
    const auto out = buffer.bytes();
    const LogRing::Taken taken = ring_.take({reinterpret_cast<char*>(out.data()), out.size()}, empty);
    word[kCopied] = static_cast<std::uint32_t>(taken.copied);
    word[kUnread] = static_cast<std::uint32_t>(taken.unread);
    return;
  }
  if (empty) ring_.clear();
  word[kUnread] = static_cast<std::uint32_t>(ring_.unread());
}

}  // namespace drivers::common
