/*
 * Binds the engine factory and the init, ioctl and uninit entry points into one constant family
 * record. The driver entry passes that record to the common unit shell, and the accessor returns a
 * reference to the same one.
 */
#include "driver_contract/error_numbers.h"
#include "drivers/common/shell/unit_shell.h"
#include "drivers/portable/pelmora2000/driver.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

std::unique_ptr<common::EnginePart> newEngine() { return std::make_unique<Pelmora2000>(); }

const common::UnitFamily kFamily = {"PELMR2K",         "Pelmora2000",    driver_contract::err::kNotSupportedPelmora2k,
                                    &newEngine,        &entryInitDevice, &entryIoctl,
                                    &entryUninitDevice};

}  // namespace

const common::UnitFamily& pelmoraFamily() { return kFamily; }

NTSTATUS Pelmora2000DriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  return common::UnitShellDriverEntry(driver, kFamily);
}

}  // namespace drivers::portable::pelmora2000
