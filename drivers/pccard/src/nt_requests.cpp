// Vyxpcc's request path: the commands run one at a time through the
// start-I/O queue, except ADC_START and ADC_STOP, which run at once in the
// caller's thread under the card lock; only the words each command fills
// go back to the caller.
#include <cstring>
#include <mutex>
#include <vector>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_views.h"
#include "drivers/common/requests/command_table.h"
#include "kernel/irp.h"
#include "kernel/irql.h"
#include "nt_device.h"

namespace drivers::pccard {
namespace {

using driver_contract::Command;
using driver_contract::record_views::AdcStart;

constexpr std::uint32_t kVersion = 0x20000;
constexpr driver_contract::RecordWord kVersionWord = driver_contract::recordWord(4);

// The queued requests, for the cleanup of a closing handle.
struct QueuedRequests {
  std::mutex lock;
  std::vector<IRP*> irps;
};
// Never destroyed: the driver's stop at exit still cancels what is queued.
QueuedRequests& queued() {
  static QueuedRequests* const requests = new QueuedRequests;
  return *requests;
}
void forget(IRP* irp) {
  std::lock_guard guard(queued().lock);
  std::erase(queued().irps, irp);
}

// How the command switch serves a queued command: what it runs, how many
// record bytes go back, and whether the error word is cleared first.
struct Reply {
  ULONG bytes;
  bool answers;  // errorCode set (0 unless the command fails)
};

void nothing(CardDevice&, CommandRecord&) {}

constexpr common::CommandRow<CardDevice, Reply> kCommands[] = {
    {Command::REG_READ, [](CardDevice& c, CommandRecord& r) { c.engine.registerRead(r); }, {12, true}},
    {Command::REG_WRITE, [](CardDevice& c, CommandRecord& r) { c.engine.registerWrite(r); }, {4, true}},
    {Command::DDVER, [](CardDevice&, CommandRecord& r) { r[kVersionWord] = kVersion; }, {20, false}},
    {Command::DIO_WRITE, [](CardDevice& c, CommandRecord& r) { c.engine.digitalWrite(r); }, {4, true}},
    {Command::DIO_READ, [](CardDevice& c, CommandRecord& r) { c.engine.digitalRead(r); }, {8, true}},
    {Command::ADC_CONFIG, [](CardDevice& c, CommandRecord& r) { c.engine.configure(r); }, {92, true}},
    {Command::ADC_ARM, [](CardDevice& c, CommandRecord& r) { c.engine.arm(r); }, {4, true}},
    {Command::ADC_DISARM, [](CardDevice& c, CommandRecord&) { c.engine.disarm(); }, {4, true}},
    {Command::ADC_SOFTTRIG, [](CardDevice& c, CommandRecord&) { c.engine.softTrigger(); }, {4, true}},
    {Command::ADC_STATUS, [](CardDevice& c, CommandRecord& r) { c.engine.status(r); }, {24, true}},
    {Command::VYX_TEST, [](CardDevice& c, CommandRecord& r) { c.engine.test(r); }, {20, true}},
    {Command::VYX_ONLINE, nothing, {4, true}},
    {Command::VYXPCC_OPEN, nothing, {4, true}},
    {Command::VYXPCC_CLOSE, nothing, {4, true}},
};

// The command a code names when the driver takes it at all: the code of
// command 19 and ADC_HWINFO, and codes past VYXPCC_CLOSE, are refused.
std::optional<Command> servedCommand(ULONG code) {
  const std::optional<Command> command = driver_contract::commandFromCode(code);
  if (!command || *command == Command::UNKNOWN || *command == Command::ADC_HWINFO) return std::nullopt;
  if (static_cast<std::uint32_t>(*command) > static_cast<std::uint32_t>(Command::VYXPCC_CLOSE)) return std::nullopt;
  return command;
}

void cancelRequest(DEVICE_OBJECT* device, IRP* irp) {
  forget(irp);
  if (irp == device->CurrentIrp) {
    IoReleaseCancelSpinLock(irp->CancelIrql);
    completeRequest(irp, STATUS_CANCELLED, 0);
    IoStartNextPacket(device, TRUE);
    return;
  }
  IoRemoveQueuedPacket(device, irp);
  IoReleaseCancelSpinLock(irp->CancelIrql);
  completeRequest(irp, STATUS_CANCELLED, 0);
}

NTSTATUS queueRequest(DEVICE_OBJECT* device, IRP* irp) {
  IoMarkIrpPending(irp);
  {
    std::lock_guard guard(queued().lock);
    queued().irps.push_back(irp);
  }
  IoStartPacket(device, irp, nullptr, cancelRequest);
  return STATUS_PENDING;
}

CommandRecord recordOf(IRP* irp) {
  CommandRecord record;
  std::memcpy(record.word.data(), irp->AssociatedIrp.SystemBuffer, driver_contract::kRecordBytes);
  return record;
}

void storeRecord(IRP* irp, const CommandRecord& record, ULONG bytes) {
  std::memcpy(irp->AssociatedIrp.SystemBuffer, record.word.data(), bytes);
}

// ADC_START: the caller's buffer locked and made the transfer's, all under
// one hold of the card lock, released on every path.
NTSTATUS startTransfer(CardDevice& card, CommandRecord& record) {
  record.errorCode() = 0;
  NTSTATUS status = STATUS_SUCCESS;
  {
    Engine::Lock lock(card.engine);
    const std::uint64_t bytes = static_cast<std::uint64_t>(record[AdcStart::bufferSamples]) * 2;
    if (card.engine.transferActive()) {
      record.errorCode() = kErrorTransferActive;
    } else if (KeGetCurrentIrql() >= DISPATCH_LEVEL || bytes == 0 || bytes > 0xFFFFFFFFu) {
      record.errorCode() = kErrorBuffer;
    } else if (PMDL mdl = IoAllocateMdl(reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(record[AdcStart::buffer])),
                                        static_cast<ULONG>(bytes), FALSE, FALSE, nullptr);
               mdl == nullptr) {
      record.errorCode() = kErrorBuffer;
      status = STATUS_INSUFFICIENT_RESOURCES;
    } else if (!NT_SUCCESS(MmProbeAndLockPages(mdl, UserMode, IoWriteAccess))) {
      IoFreeMdl(mdl);
      record.errorCode() = kErrorBuffer;
    } else if (void* address = MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority); address == nullptr) {
      MmUnlockPages(mdl);
      IoFreeMdl(mdl);
      record.errorCode() = kErrorBuffer;
    } else {
      card.bufferMdl = mdl;
      const std::uint32_t flags = record[AdcStart::flags];
      card.engine.beginTransfer(static_cast<std::int16_t*>(address), record[AdcStart::bufferSamples],
                                (flags & 0x1) != 0, (flags & 0x2) != 0);
    }
  }
  if (record.errorCode() == 0) card.engine.queueStepIfArmed();
  return status;
}

void stopTransfer(CardDevice& card, CommandRecord& record) {
  record.errorCode() = 0;
  if (card.engine.armed()) card.engine.disarm();
  card.engine.stopTransfer();
}

}  // namespace

NTSTATUS completeRequest(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// A started card pulled from its socket since is not opened: the VxD's
// open checks the card the same way.
NTSTATUS DispatchCreateClose(DEVICE_OBJECT* device, IRP* irp) {
  const bool create = IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_CREATE;
  CardDevice& card = cardOf(device);
  if (create && card.started && !card.engine.cardPresent()) return completeRequest(irp, STATUS_DEVICE_OFF_LINE, 0);
  return completeRequest(irp, STATUS_SUCCESS, 0);
}

NTSTATUS DispatchNotImplemented(DEVICE_OBJECT*, IRP* irp) { return completeRequest(irp, STATUS_NOT_IMPLEMENTED, 0); }

NTSTATUS DispatchCleanup(DEVICE_OBJECT*, IRP* irp) {
  FILE_OBJECT* closing = IoGetCurrentIrpStackLocation(irp)->FileObject;
  std::vector<IRP*> mine;
  {
    std::lock_guard guard(queued().lock);
    for (IRP* waiting : queued().irps) {
      if (IoGetCurrentIrpStackLocation(waiting)->FileObject == closing) mine.push_back(waiting);
    }
  }
  for (IRP* waiting : mine) IoCancelIrp(waiting);
  return completeRequest(irp, STATUS_SUCCESS, 0);
}

NTSTATUS DispatchReadWrite(DEVICE_OBJECT* device, IRP* irp) {
  const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG length = stack->MajorFunction == IRP_MJ_READ ? stack->Parameters.Read.Length : stack->Parameters.Write.Length;
  if (length == 0) return completeRequest(irp, STATUS_SUCCESS, 0);
  return queueRequest(device, irp);
}

NTSTATUS DispatchFlush(DEVICE_OBJECT* device, IRP* irp) { return queueRequest(device, irp); }

NTSTATUS DispatchDeviceControl(DEVICE_OBJECT* device, IRP* irp) {
  const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  const std::optional<Command> command = servedCommand(stack->Parameters.DeviceIoControl.IoControlCode);
  if (!command || stack->Parameters.DeviceIoControl.InputBufferLength < driver_contract::kRecordBytes ||
      stack->Parameters.DeviceIoControl.OutputBufferLength < driver_contract::kRecordBytes) {
    return completeRequest(irp, STATUS_INVALID_PARAMETER, 0);
  }
  if (*command != Command::ADC_START && *command != Command::ADC_STOP) return queueRequest(device, irp);
  CardDevice& card = cardOf(device);
  CommandRecord record = recordOf(irp);
  NTSTATUS status = STATUS_SUCCESS;
  if (*command == Command::ADC_START) {
    status = startTransfer(card, record);
  } else {
    stopTransfer(card, record);
  }
  storeRecord(irp, record, 4);
  return completeRequest(irp, status, NT_SUCCESS(status) ? 4 : 0);
}

void StartIo(DEVICE_OBJECT* device, IRP* irp) {
  // Cancelled before it started: the cancel routine completes it.
  if (IoSetCancelRoutine(irp, nullptr) == nullptr) return;
  forget(irp);
  const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  ULONG bytes = 0;
  if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL) {
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    if (const auto* row = servedCommand(code) ? common::findCommand(kCommands, code) : nullptr) {
      CommandRecord record = recordOf(irp);
      if (row->extra.answers) record.errorCode() = 0;
      row->handler(cardOf(device), record);
      storeRecord(irp, record, row->extra.bytes);
      bytes = row->extra.bytes;
    }
  }
  // Reads, writes and flushes move no data.
  completeRequest(irp, STATUS_SUCCESS, bytes);
  IoStartNextPacket(device, TRUE);
}

}  // namespace drivers::pccard
