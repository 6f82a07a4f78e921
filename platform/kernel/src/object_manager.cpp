#include "object_manager.h"
#include "process_lifetime.h"

#include <mutex>
#include <deque>
#include <vector>

namespace kernel::detail {
namespace {

struct HandleTable {
  std::mutex lock;
  std::vector<void*> slots;  // nullptr = free
  std::deque<std::size_t> freeSlots;
};

HandleTable& Table() {
  return ::kernel::detail::ProcessLifetime<HandleTable>();
}

constexpr std::uintptr_t SlotToHandle(std::size_t slot) { return (slot + 1) << 2; }

bool HandleToSlot(HANDLE handle, std::size_t* slot) {
  const auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value == 0 || (value & 3) != 0) return false;
  *slot = (value >> 2) - 1;
  return true;
}

}  // namespace

bool IsObject(void* body) { return body && HeaderOf(body)->magic == kObjectMagic; }

void ReferenceObject(void* body) { HeaderOf(body)->references.fetch_add(1, std::memory_order_relaxed); }

void DereferenceObject(void* body) {
  ObjectHeader* header = HeaderOf(body);
  if (header->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    header->magic = 0;
    header->destroy(body);
  }
}

HANDLE InsertHandle(void* body) {
  ReferenceObject(body);
  HandleTable& table = Table();
  std::lock_guard lock(table.lock);
  std::size_t slot;
  if (!table.freeSlots.empty()) {
    // Reuse the oldest freed slot last, so a stale handle rarely meets a new object.
    slot = table.freeSlots.front();
    table.freeSlots.pop_front();
    table.slots[slot] = body;
  } else {
    slot = table.slots.size();
    table.slots.push_back(body);
  }
  return reinterpret_cast<HANDLE>(SlotToHandle(slot));
}

void* ReferenceHandle(HANDLE handle, ObjectKind kind) {
  std::size_t slot;
  if (!HandleToSlot(handle, &slot)) return nullptr;
  HandleTable& table = Table();
  std::lock_guard lock(table.lock);
  if (slot >= table.slots.size() || !table.slots[slot]) return nullptr;
  void* body = table.slots[slot];
  if (HeaderOf(body)->kind != kind) return nullptr;
  ReferenceObject(body);
  return body;
}

bool CloseHandleEntry(HANDLE handle, ObjectKind* kind) {
  std::size_t slot;
  if (!HandleToSlot(handle, &slot)) return false;
  void* body = nullptr;
  {
    HandleTable& table = Table();
    std::lock_guard lock(table.lock);
    if (slot >= table.slots.size() || !table.slots[slot]) return false;
    body = table.slots[slot];
    table.slots[slot] = nullptr;
    table.freeSlots.push_back(slot);
  }
  if (kind) *kind = HeaderOf(body)->kind;
  DereferenceObject(body);
  return true;
}

}  // namespace kernel::detail
