/*
 * Ties the Tremolux engine to the common unit shell through one constant record of names, an error
 * code and entry functions; the driver entry passes that record to the shell, and the accessor
 * returns a reference to the same one.
 */
#include "driver_contract/error_numbers.h"
#include "drivers/common/shell/unit_shell.h"
#include "drivers/portable/tremolux/driver.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

std::unique_ptr<common::EnginePart> newEngine() { return std::make_unique<Tremolux>(); }

const common::UnitFamily kFamily = {"TRMLUX",          "Tremolux",       driver_contract::err::kNotSupportedTremolux,
                                    &newEngine,        &entryInitDevice, &entryIoctl,
                                    &entryUninitDevice};

}  // namespace

const common::UnitFamily& tremoluxFamily() { return kFamily; }

NTSTATUS TremoluxDriverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  return common::UnitShellDriverEntry(driver, kFamily);
}

}  // namespace drivers::portable::tremolux
