#include "drivers/common/vxd/vxd_dispatch.h"

#include <span>

namespace drivers::common {

using driver_contract::CommandRecord;
using driver_contract::kRecordBytes;

std::uint32_t serveVxdCommand(vmm::DiocParams& params, const VxdCommandHandler& handle) {
  if (params.ioControlCode == vmm::kDiocOpen || params.ioControlCode == vmm::kDiocCloseHandle) return vmm::kVxdSuccess;
  if (params.inBuffer == nullptr || params.inBufferBytes < kRecordBytes) return vmm::kVxdFailure;
  const std::span<std::byte> bytes(static_cast<std::byte*>(params.inBuffer), kRecordBytes);
  CommandRecord record = CommandRecord::fromBytes(bytes);
  record.errorCode() = 0;
  handle(params.ioControlCode, record);
  record.toBytes(bytes);
  return vmm::kVxdSuccess;
}

}  // namespace drivers::common
