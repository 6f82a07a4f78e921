// OSTRNE: the Ostrane ISA board's driver. The board is probed once at
// driver start; its interrupt, DMA channel and ports are claimed then; the
// core runs from open to close.
#include <new>
#include <string>
#include <vector>

#include "board_device.h"
#include "drivers/common/host/registry_value.h"
#include "drivers/parallel_isa/dispatch.h"
#include "drivers/parallel_isa/drivers.h"
#include "kernel/hardware_description.h"
#include "kernel/resources.h"
#include "kernel/unicode_string.h"
#include "unit_device.h"

namespace drivers::parallel_isa {
namespace {

// The driver is built around one BoardDevice that lives in the device extension. createBoard fills
// it, and the interrupt, the two DPCs and the request handlers all work on it. Each interrupt
// latches status and queues a DPC, which either wakes the core's thread or signals the DMA event.
// The core exists only between boardOpen and boardClose, so code that can run outside that span
// must accept a null core.
constexpr char kKey[] = "vorq\\ostrne0";
constexpr DEVICE_TYPE kBoardDeviceType = 0x5000;
constexpr NTSTATUS kOpenFailed = static_cast<NTSTATUS>(0x80000010);
constexpr char kTestCommText[] =
    "TestComm function call failed. Unable to establish communication with the device.";
constexpr std::uint8_t kServiceBits = 0x0C;
constexpr std::uint8_t kDmaBlockDone = 0x08;
constexpr std::uint32_t kRegisterStride = 0x400;
constexpr std::uint32_t kPortBlocks = 64;
// At each block: the low register's word (2 bytes) and the upper
// register's byte 2 further on.
constexpr ULONG kPortBlockBytes = 3;
constexpr ULONG kMax8BitTransfer = 0xFFFF;
constexpr ULONG kMax16BitTransfer = 16'000'000;

// Callback for IoQueryDeviceDescription in createBoard, where context is the BoardDevice. Each
// call overwrites the bus recorded before it, so if several are reported for one interface type
// the last one stays.
NTSTATUS recordBus(PVOID context, INTERFACE_TYPE busType, ULONG busNumber) {
  auto* board = static_cast<BoardDevice*>(context);
  board->busFound = true;
  board->busType = busType;
  board->busNumber = busNumber;
  return STATUS_SUCCESS;
}

// The interrupt latches the board's statuses and queues what they ask for.
BOOLEAN theIsr(KINTERRUPT*, PVOID context) {
  auto* board = static_cast<BoardDevice*>(context);
  // Null while no core is published. The raw pointer stays good for the whole interrupt because
  // boardClose takes the core away under the interrupt spin lock.
  UnitCore* core = board->core.get();
  const std::uint8_t interruptStatus = board->bus.read(31);
  const std::uint8_t dmaStatus = board->bus.read(24);
  // Counted here and not in the DPC: inserting a DPC that is already queued does nothing, so a
  // count kept there would miss blocks that finish close together.
  if ((dmaStatus & kDmaBlockDone) != 0) board->ringTerminalCounts.fetch_add(1);
  board->latchedDma.fetch_or(dmaStatus);
  if (core != nullptr) {
    core->latchInterruptStatus(interruptStatus);
    if (core->takeLatched(kServiceBits) != 0) KeInsertQueueDpc(&board->acquisitionDpc, nullptr, nullptr);
  }
  // fetch_and returns the value from before the clear, so one atomic step both tests and consumes
  // the bit. With 0x0A latched, the old value gives 0x08, the DPC is queued, and 0x02 stays
  // latched.
  if ((board->latchedDma.fetch_and(static_cast<std::uint8_t>(~kDmaBlockDone)) & kDmaBlockDone) != 0) {
    KeInsertQueueDpc(&board->dmaDpc, nullptr, nullptr);
  }
  return TRUE;
}

// Runs at DISPATCH_LEVEL after theIsr found service bits, so it only wakes the core's thread and
// leaves the longer work to it. The core may have gone since the DPC was queued, hence the check.
void vyxEvent(KDPC*, PVOID context, PVOID, PVOID) {
  auto* board = static_cast<BoardDevice*>(context);
  if (board->core) board->core->wakeThread();
}

void dmaAdcEvent(KDPC*, PVOID context, PVOID, PVOID) {
  KeSetEvent(&static_cast<BoardDevice*>(context)->dmaDone, 0, FALSE);
}

// makeResourceList: the interrupt, the DMA channel and the ports the 128
// registers use.
NTSTATUS reportResources(DRIVER_OBJECT* driver, BoardDevice& board) {
  const ULONG partials = 2 + kPortBlocks;
  // The vector starts zeroed, so descriptor fields that are not set below are reported as 0. Its
  // size must match the partials count, because the whole block is handed over by length.
  std::vector<std::byte> storage(ResourceListSize(partials));
  auto* list = reinterpret_cast<CM_RESOURCE_LIST*>(storage.data());
  list->Count = 1;
  CM_FULL_RESOURCE_DESCRIPTOR& full = list->List[0];
  full.InterfaceType = board.busType;
  full.BusNumber = board.busNumber;
  full.PartialResourceList.Count = partials;
  CM_PARTIAL_RESOURCE_DESCRIPTOR* d = full.PartialResourceList.PartialDescriptors;
  d[0].Type = CmResourceTypeInterrupt;
  d[0].ShareDisposition = CmResourceShareShared;
  d[0].Flags = CM_RESOURCE_INTERRUPT_LATCHED;
  d[0].u.Interrupt.Level = board.interruptLevel;
  d[0].u.Interrupt.Vector = board.interruptLevel;
  d[0].u.Interrupt.Affinity = board.affinity;
  d[1].Type = CmResourceTypeDma;
  d[1].ShareDisposition = CmResourceShareShared;
  d[1].u.Dma.Channel = board.dmaChannel;
  // Blocks lie 0x400 apart, so 64 of them span the 16-bit port space. With a base of 0x300, block
  // 0 starts at 0x300 and block 63 at 0xFF00. The ports are claimed exclusively, the interrupt and
  // DMA channel as shared.
  for (ULONG k = 0; k < kPortBlocks; ++k) {
    CM_PARTIAL_RESOURCE_DESCRIPTOR& port = d[2 + k];
    port.Type = CmResourceTypePort;
    port.ShareDisposition = CmResourceShareDeviceExclusive;
    port.Flags = CM_RESOURCE_PORT_IO;
    port.u.Port.Start.QuadPart = static_cast<std::uint16_t>(board.basePort + k * kRegisterStride);
    port.u.Port.Length = kPortBlockBytes;
  }
  BOOLEAN conflict = FALSE;
  const NTSTATUS status = IoReportResourceUsage(nullptr, driver, nullptr, 0, board.device, list,
                                                static_cast<ULONG>(storage.size()), FALSE, &conflict);
  if (!NT_SUCCESS(status)) return status;
  // The report can succeed and still flag a conflict, so the flag is turned into a failure that
  // makes createBoard give up the device.
  return conflict ? STATUS_DEVICE_CONFIGURATION_ERROR : STATUS_SUCCESS;
}

// Having no DMA is not an error: on an early return or a failed HalGetAdapter the adapter stays
// null and the board is still created. Channels 5 to 7 move 16-bit words and the lower ones bytes,
// so channel 6 gets Width16Bits and a 16,000,000 byte limit, channel 3 Width8Bits and 0xFFFF. Only
// a 16-bit channel gets a ring, and boardOpen gives the core DMA only in that case.
void createAdapter(BoardDevice& board) {
  const std::uint8_t channel = board.dmaChannel;
  // Channel 4 cascades the two ISA DMA controllers and cannot carry transfers, and there is no
  // channel above 7.
  if (channel == 4 || channel > 7) return;
  DEVICE_DESCRIPTION description{};
  description.Version = DEVICE_DESCRIPTION_VERSION;
  description.DmaChannel = channel;
  description.InterfaceType = board.busType;
  description.BusNumber = board.busNumber;
  description.DmaSpeed = Compatible;
  board.dma16 = channel >= 5;
  description.DmaWidth = board.dma16 ? Width16Bits : Width8Bits;
  description.MaximumLength = board.dma16 ? kMax16BitTransfer : kMax8BitTransfer;
  board.adapter = HalGetAdapter(&description, &board.mapRegisters);
  if (board.adapter != nullptr && board.dma16) board.ring = makeDmaRing(board);
}

// Takes the board down in reverse, also from a half-finished createBoard, so each optional piece
// is tested first. The interrupt goes first because it queues the DPCs; they are then removed, and
// running ones waited for, before the memory they use is freed. KeFlushQueuedDpcs needs
// PASSIVE_LEVEL.
void destroyBoard(DEVICE_OBJECT* device) {
  BoardDevice& board = boardDeviceOf(device);
  if (board.interrupt != nullptr) IoDisconnectInterrupt(board.interrupt);
  KeRemoveQueueDpc(&board.acquisitionDpc);
  KeRemoveQueueDpc(&board.dmaDpc);
  KeFlushQueuedDpcs();
  board.ring.reset();
  if (board.adapter != nullptr) PutDmaAdapter(board.adapter);
  if (board.linkMade) {
    kernel::CountedString link(board.linkName);
    IoDeleteSymbolicLink(&link.string);
  }
  // The object was built with placement new in the device extension, so its destructor must be
  // called by hand, and before IoDeleteDevice releases that memory.
  board.~BoardDevice();
  IoDeleteDevice(device);
}

// initializeDriverObject for board 0.
NTSTATUS createBoard(DRIVER_OBJECT* driver) {
  kernel::CountedString deviceName(u"\\Device\\ostrane0");
  DEVICE_OBJECT* device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(BoardDevice), &deviceName.string, kBoardDeviceType, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  auto* board = new (device->DeviceExtension) BoardDevice;
  board->device = device;
  kernel::CountedString link(u"\\DosDevices\\ostrne0");
  status = IoCreateSymbolicLink(&link.string, &deviceName.string);
  // linkMade is still false here, so destroyBoard does not delete a link of that name which this
  // board did not create.
  if (!NT_SUCCESS(status)) {
    destroyBoard(device);
    return status;
  }
  board->linkMade = true;
  board->linkName = link.text;
  device->Flags |= DO_DIRECT_IO;

  // Tries the interface types in turn until recordBus has been called for one. The bus found is
  // needed later for the interrupt vector, the resource report and the DMA adapter.
  for (int type = 0; type < MaximumInterfaceType - 1 && !board->busFound; ++type) {
    const auto interfaceType = static_cast<INTERFACE_TYPE>(type);
    IoQueryDeviceDescription(&interfaceType, nullptr, recordBus, board);
  }
  if (!board->busFound) {
    destroyBoard(device);
    return STATUS_DEVICE_CONFIGURATION_ERROR;
  }
  // The registry values are cut to the width of their fields: 16 bits for the port base, 8 for the
  // interrupt level and DMA channel. The bus must have its ports before the probe below can reach
  // a register.
  board->basePort = static_cast<std::uint16_t>(common::readRegistryDword(kKey, "BasePortAddress"));
  board->interruptLevel = static_cast<std::uint8_t>(common::readRegistryDword(kKey, "InterruptLevel"));
  board->dmaChannel = static_cast<std::uint8_t>(common::readRegistryDword(kKey, "DMAChannel"));
  board->deviceType = common::readRegistryDword(kKey, "DeviceType");
  board->bus.setPorts(boardRegisterPorts(board->basePort));

  // No board answers at the base: no device.
  {
    UnitCore probe(Model::IsaBoard, board->deviceType, 0, writeLastError);
    probe.registers().attach(&board->bus);
    if (probe.testcomm() != 0) {
      destroyBoard(device);
      return STATUS_NO_SUCH_DEVICE;
    }
  }
  // The DPCs and the event must be ready before IoConnectInterrupt, since theIsr can run as soon
  // as it is connected and may queue either DPC.
  KeInitializeDpc(&board->acquisitionDpc, vyxEvent, board);
  KeInitializeDpc(&board->dmaDpc, dmaAdcEvent, board);
  KeInitializeEvent(&board->dmaDone, NotificationEvent, FALSE);
  board->vector = HalGetInterruptVector(board->busType, board->busNumber, board->interruptLevel, board->interruptLevel,
                                        &board->irql, &board->affinity);
  status = reportResources(driver, *board);
  if (NT_SUCCESS(status)) {
    status = IoConnectInterrupt(&board->interrupt, theIsr, board, nullptr, board->vector, board->irql, board->irql,
                                Latched, TRUE, board->affinity, FALSE);
  }
  if (!NT_SUCCESS(status)) {
    // Nothing was connected, so the pointer is cleared to keep destroyBoard from disconnecting it.
    board->interrupt = nullptr;
    destroyBoard(device);
    return status;
  }
  createAdapter(*board);
  // The I/O manager refuses opens while this flag is set, so it is cleared last, once the board is
  // fully set up.
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

// Admits one opener at a time: the exchange on board.open succeeds only when it was false, and a
// second open gets STATUS_DEVICE_ALREADY_ATTACHED. Each failure after that point must set open
// back to false, or the board could not be opened again.
NTSTATUS boardOpen(DEVICE_OBJECT* device, IRP* irp) {
  BoardDevice& board = boardDeviceOf(device);
  bool wasOpen = false;
  if (!board.open.compare_exchange_strong(wasOpen, true)) return completeRequest(irp, STATUS_DEVICE_ALREADY_ATTACHED, 0);
  auto core = std::make_unique<UnitCore>(Model::IsaBoard, board.deviceType, 0, writeLastError);
  core->registers().attach(&board.bus);
  if (core->testcomm() != 0) {
    writeLastError(kTestCommText);
    board.open = false;
    return completeRequest(irp, kOpenFailed, 0);
  }
  if (board.adapter != nullptr && board.dma16) {
    core->setDmaRead([&board](std::uint16_t* destination, std::uint32_t samples) {
      return dmaReadEntry(board, destination, samples);
    });
    core->setDmaRing(board.ring.get());
    core->enableDma(true);
  }
  // Published before initializeAdc so that an interrupt raised during the setup finds the core and
  // latches into it.
  board.core = std::move(core);
  if (!board.core->initializeAdc()) {
    board.core.reset();
    board.open = false;
    return completeRequest(irp, kOpenFailed, 0);
  }
  board.core->initializeDac();
  writeLastError("");
  return completeRequest(irp, STATUS_SUCCESS, 0);
}

// A close with no core simply succeeds. Otherwise the converter is shut down while the interrupt
// can still reach the core, and board.open is cleared last, so no new open starts while the old
// core is being torn down.
NTSTATUS boardClose(DEVICE_OBJECT* device, IRP* irp) {
  BoardDevice& board = boardDeviceOf(device);
  if (board.open.load() && board.core) {
    board.core->uninitializeAdc();
    // The interrupt may be reading the core's latches right now.
    const KIRQL previous = KeAcquireInterruptSpinLock(board.interrupt);
    // Under the lock theIsr sees either the whole core or null. The core is destroyed only after
    // the lock is released and the acquisition DPC, which wakes its thread, has been removed and
    // flushed.
    std::unique_ptr<UnitCore> closing = std::move(board.core);
    KeReleaseInterruptSpinLock(board.interrupt, previous);
    KeRemoveQueueDpc(&board.acquisitionDpc);
    KeFlushQueuedDpcs();
    closing.reset();
    board.open = false;
  }
  return completeRequest(irp, STATUS_SUCCESS, 0);
}

NTSTATUS boardDeviceControl(DEVICE_OBJECT* device, IRP* irp) { return serveRecord(boardDeviceOf(device).core.get(), irp); }

// IoDeleteDevice inside destroyBoard unlinks the device from the driver's list, which is what
// moves this loop on to its end.
void onUnload(DRIVER_OBJECT* driver) {
  while (DEVICE_OBJECT* device = driver->DeviceObject) destroyBoard(device);
}

}  // namespace

// The handlers are installed only once a board exists. A configuration error is passed on as it
// is, while other failures are all reported as STATUS_NO_SUCH_DEVICE.
NTSTATUS BoardDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  const NTSTATUS status = createBoard(driver);
  if (status == STATUS_DEVICE_CONFIGURATION_ERROR) return status;
  if (!NT_SUCCESS(status)) return STATUS_NO_SUCH_DEVICE;
  driver->MajorFunction[IRP_MJ_CREATE] = boardOpen;
  driver->MajorFunction[IRP_MJ_CLOSE] = boardClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = boardDeviceControl;
  driver->DriverUnload = onUnload;
  return STATUS_SUCCESS;
}

}  // namespace drivers::parallel_isa
