#include "kernel/hardware_description.h"

#include <algorithm>
#include <mutex>

#include "kernel/irql.h"
#include "process_lifetime.h"

namespace kernel {
namespace {

struct Reported {
  std::mutex lock;
  std::vector<ReportedBus> buses{{Isa, 0}, {PCIBus, 0}};
};

Reported& State() {
  return ::kernel::detail::ProcessLifetime<Reported>();
}

}  // namespace

void SetReportedBuses(std::vector<ReportedBus> buses) {
  Reported& state = State();
  std::lock_guard lock(state.lock);
  state.buses = std::move(buses);
}

std::vector<ReportedBus> ReportedBuses() {
  Reported& state = State();
  std::lock_guard lock(state.lock);
  return state.buses;
}

}  // namespace kernel

NTSTATUS IoQueryDeviceDescription(const INTERFACE_TYPE* busType, const ULONG* busNumber,
                                  PIO_QUERY_BUS_ROUTINE callout, PVOID context) {
  if (!busType || !callout) return STATUS_INVALID_PARAMETER;
  bool found = false;
  for (const kernel::ReportedBus& bus : kernel::ReportedBuses()) {
    if (bus.type != *busType || (busNumber && bus.number != *busNumber)) continue;
    found = true;
    const NTSTATUS status = callout(context, bus.type, bus.number);
    if (!NT_SUCCESS(status)) return status;
  }
  return found ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

ULONG HalGetInterruptVector(INTERFACE_TYPE, ULONG, ULONG busInterruptLevel, ULONG busInterruptVector, KIRQL* irql,
                            KAFFINITY* affinity) {
  const ULONG line = busInterruptVector ? busInterruptVector : busInterruptLevel;
  // Line 0 gets the highest device level, as the PC's timer does.
  const ULONG level = line < 24 ? PROFILE_LEVEL - 1 - line : DISPATCH_LEVEL + 1;
  if (irql) *irql = static_cast<KIRQL>(std::max<ULONG>(level, DISPATCH_LEVEL + 1));
  if (affinity) *affinity = 1;
  return line;
}
