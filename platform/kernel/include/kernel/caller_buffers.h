// Caller buffers in CommandRecord words. A record word is 32 bits and a
// pointer 64, so a caller registers each buffer it passes and puts the
// 32-bit address it gets back into the record; the driver reaches the buffer
// through the buffer-lock helpers (here, or MmProbeAndLockPages in mdl.h),
// which refuse unknown addresses and ranges that leave the buffer (the
// driver then answers error 48).
//
// The address of a registered buffer behaves like a pointer: base + k is the
// buffer's byte k. Addresses are never 0, keep the page offset of the
// buffer's own pointer, and are not handed out again while registered (nor
// soon after). Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernel {

using CallerAddress = std::uint32_t;

// 0 when the buffer is empty, larger than 1 GB, or no room is left.
CallerAddress RegisterCallerBuffer(void* buffer, std::size_t length);
// Takes the base address RegisterCallerBuffer gave; false when not registered.
bool UnregisterCallerBuffer(CallerAddress base);
// The host pointer of [address, address + length) when the range lies wholly
// in one registered buffer, else nullptr.
void* ResolveCallerBuffer(CallerAddress address, std::size_t length);

// Registers a buffer for the life of the object.
class ScopedCallerBuffer {
 public:
  ScopedCallerBuffer(void* buffer, std::size_t length) : address_(RegisterCallerBuffer(buffer, length)) {}
  ~ScopedCallerBuffer() {
    if (address_) UnregisterCallerBuffer(address_);
  }
  ScopedCallerBuffer(const ScopedCallerBuffer&) = delete;
  ScopedCallerBuffer& operator=(const ScopedCallerBuffer&) = delete;
  CallerAddress address() const { return address_; }

 private:
  CallerAddress address_;
};

}  // namespace kernel
