// Requests to the system parallel-port driver, for the unit drivers' shells.
#pragma once

#include <cstdint>
#include <optional>

#include "drivers/common/shell/unit_context.h"
#include "kernel/device.h"

namespace drivers::common::detail {

// Sends one internal device-control request to the port's device
// (IoBuildDeviceIoControlRequest, IoCallDriver) and waits for it: without
// limit, or `timeoutMs` of host time after which the request is cancelled
// and the port driver's final status returned (STATUS_IO_TIMEOUT when it
// does not hand the request back in time). `output` receives up to
// `outputBytes` of the answer. STATUS_INSUFFICIENT_RESOURCES when the
// request cannot be built.
NTSTATUS portRequest(DEVICE_OBJECT* port, std::uint32_t code, void* output, std::uint32_t outputBytes,
                     std::optional<std::uint32_t> timeoutMs);

// Port information (kept in the identity block) and the additional
// information (asked for, not kept).
NTSTATUS queryPortInformation(DEVICE_OBJECT* port, ParallelPortInfo& info);
NTSTATUS queryMorePortInformation(DEVICE_OBJECT* port);
NTSTATUS allocatePort(DEVICE_OBJECT* port, std::uint32_t timeoutMs);

}  // namespace drivers::common::detail
