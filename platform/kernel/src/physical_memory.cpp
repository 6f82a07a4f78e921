#include "physical_memory.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "kernel/nt_types.h"
#include "process_lifetime.h"

namespace kernel::detail {
namespace {

constexpr PhysicalAddress kLowest = 0x00100000;      // above the first megabyte
constexpr PhysicalAddress kGeneralStart = 0x01000000;  // above the ISA DMA range
constexpr PhysicalAddress kTop = 0xFFFFF000;

struct Block {
  void* va;
  std::size_t length;
  PhysicalAddress firstPage;  // page-aligned start of the reserved range
  PhysicalAddress pageEnd;    // end of the reserved range
  bool indexed;
};

class PhysicalSpace final : public PhysicalMemory {
 public:
  PhysicalAddress Assign(void* va, std::size_t length, PhysicalAddress highest, bool indexByVa) {
    if (length == 0) length = 1;
    const auto offset = static_cast<PhysicalAddress>(reinterpret_cast<std::uintptr_t>(va) & (PAGE_SIZE - 1));
    const PhysicalAddress span = (offset + length + PAGE_SIZE - 1) & ~PhysicalAddress{PAGE_SIZE - 1};
    const PhysicalAddress ceiling = std::min<PhysicalAddress>(highest + 1, kTop) & ~PhysicalAddress{PAGE_SIZE - 1};
    std::unique_lock lock(lock_);
    PhysicalAddress start = FindFree(span, ceiling);
    if (start == 0) return 0;
    const PhysicalAddress physical = start + offset;
    byPhysical_[physical] = Block{va, length, start, start + span, indexByVa};
    reserved_[start] = start + span;
    if (indexByVa) byVa_[reinterpret_cast<std::uintptr_t>(va)] = physical;
    return physical;
  }

  void Release(PhysicalAddress address) {
    std::unique_lock lock(lock_);
    ReleaseLocked(address);
  }

  void ReleaseVa(const void* va) {
    std::unique_lock lock(lock_);
    auto found = byVa_.find(reinterpret_cast<std::uintptr_t>(va));
    if (found == byVa_.end()) return;
    ReleaseLocked(found->second);
  }

  PhysicalAddress Of(const void* va) {
    const auto address = reinterpret_cast<std::uintptr_t>(va);
    std::shared_lock lock(lock_);
    auto found = byVa_.upper_bound(address);
    if (found == byVa_.begin()) return 0;
    --found;
    const Block& block = byPhysical_.at(found->second);
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block.va);
    if (address >= start + block.length) return 0;
    return found->second + (address - start);
  }

  void* Map(PhysicalAddress address, std::size_t length) override {
    std::shared_lock lock(lock_);
    auto found = byPhysical_.upper_bound(address);
    if (found == byPhysical_.begin()) return nullptr;
    --found;
    const Block& block = found->second;
    const PhysicalAddress end = found->first + block.length;
    if (address < found->first || address > end || length > end - address) return nullptr;
    return static_cast<char*>(block.va) + (address - found->first);
  }

 private:
  void ReleaseLocked(PhysicalAddress address) {
    auto found = byPhysical_.find(address);
    if (found == byPhysical_.end()) return;
    if (found->second.indexed) byVa_.erase(reinterpret_cast<std::uintptr_t>(found->second.va));
    reserved_.erase(found->second.firstPage);
    byPhysical_.erase(found);
  }

  // First fit from a moving cursor, so a freed range is not handed out again
  // at once (a stale address then misses instead of hitting new memory).
  PhysicalAddress FindFree(PhysicalAddress span, PhysicalAddress ceiling) {
    const PhysicalAddress floor = ceiling <= kGeneralStart ? kLowest : kGeneralStart;
    PhysicalAddress& cursor = ceiling <= kGeneralStart ? lowCursor_ : generalCursor_;
    if (cursor < floor || cursor >= ceiling) cursor = floor;
    for (int pass = 0; pass < 2; ++pass) {
      PhysicalAddress candidate = pass == 0 ? cursor : floor;
      const PhysicalAddress limit = pass == 0 ? ceiling : std::min(ceiling, cursor + span);
      while (candidate + span <= limit) {
        auto next = reserved_.lower_bound(candidate);
        if (next != reserved_.begin()) {
          auto previous = std::prev(next);
          if (previous->second > candidate) {
            candidate = previous->second;
            continue;
          }
        }
        if (next == reserved_.end() || next->first >= candidate + span) {
          cursor = candidate + span;
          return candidate;
        }
        candidate = next->second;
      }
    }
    return 0;
  }

  std::shared_mutex lock_;
  std::map<PhysicalAddress, Block> byPhysical_;  // by the block's physical address
  std::map<PhysicalAddress, PhysicalAddress> reserved_;  // page ranges in use
  std::map<std::uintptr_t, PhysicalAddress> byVa_;
  PhysicalAddress lowCursor_ = kLowest;
  PhysicalAddress generalCursor_ = kGeneralStart;
};

PhysicalSpace& Space() {
  return ::kernel::detail::ProcessLifetime<PhysicalSpace>();
}

}  // namespace

PhysicalAddress AssignPhysical(void* va, std::size_t length, PhysicalAddress highest, bool indexByVa) {
  return Space().Assign(va, length, highest, indexByVa);
}
void ReleasePhysical(PhysicalAddress address) { Space().Release(address); }
void ReleasePhysicalOf(const void* va) { Space().ReleaseVa(va); }
PhysicalAddress PhysicalOf(const void* va) { return Space().Of(va); }

}  // namespace kernel::detail

namespace kernel {
PhysicalMemory& HostPhysicalMemory() { return detail::Space(); }
}  // namespace kernel
