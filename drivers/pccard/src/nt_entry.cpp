// Vyxpcc's entry: a Plug and Play driver whose devices come from AddDevice.
#include <atomic>

#include "driver_contract/pccard_interface.h"
#include "drivers/common/host/registry_value.h"
#include "kernel/driver.h"
#include "kernel/irp.h"
#include "nt_device.h"

namespace drivers::pccard {

extern std::atomic<ULONG> nextUnit;

namespace {

// Every card's device is gone by now: the host removed them before the unload.
void onUnload(DRIVER_OBJECT*) {}

NTSTATUS driverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  // Read as the installed driver does; it changes nothing here.
  (void)common::readRegistryDword("Vyxpcc\\Parameters", "BreakOnEntry");
  nextUnit = 0;
  for (PDRIVER_DISPATCH& dispatch : driver->MajorFunction) dispatch = DispatchNotImplemented;
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
  driver->MajorFunction[IRP_MJ_READ] = DispatchReadWrite;
  driver->MajorFunction[IRP_MJ_WRITE] = DispatchReadWrite;
  driver->MajorFunction[IRP_MJ_FLUSH_BUFFERS] = DispatchFlush;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
  driver->DriverStartIo = StartIo;
  driver->DriverUnload = onUnload;
  driver->DriverExtension->AddDevice = AddCard;
  return STATUS_SUCCESS;
}

}  // namespace
}  // namespace drivers::pccard

KERNEL_DRIVER_ENTRY(driver_contract::pccard::kService, drivers::pccard::driverEntry);
