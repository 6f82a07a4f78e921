#include "driver_modules.h"

#include <strings.h>

namespace kernel::detail {
namespace {

// The driver modules built here: service name -> shared library, found
// beside the host library. Add a row when a driver module is added.
constexpr DriverModule kDriverModules[] = {
    {"TRMLUX", "libdrv_trmlux.so"},     {"PELMR2K", "libdrv_pelmr2k.so"},
    {"OSTRNE2K", "libdrv_ostrne2k.so"}, {"PELMR", "libdrv_pelmr.so"},
    {"KELTHN", "libdrv_kelthn.so"},     {"OSTRNE", "libdrv_ostrne.so"},
    {"Vyxpcc", "libdrv_vyxpcc.so"},     {"vyxalo", "libdrv_vyxalo.so"},
    {"Parport", "libdrv_parport.so"},
};

}  // namespace

const DriverModule* FindDriverModule(const std::string& serviceName) {
  for (const DriverModule& module : kDriverModules) {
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
