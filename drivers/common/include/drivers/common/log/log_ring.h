// The driver log's ring: 100,000 bytes of text between a read and a write
// position. Writers and readers are serialised. When a line does not fit
// beside the unread text, the oldest unread bytes make room for it, so a
// read always returns the newest unread text in order and the unread count
// never wraps.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <span>
#include <string_view>

namespace drivers::common {

class LogRing {
 public:
  static constexpr std::size_t kCapacity = 100'000;

  void append(std::string_view text);

  struct Taken {
    std::size_t copied;  // bytes written to the caller
    std::size_t unread;  // bytes left unread afterwards
  };
  // Copies the oldest unread bytes into `out` and advances past them; then,
  // when `empty` is set, drops what is left. One step for other threads.
  Taken take(std::span<char> out, bool empty = false);
  void clear();
  std::size_t unread() const;

 private:
  void dropLocked(std::size_t bytes);

  mutable std::mutex lock_;
  std::array<char, kCapacity> text_{};
  std::size_t read_ = 0;
  std::size_t unread_ = 0;
};

}  // namespace drivers::common
