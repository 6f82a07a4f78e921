// Device control: one CommandRecord in, the same record out.
#include "drivers/common/net/net_link.h"
#include "drivers/common/requests/served_request.h"
#include "drivers/common/shell/unit_context.h"
#include "kernel/ioctl.h"
#include "kernel/mdl.h"
#include "unit_shell_internal.h"

namespace drivers::common::detail {

using driver_contract::commandFromCode;
using driver_contract::CommandRecord;
using driver_contract::kRecordBytes;

namespace {

struct RecordBuffers {
  const std::byte* in = nullptr;
  std::byte* out = nullptr;
};

// Where the caller's record arrives and where the reply must go. Command
// codes are buffered, but a code between two commands carries other
// transfer bits and still gets its record back.
RecordBuffers recordBuffers(IRP* irp, const IO_STACK_LOCATION& stack) {
  const auto& parameters = stack.Parameters.DeviceIoControl;
  RecordBuffers buffers;
  switch (METHOD_FROM_CTL_CODE(parameters.IoControlCode)) {
    case METHOD_BUFFERED:
      buffers.in = static_cast<const std::byte*>(irp->AssociatedIrp.SystemBuffer);
      buffers.out = static_cast<std::byte*>(irp->AssociatedIrp.SystemBuffer);
      break;
    case METHOD_IN_DIRECT:
    case METHOD_OUT_DIRECT:
      buffers.in = static_cast<const std::byte*>(irp->AssociatedIrp.SystemBuffer);
      if (irp->MdlAddress != nullptr) {
        buffers.out = static_cast<std::byte*>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority));
      }
      break;
    default:
      buffers.in = static_cast<const std::byte*>(parameters.Type3InputBuffer);
      buffers.out = static_cast<std::byte*>(irp->UserBuffer);
      break;
  }
  return buffers;
}

}  // namespace

NTSTATUS onDeviceControl(DEVICE_OBJECT* device, IRP* irp) {
  const IO_STACK_LOCATION& stack = *IoGetCurrentIrpStackLocation(irp);
  const auto& parameters = stack.Parameters.DeviceIoControl;
  const RecordBuffers buffers = recordBuffers(irp, stack);
  // The record is read and written whole: a caller's buffer shorter than a
  // record is refused before either.
  if (parameters.InputBufferLength < kRecordBytes || parameters.OutputBufferLength < kRecordBytes ||
      buffers.in == nullptr || buffers.out == nullptr) {
    return complete(irp, STATUS_INVALID_PARAMETER, 0);
  }
  UnitDeviceContext& unit = unitContextOf(device);
  CommandRecord record = CommandRecord::fromBytes({buffers.in, kRecordBytes});
  record.errorCode() = 0;
  const std::uint32_t code = parameters.IoControlCode;
  const UnitFamily& family = unit.family();
  const ServedRequest served(irp);
  const NetCallerBound bound;
  if (!commandFromCode(code)) {
    record.errorCode() = family.notSupported;
  } else if (family.entryIoctl != nullptr) {
    family.entryIoctl(unit, code, record);
  }
  // A network unit's register writes wait in a queue for the next read; a
  // request that ends in writes (an output download, a mode change) must
  // reach the unit before the caller goes on.
  if (unit.link.protocol == protocol::kNetwork && unit.link.netLink != nullptr) unit.link.netLink->flushQueued();
  if (served.cancelled()) return complete(irp, STATUS_CANCELLED, 0);
  record.toBytes({buffers.out, kRecordBytes});
  return complete(irp, STATUS_SUCCESS, kRecordBytes);
}

}  // namespace drivers::common::detail
