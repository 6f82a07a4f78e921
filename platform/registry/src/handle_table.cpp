#include "handle_table.h"

namespace registry::detail {
namespace {

// Handles are multiples of 4 below the predefined keys' 0x80000000 range.
// Numbers are handed out in turn, so a closed handle is not reused soon.
constexpr std::uintptr_t kFirst = 0x100;
constexpr std::uintptr_t kLimit = 0x80000000u;
constexpr std::size_t kMaxOpen = 1u << 20;

std::uintptr_t Number(HKEY handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

// Never destroyed: registry calls may come at exit, from a release there.
HandleTable& HandleTable::Instance() {
  static auto* table = new HandleTable;
  return *table;
}

HKEY HandleTable::Add(OpenKeyEntry entry) {
  std::lock_guard lock(mutex_);
  if (open_.size() >= kMaxOpen) return nullptr;
  do {
    last_ = last_ + 4 < kLimit && last_ >= kFirst ? last_ + 4 : kFirst;
  } while (open_.contains(last_));
  open_.emplace(last_, std::move(entry));
  return reinterpret_cast<HKEY>(last_);
}

std::optional<OpenKeyEntry> HandleTable::Find(HKEY handle) const {
  std::lock_guard lock(mutex_);
  const auto found = open_.find(Number(handle));
  if (found == open_.end()) return std::nullopt;
  return found->second;
}

bool HandleTable::Remove(HKEY handle) {
  std::shared_ptr<Store> store;  // released after the lock
  std::lock_guard lock(mutex_);
  const auto found = open_.find(Number(handle));
  if (found == open_.end()) return false;
  store = std::move(found->second.store);
  open_.erase(found);
  return true;
}

}  // namespace registry::detail
