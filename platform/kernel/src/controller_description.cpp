#include "kernel/controller_description.h"

#include <cstddef>
#include <mutex>

#include "process_lifetime.h"

namespace kernel {
namespace {

struct Reported {
  std::mutex lock;
  std::vector<ReportedController> controllers;
};

Reported& State() { return detail::ProcessLifetime<Reported>(); }

// The controller's configuration data: its ranges, then its interrupt and
// DMA channel when it has them.
std::vector<std::byte> ConfigurationData(const ReportedController& c) {
  const auto partials = static_cast<ULONG>(c.ranges.size() + (c.interrupt ? 1 : 0) + (c.hasDma ? 1 : 0));
  std::vector<std::byte> storage(ResourceListSize(partials));
  auto* list = reinterpret_cast<CM_RESOURCE_LIST*>(storage.data());
  list->Count = 1;
  CM_FULL_RESOURCE_DESCRIPTOR& full = list->List[0];
  full.InterfaceType = c.busType;
  full.BusNumber = c.busNumber;
  full.PartialResourceList.Version = 1;
  full.PartialResourceList.Revision = 1;
  full.PartialResourceList.Count = partials;
  CM_PARTIAL_RESOURCE_DESCRIPTOR* d = full.PartialResourceList.PartialDescriptors;
  for (const ReportedRange& range : c.ranges) {
    d->Type = CmResourceTypePort;
    d->ShareDisposition = CmResourceShareDeviceExclusive;
    d->Flags = CM_RESOURCE_PORT_IO;
    d->u.Port.Start.QuadPart = range.base;
    d->u.Port.Length = range.length;
    ++d;
  }
  if (c.interrupt) {
    d->Type = CmResourceTypeInterrupt;
    d->ShareDisposition = CmResourceShareShared;
    d->Flags = CM_RESOURCE_INTERRUPT_LATCHED;
    d->u.Interrupt.Level = c.interrupt;
    d->u.Interrupt.Vector = c.interrupt;
    d->u.Interrupt.Affinity = 1;
    ++d;
  }
  if (c.hasDma) {
    d->Type = CmResourceTypeDma;
    d->ShareDisposition = CmResourceShareDeviceExclusive;
    d->u.Dma.Channel = c.dmaChannel;
  }
  return storage;
}

}  // namespace

void SetReportedControllers(std::vector<ReportedController> controllers) {
  Reported& state = State();
  std::lock_guard lock(state.lock);
  state.controllers = std::move(controllers);
}

}  // namespace kernel

NTSTATUS IoQueryControllerDescription(INTERFACE_TYPE busType, const ULONG* busNumber,
                                      CONFIGURATION_TYPE controllerType, const ULONG* controllerNumber,
                                      PIO_QUERY_CONTROLLER_ROUTINE callout, PVOID context) {
  if (!callout) return STATUS_INVALID_PARAMETER;
  std::vector<kernel::ReportedController> controllers;
  {
    kernel::Reported& state = kernel::State();
    std::lock_guard lock(state.lock);
    controllers = state.controllers;
  }
  bool found = false;
  for (const kernel::ReportedController& c : controllers) {
    if (c.busType != busType || c.type != controllerType) continue;
    if ((busNumber && c.busNumber != *busNumber) || (controllerNumber && c.number != *controllerNumber)) continue;
    found = true;
    const std::vector<std::byte> data = kernel::ConfigurationData(c);
    const NTSTATUS status = callout(context, c.busType, c.busNumber, c.type, c.number,
                                    &reinterpret_cast<const CM_RESOURCE_LIST*>(data.data())->List[0]);
    if (!NT_SUCCESS(status)) return status;
  }
  return found ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}
