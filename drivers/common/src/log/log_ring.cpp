#include "drivers/common/log/log_ring.h"

#include <algorithm>
#include <cstring>

namespace drivers::common {

namespace {

// memcpy of `n` bytes that is also defined for n == 0 with a null pointer
// (an empty span or text has one): nothing is touched then.
void copyBytes(char* to, const char* from, std::size_t n) noexcept {
  if (n != 0) std::memcpy(to, from, n);
}

}  // namespace

void LogRing::append(std::string_view text) {
  // Only the newest kCapacity bytes of an over-long text can survive.
  if (text.size() > kCapacity) text.remove_prefix(text.size() - kCapacity);
  const std::lock_guard guard(lock_);
  if (unread_ + text.size() > kCapacity) dropLocked(unread_ + text.size() - kCapacity);
  std::size_t write = (read_ + unread_) % kCapacity;
  const std::size_t first = std::min(text.size(), kCapacity - write);
  copyBytes(text_.data() + write, text.data(), first);
  copyBytes(text_.data(), text.data() + first, text.size() - first);
  unread_ += text.size();
}

LogRing::Taken LogRing::take(std::span<char> out, bool empty) {
  const std::lock_guard guard(lock_);
  const std::size_t n = std::min(out.size(), unread_);
  const std::size_t first = std::min(n, kCapacity - read_);
  copyBytes(out.data(), text_.data() + read_, first);
  copyBytes(out.data() + first, text_.data(), n - first);
  dropLocked(n);
  if (empty) {
    read_ = 0;
    unread_ = 0;
  }
  return {n, unread_};
}

void LogRing::clear() {
  const std::lock_guard guard(lock_);
  read_ = 0;
  unread_ = 0;
}

std::size_t LogRing::unread() const {
  const std::lock_guard guard(lock_);
  return unread_;
}

void LogRing::dropLocked(std::size_t bytes) {
  read_ = (read_ + bytes) % kCapacity;
  unread_ -= bytes;
}

}  // namespace drivers::common
