// A caller's buffer as a command record names it: a 32-bit token that the
// caller registered with the driver host, and a size. Locking resolves the
// token through the host, which refuses unknown tokens and spans past the
// registered buffer; the command then answers 48. Under the 9x personality
// the VxD form locks the buffer's pages (vxd_buffer_lock.h) in place of an
// MDL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace drivers::common {

class UserBufferLock {
 public:
  // Locks `bytes` bytes of the buffer `token` for writing; check ok().
  UserBufferLock(std::uint32_t token, std::uint32_t bytes);
  ~UserBufferLock();
  UserBufferLock(const UserBufferLock&) = delete;
  UserBufferLock& operator=(const UserBufferLock&) = delete;

  bool ok() const { return address_ != nullptr; }
  std::span<std::byte> bytes() const { return {static_cast<std::byte*>(address_), size_}; }

 private:
  void* address_ = nullptr;
  std::size_t size_ = 0;
  void* descriptor_ = nullptr;   // the MDL (NT form)
  std::uint32_t vxdGlobal_ = 0;  // the locked pages' global address (VxD form)
};

}  // namespace drivers::common
