// The shell's request handlers, shared between its source files.
#pragma once

#include "drivers/common/shell/unit_context.h"
#include "kernel/irp.h"

namespace drivers::common::detail {

NTSTATUS onCreate(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS onCleanup(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS onClose(DEVICE_OBJECT* device, IRP* irp);
NTSTATUS onDeviceControl(DEVICE_OBJECT* device, IRP* irp);
void onUnload(DRIVER_OBJECT* driver);

// Tears an open unit down as a close does; nothing for a closed one.
void closeUnit(UnitDeviceContext& unit);

NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information);

}  // namespace drivers::common::detail
