// Driver start: list the boards, start each one (device object, windows,
// FPGA), and the request handlers.
#include <new>
#include <vector>

#include "driver_contract/command_record.h"
#include "drivers/common/requests/served_request.h"
#include "drivers/pci/board_bring_up.h"
#include "drivers/pci/board_context.h"
#include "drivers/pci/commands.h"
#include "drivers/pci/driver.h"
#include "drivers/pci/present_devices.h"
#include "kernel/ntddk.h"
#include "kernel/unicode_string.h"

namespace drivers::pci {
namespace {

constexpr DEVICE_TYPE kBoardDeviceType = 0x5000;

BoardDeviceContext& contextOf(DEVICE_OBJECT* device) {
  return *static_cast<BoardDeviceContext*>(device->DeviceExtension);
}

NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS recordBus(PVOID context, INTERFACE_TYPE busType, ULONG busNumber) {
  auto& board = *static_cast<BoardDeviceContext*>(context);
  board.busReported = true;
  board.busType = busType;
  board.busNumber = busNumber;
  return STATUS_SUCCESS;
}

void findReportedBus(BoardDeviceContext& board) {
  for (int type = 0; type < MaximumInterfaceType - 1 && !board.busReported; ++type) {
    const INTERFACE_TYPE interfaceType = static_cast<INTERFACE_TYPE>(type);
    IoQueryDeviceDescription(&interfaceType, nullptr, recordBus, &board);
  }
}

void destroyBoard(DEVICE_OBJECT* device) {
  BoardDeviceContext& board = contextOf(device);
  unmapWindows(board);
  if (board.linkCreated) {
    kernel::CountedString link(board.linkName);
    IoDeleteSymbolicLink(&link.string);
  }
  board.~BoardDeviceContext();
  IoDeleteDevice(device);
}

NTSTATUS bringUp(BoardDeviceContext& board) {
  findReportedBus(board);
  if (!board.busReported) return STATUS_DEVICE_CONFIGURATION_ERROR;
  return startBoardHardware(board);
}

// initializeDriverObject: the device and its context, then the board.
NTSTATUS startBoard(DRIVER_OBJECT* driver, std::uint32_t index, const BoardEntry& entry,
                    BoardDeviceContext** started) {
  kernel::CountedString deviceName(boardDeviceName(index));
  DEVICE_OBJECT* device = nullptr;
  NTSTATUS status =
      IoCreateDevice(driver, sizeof(BoardDeviceContext), &deviceName.string, kBoardDeviceType, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  auto* board = new (device->DeviceExtension) BoardDeviceContext(index, entry);
  board->deviceName = deviceName.text;
  board->linkName = boardLinkName(index);
  kernel::CountedString link(board->linkName);
  status = IoCreateSymbolicLink(&link.string, &deviceName.string);
  board->linkCreated = NT_SUCCESS(status);
  if (NT_SUCCESS(status)) status = bringUp(*board);
  if (!NT_SUCCESS(status)) {
    destroyBoard(device);
    return status;
  }
  device->Flags |= DO_DIRECT_IO;
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  *started = board;
  return STATUS_SUCCESS;
}

NTSTATUS onCreate(DEVICE_OBJECT* device, IRP* irp) {
  BoardDeviceContext& board = contextOf(device);
  // One opener at a time, as the portable units have it: a second open
  // would start a second pair of threads on the same context.
  bool wasOpen = false;
  if (!board.open.compare_exchange_strong(wasOpen, true)) return complete(irp, STATUS_DEVICE_ALREADY_ATTACHED, 0);
  if (!board.openLock.TryAcquire(std::chrono::milliseconds(0))) {
    board.open = false;
    return complete(irp, STATUS_DEVICE_ALREADY_ATTACHED, 0);
  }
  if (!openBoard(board)) {
    closeBoard(board);
    board.openLock.Release();
    board.open = false;
    return complete(irp, STATUS_DEVICE_OFF_LINE, 0);
  }
  return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS onClose(DEVICE_OBJECT* device, IRP* irp) {
  BoardDeviceContext& board = contextOf(device);
  if (board.open.load()) {
    closeBoard(board);
    board.openLock.Release();
    board.open = false;
  }
  return complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS onDeviceControl(DEVICE_OBJECT* device, IRP* irp) {
  irp->IoStatus.Status = STATUS_SUCCESS;
  irp->IoStatus.Information = 0;
  IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  const auto& parameters = stack->Parameters.DeviceIoControl;
  // A request too short for a record carries no command; it succeeds empty.
  if (parameters.InputBufferLength < driver_contract::kRecordBytes ||
      parameters.OutputBufferLength < driver_contract::kRecordBytes || irp->AssociatedIrp.SystemBuffer == nullptr) {
    return complete(irp, STATUS_SUCCESS, 0);
  }
  auto* buffer = static_cast<std::byte*>(irp->AssociatedIrp.SystemBuffer);
  driver_contract::CommandRecord record =
      driver_contract::CommandRecord::fromBytes(std::span<const std::byte>(buffer, driver_contract::kRecordBytes));
  const common::ServedRequest served(irp);
  dispatchCommand(contextOf(device), parameters.IoControlCode, record);
  if (served.cancelled()) return complete(irp, STATUS_CANCELLED, 0);
  record.toBytes(std::span<std::byte>(buffer, driver_contract::kRecordBytes));
  return complete(irp, STATUS_SUCCESS, driver_contract::kRecordBytes);
}

void onUnload(DRIVER_OBJECT* driver) {
  while (DEVICE_OBJECT* device = driver->DeviceObject) destroyBoard(device);
}

}  // namespace

std::u16string boardDeviceName(std::uint32_t index) {
  return u"\\Device\\ostrane2K" + kernel::ToUtf16(std::to_string(index));
}

std::u16string boardLinkName(std::uint32_t index) {
  return u"\\DosDevices\\ostrne2K" + kernel::ToUtf16(std::to_string(index));
}

NTSTATUS OstraneDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  if (!createPresentDevicesKey()) return STATUS_NO_SUCH_DEVICE;
  std::vector<BoardEntry> boards = findBoards();
  if (boards.empty()) {
    publishPresentDevices({});
    return STATUS_DEVICE_DOES_NOT_EXIST;
  }
  bool anyStarted = false;
  std::vector<ListedBoard> listed;
  for (std::uint32_t i = 0; i < boards.size(); ++i) {
    BoardDeviceContext* board = nullptr;
    if (!NT_SUCCESS(startBoard(driver, i, boards[i], &board))) continue;
    anyStarted = true;
    // getBoardInfo: the serial number, or none when the block is not valid.
    board->calibration.readBoardInfo();
    board->entry.serialNumber = board->calibration.serialNumber();
    // The key carries the board's table index, the number of its device
    // name, so a failed board leaves a gap rather than shifting the others.
    listed.push_back({i, board->entry});
  }
  // Written once every board has started, whole: another process's driver
  // reads the list while this one starts.
  publishPresentDevices(listed);
  if (!anyStarted) return STATUS_NO_SUCH_DEVICE;
  driver->MajorFunction[IRP_MJ_CREATE] = onCreate;
  driver->MajorFunction[IRP_MJ_CLOSE] = onClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = onDeviceControl;
  driver->DriverUnload = onUnload;
  return STATUS_SUCCESS;
}

}  // namespace drivers::pci
