#include "driver_modules.h"

#include <strings.h>

#include "kernel/os_family.h"

namespace kernel::detail {
namespace {

// A driver module is the CMake shared-library target drv_<service in lower
// case>, so its file is lib<target>.so in the folder every library is built
// into, beside the host library.
#define DRIVER_MODULE(service, target) DriverModule{service, "lib" target ".so"}
// A module of one personality; a VxD's target then ends in "_vxd".
#define NT_DRIVER_MODULE(service, target) DriverModule{service, "lib" target ".so", ModulePersonality::WindowsNT}
#define VXD_MODULE(service, target) DriverModule{service, "lib" target "_vxd.so", ModulePersonality::Windows9x}

// The driver modules built here, by service name; add a row when a module is
// added. A service whose module is not built yet fails to start with
// STATUS_DRIVER_UNABLE_TO_LOAD.
//
// The system parallel-port driver ("Parport") is not a module and has no
// row: the simulated machine's library registers it in-process and
// sim::Machine::install() starts it.
constexpr DriverModule kDriverModules[] = {
    DRIVER_MODULE("TRMLUX", "drv_trmlux"),     DRIVER_MODULE("PELMR2K", "drv_pelmr2k"),
    DRIVER_MODULE("OSTRNE2K", "drv_ostrne2k"), DRIVER_MODULE("PELMR", "drv_pelmr"),
    DRIVER_MODULE("KELTHN", "drv_kelthn"),     DRIVER_MODULE("OSTRNE", "drv_ostrne"),
    NT_DRIVER_MODULE("Vyxpcc", "drv_vyxpcc"),  NT_DRIVER_MODULE("vyxalo", "drv_vyxalo"),
    // The VxDs of the 9x personality, loaded by their names.
    DRIVER_MODULE("VYXSEEK", "drv_vyxseek"),   DRIVER_MODULE("VYX2K0", "drv_vyx2k0"),
    DRIVER_MODULE("VYX2K1", "drv_vyx2k1"),     DRIVER_MODULE("VYX2K2", "drv_vyx2k2"),
    DRIVER_MODULE("VYX2K3", "drv_vyx2k3"),     DRIVER_MODULE("TRMLUX0", "drv_trmlux0"),
    DRIVER_MODULE("TRMLUX1", "drv_trmlux1"),   DRIVER_MODULE("TRMLUX2", "drv_trmlux2"),
    DRIVER_MODULE("TRMLUX3", "drv_trmlux3"),   DRIVER_MODULE("PELMR2K0", "drv_pelmr2k0"),
    DRIVER_MODULE("PELMR2K1", "drv_pelmr2k1"), DRIVER_MODULE("PELMR2K2", "drv_pelmr2k2"),
    DRIVER_MODULE("PELMR2K3", "drv_pelmr2k3"),
    DRIVER_MODULE("PELMR0", "drv_pelmr0"),     DRIVER_MODULE("PELMR1", "drv_pelmr1"),
    DRIVER_MODULE("PELMR2", "drv_pelmr2"),     DRIVER_MODULE("PELMR3", "drv_pelmr3"),
    DRIVER_MODULE("KELTHN0", "drv_kelthn0"),   DRIVER_MODULE("KELTHN1", "drv_kelthn1"),
    DRIVER_MODULE("KELTHN2", "drv_kelthn2"),   DRIVER_MODULE("KELTHN3", "drv_kelthn3"),
    DRIVER_MODULE("OSTRNE0", "drv_ostrne0"),   DRIVER_MODULE("OSTRNE1", "drv_ostrne1"),
    DRIVER_MODULE("OSTRNE2", "drv_ostrne2"),   DRIVER_MODULE("OSTRNE3", "drv_ostrne3"),
    VXD_MODULE("VYXPCC", "drv_vyxpcc"),         VXD_MODULE("VYXALO", "drv_vyxalo"),
};

#undef DRIVER_MODULE
#undef NT_DRIVER_MODULE
#undef VXD_MODULE

constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// file == "libdrv_" + lower-case service + ".so" ("_vxd.so" for a VxD of a
// name a driver has too)
constexpr bool FollowsConvention(const DriverModule& module) {
  constexpr const char* kPrefix = "libdrv_";
  const char* kSuffix = module.personality == ModulePersonality::Windows9x ? "_vxd.so" : ".so";
  const char* file = module.file;
  for (const char* p = kPrefix; *p; ++p, ++file) {
    if (*file != *p) return false;
  }
  for (const char* p = module.service; *p; ++p, ++file) {
    if (*file != Lower(*p)) return false;
  }
  for (const char* p = kSuffix; *p; ++p, ++file) {
    if (*file != *p) return false;
  }
  return *file == '\0';
}

constexpr bool AllFollowConvention() {
  for (const DriverModule& module : kDriverModules) {
    if (!FollowsConvention(module)) return false;
  }
  return true;
}
static_assert(AllFollowConvention(), "a driver module's target is drv_<service in lower case>");

}  // namespace

const DriverModule* FindDriverModule(const std::string& serviceName) {
  const ModulePersonality current =
      CurrentOsFamily() == OsFamily::Windows9x ? ModulePersonality::Windows9x : ModulePersonality::WindowsNT;
  for (const DriverModule& module : kDriverModules) {
    if (module.personality != ModulePersonality::Any && module.personality != current) continue;
    if (strcasecmp(module.service, serviceName.c_str()) == 0) return &module;
  }
  return nullptr;
}

std::vector<std::string> DriverModuleServices() {
  std::vector<std::string> names;
  for (const DriverModule& module : kDriverModules) names.emplace_back(module.service);
  return names;
}

}  // namespace kernel::detail
