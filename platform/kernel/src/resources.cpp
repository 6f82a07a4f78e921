#include "kernel/resources.h"

#include <map>
#include <mutex>
#include <vector>

#include "resources_internal.h"
#include "process_lifetime.h"

namespace {

struct Claim {
  UCHAR type;
  ULONGLONG start;
  ULONGLONG length;  // 1 for an interrupt line or a DMA channel
  bool shared;
};

struct Claims {
  std::mutex lock;
  std::map<const void*, std::vector<Claim>> byOwner;
};

Claims& Table() {
  return ::kernel::detail::ProcessLifetime<Claims>();
}

Claim ClaimOf(const CM_PARTIAL_RESOURCE_DESCRIPTOR& d) {
  Claim claim{d.Type, 0, 1, d.ShareDisposition == CmResourceShareShared};
  switch (d.Type) {
    case CmResourceTypePort:
      claim.start = static_cast<ULONGLONG>(d.u.Port.Start.QuadPart);
      claim.length = d.u.Port.Length;
      break;
    case CmResourceTypeMemory:
      claim.start = static_cast<ULONGLONG>(d.u.Memory.Start.QuadPart);
      claim.length = d.u.Memory.Length;
      break;
    case CmResourceTypeInterrupt:
      claim.start = d.u.Interrupt.Vector ? d.u.Interrupt.Vector : d.u.Interrupt.Level;
      break;
    case CmResourceTypeDma:
      claim.start = d.u.Dma.Channel;
      break;
    default:
      claim.length = 0;
      break;
  }
  return claim;
}

bool Collide(const Claim& a, const Claim& b) {
  if (a.type != b.type || a.length == 0 || b.length == 0 || (a.shared && b.shared)) return false;
  return a.start < b.start + b.length && b.start < a.start + a.length;
}

// The claims of a list, or false when it runs past its size.
bool Parse(const CM_RESOURCE_LIST* list, ULONG size, std::vector<Claim>* claims) {
  if (!list || size == 0) return true;
  const auto* begin = reinterpret_cast<const char*>(list);
  const char* end = begin + size;
  if (size < sizeof(ULONG)) return false;
  const char* at = reinterpret_cast<const char*>(&list->List[0]);
  for (ULONG full = 0; full < list->Count; ++full) {
    const auto* descriptor = reinterpret_cast<const CM_FULL_RESOURCE_DESCRIPTOR*>(at);
    const char* partials = reinterpret_cast<const char*>(&descriptor->PartialResourceList.PartialDescriptors[0]);
    if (partials > end) return false;
    const ULONG count = descriptor->PartialResourceList.Count;
    if (static_cast<std::size_t>(end - partials) / sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR) < count) return false;
    for (ULONG i = 0; i < count; ++i) {
      claims->push_back(ClaimOf(descriptor->PartialResourceList.PartialDescriptors[i]));
    }
    at = partials + count * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
  }
  return true;
}

}  // namespace

namespace kernel::detail {
void ReleaseClaimsOf(const void* owner) {
  Claims& table = Table();
  std::lock_guard lock(table.lock);
  table.byOwner.erase(owner);
}
}  // namespace kernel::detail

NTSTATUS IoReportResourceUsage(UNICODE_STRING*, DRIVER_OBJECT* driver, CM_RESOURCE_LIST* driverList,
                               ULONG driverListSize, DEVICE_OBJECT* device, CM_RESOURCE_LIST* deviceList,
                               ULONG deviceListSize, BOOLEAN overrideConflict, BOOLEAN* conflictDetected) {
  if (conflictDetected) *conflictDetected = FALSE;
  const void* owner = device ? static_cast<const void*>(device) : static_cast<const void*>(driver);
  if (!owner) return STATUS_INVALID_PARAMETER;
  std::vector<Claim> wanted;
  const bool parsed = device ? Parse(deviceList, deviceListSize, &wanted) : Parse(driverList, driverListSize, &wanted);
  if (!parsed) return STATUS_INVALID_PARAMETER;

  Claims& table = Table();
  std::lock_guard lock(table.lock);
  if (!overrideConflict) {
    for (const auto& [other, claims] : table.byOwner) {
      if (other == owner) continue;
      for (const Claim& held : claims) {
        for (const Claim& claim : wanted) {
          if (!Collide(held, claim)) continue;
          if (conflictDetected) *conflictDetected = TRUE;
          return STATUS_SUCCESS;
        }
      }
    }
  }
  if (wanted.empty()) {
    table.byOwner.erase(owner);
  } else {
    table.byOwner[owner] = std::move(wanted);
  }
  return STATUS_SUCCESS;
}
