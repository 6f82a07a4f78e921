#include "drivers/common/host/registry_value.h"

#include <cstring>
#include <string>

#include "kernel/registry.h"
#include "kernel/unicode_string.h"

namespace drivers::common {
namespace {

struct QueryTarget {
  void* buffer;
  std::uint32_t size;
  std::uint32_t length = 0;
};

// registryQueryCallback: the data is taken only when it fits the buffer
// whole; a longer value leaves the buffer zero and reads as length 0.
NTSTATUS registryQueryCallback(PWSTR, ULONG, PVOID data, ULONG length, PVOID context, PVOID) {
  auto* target = static_cast<QueryTarget*>(context);
  if (length <= target->size) {
    if (length != 0) std::memcpy(target->buffer, data, length);
    target->length = length;
  }
  return STATUS_SUCCESS;
}

}  // namespace

std::uint32_t accessRegistryValue(std::string_view keyPath, std::string_view valueName, std::uint32_t type,
                                  void* buffer, std::uint32_t size, bool write) {
  if (buffer == nullptr && size != 0) return 0;
  const std::u16string path = kernel::ToUtf16(keyPath);
  std::u16string name = kernel::ToUtf16(valueName);
  if (write) {
    const NTSTATUS status =
        RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, path.c_str(), name.c_str(), type, buffer, size);
    return NT_SUCCESS(status) ? size : 0;
  }
  if (size != 0) std::memset(buffer, 0, size);
  QueryTarget target{buffer, size};
  RTL_QUERY_REGISTRY_TABLE table[2] = {};
  table[0].QueryRoutine = &registryQueryCallback;
  table[0].Flags = RTL_QUERY_REGISTRY_REQUIRED | RTL_QUERY_REGISTRY_NOEXPAND;
  table[0].Name = name.data();
  table[0].DefaultType = REG_NONE;
  if (!NT_SUCCESS(RtlQueryRegistryValues(RTL_REGISTRY_SERVICES, path.c_str(), table, &target, nullptr))) return 0;
  return target.length;
}

std::uint32_t readRegistryDword(std::string_view keyPath, std::string_view valueName, bool* present) {
  std::uint32_t value = 0;
  const std::uint32_t got = accessRegistryValue(keyPath, valueName, REG_DWORD, &value, sizeof value, false);
  if (present != nullptr) *present = got == sizeof value;
  return got == sizeof value ? value : 0;
}

}  // namespace drivers::common
