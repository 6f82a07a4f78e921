#include "private_machine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "registry/win32_registry.h"
#include "sim/machine_description.h"
#include "vorq/config_store/families.h"
#include "vorq/config_store/simulated_machine.h"

namespace vorq::testing {
namespace {

constexpr const char* kNetworkKind = "pelmora2000net";

// Whether a listener could take `port` on the loopback address now.
bool portFree(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 && listen(fd, 1) == 0;
  close(fd);
  return free;
}

// A pair whose two ports are free, starting from one that depends on the
// process so that neighbours start apart.
std::uint32_t freePair() {
  constexpr std::uint32_t kFirst = 100, kCount = 7000;
  const std::uint32_t start = static_cast<std::uint32_t>(getpid()) % kCount;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const std::uint32_t pair = kFirst + (start + i) % kCount;
    const auto command = static_cast<std::uint16_t>(50001 + 2 * pair);
    if (portFree(command) && portFree(static_cast<std::uint16_t>(command + 1))) return pair;
  }
  return 0;
}

std::string pointNetworkKeyAt(std::uint32_t pair) {
  for (const config_store::SimulatedDevice& device : config_store::defaultSimulatedDevices()) {
    const config_store::FamilyInfo* family = config_store::familyOfCode(device.code);
    if (!family || !(device.code & 0x1000)) continue;
    const std::string path = config_store::deviceKeyPath(family->family, device.slot);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
      return "cannot open " + path;
    }
    const DWORD value = pair;
    const LONG status =
        RegSetValueExA(key, "InterruptLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return "cannot write InterruptLevel of " + path;
  }
  return {};
}

}  // namespace

PrivateMachine UsePrivateDefaultMachine(const std::filesystem::path& folder) {
  PrivateMachine result;
  result.pair = freePair();
  if (result.pair == 0) {
    result.error = "no free network port pair";
    return result;
  }
  sim::MachineDescription description = sim::defaultMachineDescription();
  for (sim::DeviceDescription& device : description.devices) {
    if (device.kind != kNetworkKind) continue;
    for (sim::Setting& setting : device.settings) {
      if (setting.name == "pair") setting.value = std::to_string(result.pair);
    }
  }
  const std::filesystem::path file = folder / "machine.xml";
  if (std::string error = sim::saveMachineDescription(file, description); !error.empty()) {
    result.error = error;
    return result;
  }
  setenv("QUENDO_MACHINE", file.c_str(), 1);
  if (const config_store::StoreResult written = config_store::writeSimulatedMachineStore(); !written.ok()) {
    result.error = "the default store was refused";
    return result;
  }
  result.error = pointNetworkKeyAt(result.pair);
  return result;
}

}  // namespace vorq::testing
