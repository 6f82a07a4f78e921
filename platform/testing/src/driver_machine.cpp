#include "testing/driver_machine.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "kernel/service.h"
#include "registry/win32_registry.h"

namespace test_support {

DriverMachine::DriverMachine(std::string_view prefix) : registry_(prefix) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) savedRuntimeFolder_ = runtime;
  setenv("XDG_RUNTIME_DIR", folder().c_str(), 1);
  std::filesystem::create_directories(lockFolder());
  std::filesystem::permissions(lockFolder(), std::filesystem::perms::owner_all);
}

DriverMachine::~DriverMachine() {
  stop();
  machine_.reset();
  if (savedRuntimeFolder_) {
    setenv("XDG_RUNTIME_DIR", savedRuntimeFolder_->c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

std::string DriverMachine::install(const sim::MachineDescription& description) {
  sim::MachineResult built = sim::Machine::build(description, sim::MachineOptions{lockFolder()});
  if (!built.ok()) return built.error;
  machine_ = std::move(built.machine);
  if (const NTSTATUS status = machine_->install(); status != STATUS_SUCCESS) {
    return "the machine did not install: status " + std::to_string(static_cast<unsigned>(status));
  }
  return {};
}

NTSTATUS DriverMachine::startDriver(const std::string& service, PDRIVER_INITIALIZE entry) {
  if (entry) kernel::RegisterDriverEntry(service.c_str(), entry);
  const NTSTATUS status = kernel::StartDriver(service);
  if (status == STATUS_SUCCESS) started_.push_back(service);
  return status;
}

HANDLE DriverMachine::open(const std::string& name) {
  const std::string path = "\\\\.\\" + name;
  HANDLE handle =
      kernel::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING, 0, nullptr);
  if (handle != kernel::INVALID_HANDLE_VALUE) handles_.push_back(handle);
  return handle;
}

void DriverMachine::close(HANDLE handle) {
  const auto found = std::find(handles_.begin(), handles_.end(), handle);
  if (found == handles_.end()) return;
  kernel::CloseHandle(handle);
  handles_.erase(found);
}

void DriverMachine::closeAll() {
  for (HANDLE handle : handles_) kernel::CloseHandle(handle);
  handles_.clear();
}

std::vector<std::string> DriverMachine::stop() {
  closeAll();
  std::vector<std::string> services(started_.rbegin(), started_.rend());
  for (const std::string& module : kernel::KnownDriverModules()) {
    if (std::find(services.begin(), services.end(), module) == services.end()) services.push_back(module);
  }
  started_.clear();
  std::vector<std::string> stuck;
  for (const std::string& service : services) {
    if (kernel::IsDriverRunning(service) && kernel::StopDriver(service) != STATUS_SUCCESS) stuck.push_back(service);
  }
  return stuck;
}

bool SetMachineDword(const std::string& key, const char* name, DWORD value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LONG result = RegSetValueExA(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

}  // namespace test_support
