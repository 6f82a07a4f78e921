/*
 * Turns one command into a device-control request and tells a host refusal from a driver error.
 */
#include "driver_call.h"

#include "kernel/client.h"

namespace vorq::api {

LONG sendCommand(HANDLE host, driver_contract::Command command, driver_contract::CommandRecord& record) {
  DWORD returned = 0;
  // Input and output share the record, so a reply may overwrite the request's words.
  if (!kernel::DeviceIoControl(host, driver_contract::commandCode(command), record.word.data(),
                               driver_contract::kRecordBytes, record.word.data(), driver_contract::kRecordBytes,
                               &returned, nullptr)) {
    return VYX_ERROR_DRIVER_CALL;
  }
  return static_cast<LONG>(record.errorCode());
}

}  // namespace vorq::api
