// What the whole-road tests share: the simulated devices of the default
// machine, one count of the two input ranges they use, and a pumping wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include "private_machine.h"
#include "registry/win32_registry.h"
#include "sim/machine.h"
#include "sim/ostrane2000.h"
#include "sim/parallel_acq_unit.h"
#include "sim/pelmora2000.h"
#include "sim/tremolux.h"
#include "testing/wait_pumping.h"

namespace devices_test {

// Raw codes read as signed: 32768 codes to 10 V, on 0..10 V from 5 V up.
inline constexpr float kBipolarCount = 10.0f / 32767;  // one count of -10..10 V
inline constexpr float kUnipolarCount = 5.0f / 32767;  // one count of 0..10 V

// A whole-road run gets the bound a loaded sanitizer build needs.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds bound = std::chrono::seconds(30)) {
  return test_support::WaitUntilPumping(done, bound);
}

// The default machine's older units: the Pelmora on LPT3, the Kelthorn on LPT4.
inline constexpr std::size_t kPelmoraPort = 2;
inline constexpr std::size_t kKelthornPort = 3;

// Gives the store's key of the device named `alias` the device-type code
// `code` (the model it is opened as); false when no key has that name.
inline bool SetStoredDeviceType(const char* alias, DWORD code) {
  HKEY root = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Vorq", 0, KEY_ALL_ACCESS, &root) !=
      ERROR_SUCCESS)
    return false;
  bool found = false;
  char name[256];
  for (DWORD i = 0; !found; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
    char stored[64] = {};
    DWORD size = sizeof stored;
    if (RegQueryValueExA(key, "AliasName", nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size) == ERROR_SUCCESS &&
        std::string(stored) == alias) {
      found = RegSetValueExA(key, "DeviceType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&code), sizeof code) ==
              ERROR_SUCCESS;
    }
    RegCloseKey(key);
  }
  RegCloseKey(root);
  return found;
}

inline sim::ParallelAcqUnit& UnitOn(std::size_t port) {
  return dynamic_cast<sim::ParallelAcqUnit&>(*sim::runningMachine()->unitOn(port));
}

// The running machine's one device of the model `Model`.
template <class Model>
Model& DeviceOfMachine() {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* device = dynamic_cast<Model*>(model.get())) return *device;
  }
  throw std::runtime_error("the machine lacks a device of the kind asked");
}

inline sim::Ostrane2000Board& Board() { return vorq::testing::RunningOstraneBoard(); }

inline sim::Pelmora2000& ParallelUnit() {
  if (auto* unit = dynamic_cast<sim::Pelmora2000*>(sim::runningMachine()->unitOn(0))) return *unit;
  throw std::runtime_error("no Pelmora/2000 unit on port 0");
}

// The machine's Pelmora/2000 that is reached over the network.
inline sim::Pelmora2000& NetworkUnit() {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* unit = dynamic_cast<sim::Pelmora2000*>(model.get())) return *unit;
  }
  throw std::runtime_error("no network Pelmora/2000 unit in the machine");
}

// The machine's Tremolux unit: on LPT2 of the default machine, on LPT1 of
// the one a 9x run uses, or reached over the network.
inline sim::Tremolux& TremoluxUnit() {
  const sim::Machine& machine = *sim::runningMachine();
  for (std::size_t port = 0; port < machine.parallelPortCount() && port < 2; ++port) {
    if (auto* unit = dynamic_cast<sim::Tremolux*>(machine.unitOn(port))) return *unit;
  }
  for (const auto& model : machine.devices()) {
    if (auto* unit = dynamic_cast<sim::Tremolux*>(model.get())) return *unit;
  }
  throw std::runtime_error("no Tremolux unit on LPT1, LPT2 or the network");
}

}  // namespace devices_test
