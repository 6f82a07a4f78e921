// A driver on a private simulated machine: what every driver test and driver
// benchmark sets up before its first request. A temporary registry in use,
// its folder as the process's runtime folder (XDG_RUNTIME_DIR, where the
// host takes its cross-process locks), a machine built from a description
// and installed as the host's hardware with its port and network-unit claims
// in a private lock folder, and the drivers started on it. Everything is
// undone in reverse order, so a test process can build one per test.
//
// Stays on the platform floor: a driver that is not one of the host's
// modules comes in as its entry (the caller links the driver's code).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/client.h"
#include "kernel/driver.h"
#include "kernel/ntstatus.h"
#include "sim/machine.h"
#include "testing/temp_registry.h"

namespace test_support {

class DriverMachine {
 public:
  // The registry and the runtime folder; the machine comes with install().
  explicit DriverMachine(std::string_view prefix);
  // stop(), the machine, then the registry, the runtime folder and
  // XDG_RUNTIME_DIR as they were before.
  ~DriverMachine();
  DriverMachine(const DriverMachine&) = delete;
  DriverMachine& operator=(const DriverMachine&) = delete;

  // Builds the machine `description` names and installs it; "" or what
  // failed. An empty description gives a bare bus to plug models into.
  std::string install(const sim::MachineDescription& description);
  // Starts `service`: the host's module of that name, or `entry` when the
  // program links the driver's code (registered under the name first).
  NTSTATUS startDriver(const std::string& service, PDRIVER_INITIALIZE entry = nullptr);
  // "\\.\<name>" opened for reading and writing; stop() closes it.
  HANDLE open(const std::string& name);
  // Closes a handle open() gave, or all of them, before stop() would.
  void close(HANDLE handle);
  void closeAll();

  // Closes what open() opened and stops the drivers still running (those
  // started here and any of the host's modules a request loaded); the
  // machine stays until the end, for the models plugged into its bus to go
  // first. Answers the services that would not stop.
  std::vector<std::string> stop();

  sim::Machine& machine() const { return *machine_; }
  bool installed() const { return machine_ != nullptr; }
  const std::filesystem::path& folder() const { return registry_.folder().path(); }
  // Where the machine's ports and network units keep their claims.
  std::filesystem::path lockFolder() const { return folder() / "ports"; }

 private:
  TempRegistry registry_;
  std::optional<std::string> savedRuntimeFolder_;
  std::unique_ptr<sim::Machine> machine_;
  std::vector<std::string> started_;
  std::vector<HANDLE> handles_;
};

// Writes the REG_DWORD `name` under HKEY_LOCAL_MACHINE\`key`, making the
// key when needed; false when the registry refused.
bool SetMachineDword(const std::string& key, const char* name, DWORD value);

}  // namespace test_support
