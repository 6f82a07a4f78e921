#include "kernel/port_io.h"

#include <sys/mman.h>

#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "kernel/bus.h"
#include "process_lifetime.h"

namespace {

using kernel::AccessWidth;

std::uint32_t PortNumber(const volatile void* port) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(port));
}

std::uint32_t ReadPort(const volatile void* port, AccessWidth width) {
  kernel::Bus* bus = kernel::CurrentBus();
  if (!bus) return width == AccessWidth::Byte ? 0xFF : width == AccessWidth::Word ? 0xFFFF : 0xFFFFFFFF;
  return bus->ReadPort(PortNumber(port), width);
}

void WritePort(const volatile void* port, AccessWidth width, std::uint32_t value) {
  if (kernel::Bus* bus = kernel::CurrentBus()) bus->WritePort(PortNumber(port), width, value);
}

// A string read goes to the bus as one access, as rep ins does.
void ReadPortString(const volatile void* port, AccessWidth width, void* buffer, ULONG count) {
  if (count == 0) return;
  if (kernel::Bus* bus = kernel::CurrentBus()) {
    bus->ReadPortBuffer(PortNumber(port), width, buffer, count);
    return;
  }
  std::memset(buffer, 0xFF, std::size_t{count} * static_cast<unsigned>(width));
}

// Mapped windows: reserved, inaccessible address ranges standing for bus
// memory, so a stray dereference faults instead of reading something.
struct Window {
  std::size_t length;
  kernel::PhysicalAddress physical;
};

class Windows {
 public:
  void* Map(kernel::PhysicalAddress physical, std::size_t length) {
    void* base = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    std::unique_lock lock(lock_);
    windows_[reinterpret_cast<std::uintptr_t>(base)] = Window{length, physical};
    return base;
  }

  void Unmap(void* base) {
    std::size_t length = 0;
    {
      std::unique_lock lock(lock_);
      auto found = windows_.find(reinterpret_cast<std::uintptr_t>(base));
      if (found == windows_.end()) return;
      length = found->second.length;
      windows_.erase(found);
    }
    munmap(base, length);
  }

  // The bus address behind a host address in a window.
  bool Translate(const volatile void* address, std::size_t width, kernel::PhysicalAddress* physical) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::shared_lock lock(lock_);
    auto found = windows_.upper_bound(at);
    if (found == windows_.begin()) return false;
    --found;
    const std::uintptr_t offset = at - found->first;
    if (offset + width > found->second.length) return false;
    *physical = found->second.physical + offset;
    return true;
  }

 private:
  std::shared_mutex lock_;
  std::map<std::uintptr_t, Window> windows_;
};

Windows& MappedWindows() {
  return ::kernel::detail::ProcessLifetime<Windows>();
}

template <class T>
T ReadRegister(volatile T* reg) {
  kernel::PhysicalAddress physical;
  if (!MappedWindows().Translate(reg, sizeof(T), &physical)) return *reg;
  kernel::Bus* bus = kernel::CurrentBus();
  if (!bus) return static_cast<T>(~T{0});
  return static_cast<T>(bus->ReadMemory(physical, static_cast<AccessWidth>(sizeof(T))));
}

template <class T>
void WriteRegister(volatile T* reg, T value) {
  kernel::PhysicalAddress physical;
  if (!MappedWindows().Translate(reg, sizeof(T), &physical)) {
    *reg = value;
    return;
  }
  if (kernel::Bus* bus = kernel::CurrentBus()) bus->WriteMemory(physical, static_cast<AccessWidth>(sizeof(T)), value);
}

}  // namespace

UCHAR READ_PORT_UCHAR(PUCHAR port) { return static_cast<UCHAR>(ReadPort(port, AccessWidth::Byte)); }
USHORT READ_PORT_USHORT(PUSHORT port) { return static_cast<USHORT>(ReadPort(port, AccessWidth::Word)); }
ULONG READ_PORT_ULONG(PULONG port) { return ReadPort(port, AccessWidth::Dword); }
void WRITE_PORT_UCHAR(PUCHAR port, UCHAR value) { WritePort(port, AccessWidth::Byte, value); }
void WRITE_PORT_USHORT(PUSHORT port, USHORT value) { WritePort(port, AccessWidth::Word, value); }
void WRITE_PORT_ULONG(PULONG port, ULONG value) { WritePort(port, AccessWidth::Dword, value); }

void READ_PORT_BUFFER_UCHAR(PUCHAR port, PUCHAR buffer, ULONG count) {
  ReadPortString(port, AccessWidth::Byte, buffer, count);
}
void READ_PORT_BUFFER_USHORT(PUSHORT port, PUSHORT buffer, ULONG count) {
  ReadPortString(port, AccessWidth::Word, buffer, count);
}
void READ_PORT_BUFFER_ULONG(PULONG port, PULONG buffer, ULONG count) {
  ReadPortString(port, AccessWidth::Dword, buffer, count);
}
void WRITE_PORT_BUFFER_UCHAR(PUCHAR port, PUCHAR buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) WRITE_PORT_UCHAR(port, buffer[i]);
}
void WRITE_PORT_BUFFER_USHORT(PUSHORT port, PUSHORT buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) WRITE_PORT_USHORT(port, buffer[i]);
}
void WRITE_PORT_BUFFER_ULONG(PULONG port, PULONG buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) WRITE_PORT_ULONG(port, buffer[i]);
}

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* reg) { return ReadRegister(reg); }
USHORT READ_REGISTER_USHORT(volatile USHORT* reg) { return ReadRegister(reg); }
ULONG READ_REGISTER_ULONG(volatile ULONG* reg) { return ReadRegister(reg); }
void WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value) { WriteRegister(reg, value); }
void WRITE_REGISTER_USHORT(volatile USHORT* reg, USHORT value) { WriteRegister(reg, value); }
void WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) { WriteRegister(reg, value); }

PVOID MmMapIoSpace(PHYSICAL_ADDRESS physical, SIZE_T bytes, MEMORY_CACHING_TYPE) {
  if (bytes == 0 || physical.QuadPart < 0) return nullptr;
  // Keep the page offset, as a real mapping does.
  const auto offset = static_cast<std::size_t>(physical.QuadPart & (PAGE_SIZE - 1));
  char* base = static_cast<char*>(MappedWindows().Map(static_cast<kernel::PhysicalAddress>(physical.QuadPart) - offset,
                                                      bytes + offset));
  return base ? base + offset : nullptr;
}

void MmUnmapIoSpace(PVOID base, SIZE_T) {
  if (!base) return;
  const auto at = reinterpret_cast<std::uintptr_t>(base);
  MappedWindows().Unmap(reinterpret_cast<void*>(at & ~std::uintptr_t{PAGE_SIZE - 1}));
}
