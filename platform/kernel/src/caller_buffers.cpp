#include "kernel/caller_buffers.h"

#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "process_lifetime.h"

namespace kernel {
namespace {

constexpr std::uint64_t kPage = 4096;
constexpr std::uint64_t kFloor = 0x00010000;  // low addresses stay unused, as in a process
constexpr std::uint64_t kCeiling = 0xFFFF0000;
constexpr std::size_t kMaxLength = std::size_t{1} << 30;

struct Registration {
  CallerAddress base;  // what the caller got: page start + the pointer's page offset
  std::uint64_t end;   // end of the reserved pages, with a guard page
  char* buffer;
  std::size_t length;
};

class CallerSpace {
 public:
  CallerAddress Register(void* buffer, std::size_t length) {
    if (!buffer || length == 0 || length > kMaxLength) return 0;
    const std::uint64_t offset = reinterpret_cast<std::uintptr_t>(buffer) & (kPage - 1);
    // A guard page after each buffer, so base + length never lands in the next one.
    const std::uint64_t span = ((offset + length + kPage - 1) & ~(kPage - 1)) + kPage;
    std::unique_lock lock(lock_);
    const std::uint64_t page = FindFree(span);
    if (page == 0) return 0;
    const auto base = static_cast<CallerAddress>(page + offset);
    byPage_[page] = Registration{base, page + span, static_cast<char*>(buffer), length};
    return base;
  }

  bool Unregister(CallerAddress base) {
    std::unique_lock lock(lock_);
    auto found = byPage_.find(base & ~(kPage - 1));
    if (found == byPage_.end() || found->second.base != base) return false;
    byPage_.erase(found);
    return true;
  }

  void* Resolve(CallerAddress address, std::size_t length) {
    std::shared_lock lock(lock_);
    auto found = byPage_.upper_bound(address);
    if (found == byPage_.begin()) return nullptr;
    const Registration& registration = std::prev(found)->second;
    if (address < registration.base) return nullptr;
    const std::size_t offset = address - registration.base;
    if (offset > registration.length || length > registration.length - offset) return nullptr;
    return registration.buffer + offset;
  }

 private:
  // First fit from a cursor that moves on, wrapping once.
  std::uint64_t FindFree(std::uint64_t span) {
    for (int pass = 0; pass < 2; ++pass) {
      std::uint64_t candidate = pass == 0 ? cursor_ : kFloor;
      while (candidate + span <= kCeiling) {
        auto next = byPage_.lower_bound(candidate);
        if (next != byPage_.begin() && std::prev(next)->second.end > candidate) {
          candidate = std::prev(next)->second.end;
          continue;
        }
        if (next == byPage_.end() || next->first >= candidate + span) {
          cursor_ = candidate + span;
          return candidate;
        }
        candidate = next->second.end;
      }
    }
    return 0;
  }

  std::shared_mutex lock_;
  std::map<std::uint64_t, Registration> byPage_;  // by first reserved page
  std::uint64_t cursor_ = kFloor;
};

CallerSpace& Space() { return ::kernel::detail::ProcessLifetime<CallerSpace>(); }

}  // namespace

CallerAddress RegisterCallerBuffer(void* buffer, std::size_t length) { return Space().Register(buffer, length); }
bool UnregisterCallerBuffer(CallerAddress base) { return Space().Unregister(base); }
void* ResolveCallerBuffer(CallerAddress address, std::size_t length) { return Space().Resolve(address, length); }

}  // namespace kernel
