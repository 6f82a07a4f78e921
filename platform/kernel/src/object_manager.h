// Reference-counted host objects (threads, file objects, registry keys) and
// the one handle table they are reached through. An object is allocated
// behind a small header that holds its count, so referencing is one atomic
// operation; handles are small integers, multiples of 4 as NT's are.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "kernel/nt_types.h"
#include "kernel/ntstatus.h"

namespace kernel::detail {

enum class ObjectKind : std::uint8_t { Thread, File, RegistryKey };

struct alignas(16) ObjectHeader {
  std::atomic<long> references;
  void (*destroy)(void* body);
  std::uint32_t magic;
  ObjectKind kind;
};

inline constexpr std::uint32_t kObjectMagic = 0x4F626A31;

inline ObjectHeader* HeaderOf(void* body) { return static_cast<ObjectHeader*>(body) - 1; }

// Creates T with one reference held by the caller.
template <class T, class... Args>
T* CreateObject(ObjectKind kind, Args&&... args) {
  void* block = ::operator new(sizeof(ObjectHeader) + sizeof(T), std::align_val_t{alignof(ObjectHeader)});
  auto* header = new (block) ObjectHeader{};
  header->references.store(1, std::memory_order_relaxed);
  header->magic = kObjectMagic;
  header->kind = kind;
  header->destroy = [](void* body) {
    static_cast<T*>(body)->~T();
    ObjectHeader* h = HeaderOf(body);
    h->~ObjectHeader();
    ::operator delete(static_cast<void*>(h), std::align_val_t{alignof(ObjectHeader)});
  };
  return new (header + 1) T(std::forward<Args>(args)...);
}

// False for a pointer that is not a live host object.
bool IsObject(void* body);
void ReferenceObject(void* body);
void DereferenceObject(void* body);

// The handle holds a reference of its own.
HANDLE InsertHandle(void* body);
// The object with one more reference, or nullptr when the handle is not open
// or names another kind.
void* ReferenceHandle(HANDLE handle, ObjectKind kind);
// Closes the handle; nullptr-equivalent false when it was not open.
bool CloseHandleEntry(HANDLE handle, ObjectKind* kind);

}  // namespace kernel::detail
