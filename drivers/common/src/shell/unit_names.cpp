#include <string>

#include "drivers/common/shell/unit_shell.h"
#include "kernel/unicode_string.h"

namespace drivers::common {

std::string unitKeyPath(const UnitFamily& family, std::uint32_t unit) {
  return std::string("vorq\\") + family.shortName + std::to_string(unit);
}

std::u16string unitDeviceName(const UnitFamily& family, std::uint32_t unit) {
  return u"\\Device\\" + kernel::ToUtf16(family.deviceWord) + kernel::ToUtf16(std::to_string(unit));
}

std::u16string unitLinkName(const UnitFamily& family, std::uint32_t unit) {
  return u"\\DosDevices\\" + kernel::ToUtf16(family.shortName) + kernel::ToUtf16(std::to_string(unit));
}

std::u16string parallelPortDeviceName(std::uint32_t port) {
  return u"\\Device\\ParallelPort" + kernel::ToUtf16(std::to_string(port));
}

}  // namespace drivers::common
