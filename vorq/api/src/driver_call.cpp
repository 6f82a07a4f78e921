#include "driver_call.h"

#include "kernel/client.h"

namespace vorq::api {

LONG sendCommand(HANDLE host, drivers::common::Command command, drivers::common::CommandRecord& record) {
  DWORD returned = 0;
  if (!kernel::DeviceIoControl(host, drivers::common::commandCode(command), record.word.data(),
                               drivers::common::kRecordBytes, record.word.data(), drivers::common::kRecordBytes,
                               &returned, nullptr)) {
    return VYX_ERROR_DRIVER_CALL;
  }
  return static_cast<LONG>(record.errorCode());
}

}  // namespace vorq::api
