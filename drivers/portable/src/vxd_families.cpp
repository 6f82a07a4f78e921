/*
 * Each accessor builds its family record once, on the first call, and hands out the same static
 * object from then on, so callers may keep the reference.
 */
#include "drivers/portable/vxd_families.h"

#include "drivers/portable/pelmora2000/handlers.h"
#include "drivers/portable/tremolux/driver.h"

namespace drivers::portable {

const common::VxdUnitFamily& tremoluxVxd() {
  static const common::VxdUnitFamily family{tremolux::tremoluxFamily(), "TRMLUX", true, false, false, true};
  return family;
}

const common::VxdUnitFamily& pelmora2000Vxd() {
  static const common::VxdUnitFamily family{pelmora2000::pelmoraFamily(), "PELMR2K", false, true, true, false};
  return family;
}

}  // namespace drivers::portable
