// The card's Plug and Play side: AddDevice, the start request with its
// translated resources, stop and removal, the interrupt and the deferred
// call that runs the transfer step.
#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "driver_contract/pccard_interface.h"
#include "kernel/dispatcher.h"
#include "kernel/event.h"
#include "kernel/irp.h"
#include "kernel/pnp.h"
#include "kernel/resources.h"
#include "kernel/timing.h"
#include "kernel/unicode_string.h"
#include "nt_device.h"

namespace drivers::pccard {

// driverEntry sets this to 0 and AddCard raises it once a card is fully added. Removing a card
// gives no number back.
std::atomic<ULONG> nextUnit{0};

namespace {

constexpr DEVICE_TYPE kFileDeviceUnknown = 0x22;

// Runs at interrupt level, so the transfer work is left to transferDpc. When recordTestInterrupt
// returns true, markStepQueued is not called and no step is queued.
BOOLEAN cardInterrupt(KINTERRUPT*, PVOID context) {
  auto* card = static_cast<CardDevice*>(context);
  if (!card->engine.recordTestInterrupt() && card->engine.markStepQueued()) IoRequestDpc(card->self, nullptr, nullptr);
  return TRUE;
}

void transferDpc(KDPC*, DEVICE_OBJECT* device, IRP*, PVOID) { cardOf(device).engine.transferStep(); }

// The interrupt goes first, so it can queue no further step, and the port base is cleared last,
// when no step is left to use it. The null check lets a card without a connected interrupt pass
// through.
void onStopDevice(CardDevice& card) {
  if (card.interrupt != nullptr) IoDisconnectInterrupt(card.interrupt);
  card.interrupt = nullptr;
  // No transfer step may run on a card that is going.
  KeRemoveQueueDpc(&card.self->Dpc);
  // KeRemoveQueueDpc takes out a DPC still in the queue, but not one already running; this call
  // waits for that one.
  KeFlushQueuedDpcs();
  card.engine.ports().setBase(0);
  card.started = false;
}

// Takes the first port range and the first interrupt of the first resource list and ignores later
// ones. Both must be there, and a failure leaves started as it was.
NTSTATUS onStartDevice(CardDevice& card, IRP* irp) {
  irp->IoStatus.Information = 0;
  const CM_RESOURCE_LIST* list = IoGetCurrentIrpStackLocation(irp)->Parameters.StartDevice.AllocatedResourcesTranslated;
  if (list == nullptr || list->Count == 0) return STATUS_INSUFFICIENT_RESOURCES;
  const CM_PARTIAL_RESOURCE_LIST& partials = list->List[0].PartialResourceList;
  const CM_PARTIAL_RESOURCE_DESCRIPTOR* ports = nullptr;
  const CM_PARTIAL_RESOURCE_DESCRIPTOR* interrupt = nullptr;
  for (ULONG i = 0; i < partials.Count; ++i) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = partials.PartialDescriptors[i];
    if (d.Type == CmResourceTypePort && ports == nullptr) ports = &d;
    if (d.Type == CmResourceTypeInterrupt && interrupt == nullptr) interrupt = &d;
  }
  if (ports == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Set before IoConnectInterrupt, because the handler may run as soon as it is connected.
  card.engine.ports().setBase(static_cast<std::uint16_t>(ports->u.Port.Start.QuadPart));
  if (interrupt == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  const auto level = static_cast<KIRQL>(interrupt->u.Interrupt.Level);
  const KINTERRUPT_MODE mode = (interrupt->Flags & CM_RESOURCE_INTERRUPT_LATCHED) ? Latched : LevelSensitive;
  const NTSTATUS status = IoConnectInterrupt(&card.interrupt, cardInterrupt, &card, nullptr, interrupt->u.Interrupt.Vector,
                                             level, level, mode, interrupt->ShareDisposition == CmResourceShareShared,
                                             interrupt->u.Interrupt.Affinity, FALSE);
  if (!NT_SUCCESS(status)) {
    // Null tells onStopDevice that there is nothing to disconnect.
    card.interrupt = nullptr;
    return status;
  }
  IoInitializeDpcRequest(card.self, transferDpc);
  card.engine.start();
  card.started = true;
  return STATUS_SUCCESS;
}

// STATUS_MORE_PROCESSING_REQUIRED halts the completion here, so the request stays with this driver
// until DispatchPnp completes it.
NTSTATUS signalLowerDone(DEVICE_OBJECT*, IRP*, PVOID context) {
  KeSetEvent(static_cast<KEVENT*>(context), 0, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// The lower device sees the request first (the socket powers the card).
NTSTATUS forwardAndWait(CardDevice& card, IRP* irp) {
  // The event lives on this stack, so the function must not return on a pending request before
  // signalLowerDone has set it.
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  // Copied rather than skipped: the completion routine needs the next location, and onStartDevice
  // still reads the resources from this one.
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, signalLowerDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(card.lower, irp) == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  }
  return irp->IoStatus.Status;
}

// The request belongs to the lower device after this call and must not be touched again.
NTSTATUS passDown(CardDevice& card, IRP* irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(card.lower, irp);
}

// Also takes down a card that AddCard left half built: an empty interfaceLink or a null lower
// marks a step that was never reached or failed.
void destroyCard(DEVICE_OBJECT* device) {
  CardDevice& card = cardOf(device);
  if (card.started) onStopDevice(card);
  if (!card.interfaceLink.empty()) {
    kernel::CountedString link(card.interfaceLink);
    IoSetDeviceInterfaceState(&link.string, FALSE);
  }
  if (card.lower != nullptr) IoDetachDevice(card.lower);
  // AddCard built the object in the device extension with placement new, so it is destroyed by
  // hand, before IoDeleteDevice frees that memory.
  card.~CardDevice();
  IoDeleteDevice(device);
}

}  // namespace

// Clearing bufferMdl makes a second call do nothing. The pages are unlocked while the MDL that
// describes them still exists.
void CardDevice::releaseBuffer() {
  if (bufferMdl == nullptr) return;
  MmUnlockPages(bufferMdl);
  IoFreeMdl(bufferMdl);
  bufferMdl = nullptr;
}

std::uint64_t CardDevice::speedClock() { return static_cast<std::uint64_t>(KeQueryPerformanceCounter(nullptr).QuadPart); }

std::uint32_t CardDevice::samplesPerSecond(std::uint32_t samples, std::uint64_t begin, std::uint64_t end) {
  // At least 1, so equal clock readings do not divide by zero. For example, 1000 samples in
  // 100,000 units (10 ms) give 1000 * 10,000,000 / 100,000 = 100,000 per second.
  const std::uint64_t elapsed = std::max<std::uint64_t>(end - begin, 1);
  return static_cast<std::uint32_t>(std::uint64_t{samples} * 10'000'000 / elapsed);
}

NTSTATUS AddCard(DRIVER_OBJECT* driver, DEVICE_OBJECT* physicalDevice) {
  const ULONG unit = nextUnit.load();
  kernel::CountedString name(u"\\Device\\VyxpcNTDevice" + kernel::ToUtf16(std::to_string(unit)));
  DEVICE_OBJECT* device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(CardDevice), &name.string, kFileDeviceUnknown, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  auto* card = new (device->DeviceExtension) CardDevice;
  card->self = device;
  card->unit = unit;
  device->Flags |= DO_DIRECT_IO | (physicalDevice->Flags & DO_POWER_PAGABLE);
  UNICODE_STRING link{};
  status = IoRegisterDeviceInterface(physicalDevice, &driver_contract::pccard::kCardInterfaceClass, nullptr, &link);
  if (NT_SUCCESS(status)) {
    // Length counts bytes, so it is halved to get characters. The text is copied because the
    // registered string is freed next.
    card->interfaceLink.assign(link.Buffer, link.Length / sizeof(char16_t));
    RtlFreeUnicodeString(&link);
    kernel::CountedString enable(card->interfaceLink);
    status = IoSetDeviceInterfaceState(&enable.string, TRUE);
  }
  if (NT_SUCCESS(status)) {
    card->lower = IoAttachDeviceToDeviceStack(device, physicalDevice);
    if (card->lower == nullptr) status = STATUS_NO_SUCH_DEVICE;
  }
  if (!NT_SUCCESS(status)) {
    destroyCard(device);
    return status;
  }
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  // Raised only on success, so after a failed add the next card tries the same number and device
  // name.
  nextUnit.fetch_add(1);
  return STATUS_SUCCESS;
}

NTSTATUS DispatchPnp(DEVICE_OBJECT* device, IRP* irp) {
  CardDevice& card = cardOf(device);
  switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      NTSTATUS status = forwardAndWait(card, irp);
      if (NT_SUCCESS(status)) status = onStartDevice(card, irp);
      return completeRequest(irp, status, 0);
    }
    case IRP_MN_STOP_DEVICE:
      onStopDevice(card);
      return passDown(card, irp);
    case IRP_MN_REMOVE_DEVICE: {
      // The transfer and the card are stopped before the lower device sees the removal.
      // destroyCard comes after passDown, which still needs card.lower.
      if (card.engine.transferActive()) card.engine.stopTransfer();
      if (card.started) onStopDevice(card);
      const NTSTATUS status = passDown(card, irp);
      destroyCard(device);
      return status;
    }
    default:
      return passDown(card, irp);
  }
}

NTSTATUS DispatchPower(DEVICE_OBJECT* device, IRP* irp) { return passDown(cardOf(device), irp); }

}  // namespace drivers::pccard
