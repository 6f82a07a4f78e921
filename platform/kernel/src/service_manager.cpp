#include "kernel/service_manager.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kernel/service.h"
#include "process_lifetime.h"
#include "registry/reg_helpers.h"

struct SC_HANDLE__ {
  bool manager;
  std::string name;  // a service handle's service name as given
};

namespace kernel {
namespace {

constexpr char kServicesPath[] = "SYSTEM\\CurrentControlSet\\Services";
// What a stop tells a caller to expect: the host joins a driver's threads
// within 10 s.
constexpr DWORD kStopWaitHintMs = 10000;

std::string ServicePath(const std::string& name) { return std::string(kServicesPath) + "\\" + name; }

std::string Fold(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

bool ServiceExists(const std::string& name) {
  return registry::ReadDword(HKEY_LOCAL_MACHINE, ServicePath(name), "Type", 0xFFFFFFFF) != 0xFFFFFFFF;
}

// The run state of this process's services; what a service is stays in
// the registry.
struct RunStates {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, bool> stopping;           // by folded name
  std::map<std::string, std::thread> stoppers;    // the worker of the latest stop
  bool databaseLocked = false;
};

RunStates& States() { return detail::ProcessLifetime<RunStates>(); }

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool IsService(SC_HANDLE handle) { return handle != nullptr && !handle->manager; }

DWORD CurrentState(const std::string& name) {
  RunStates& states = States();
  {
    std::lock_guard lock(states.lock);
    if (states.stopping[Fold(name)]) return SERVICE_STOP_PENDING;
  }
  return IsDriverRunning(name) ? SERVICE_RUNNING : SERVICE_STOPPED;
}

void FillStatus(const std::string& name, SERVICE_STATUS* status) {
  *status = SERVICE_STATUS{};
  status->dwServiceType = SERVICE_KERNEL_DRIVER;
  status->dwCurrentState = CurrentState(name);
  status->dwControlsAccepted = status->dwCurrentState == SERVICE_RUNNING ? 1 : 0;
  status->dwWaitHint = status->dwCurrentState == SERVICE_STOP_PENDING ? kStopWaitHintMs : 0;
}

// Unloads the driver on a worker, as the system does after it has answered
// the stop control.
void BeginStop(const std::string& name) {
  RunStates& states = States();
  std::thread previous;
  {
    std::lock_guard lock(states.lock);
    states.stopping[Fold(name)] = true;
    previous = std::move(states.stoppers[Fold(name)]);
  }
  if (previous.joinable()) previous.join();
  std::thread worker([name] {
    StopDriver(name);
    RunStates& shared = States();
    std::lock_guard lock(shared.lock);
    shared.stopping[Fold(name)] = false;
    shared.changed.notify_all();
  });
  std::lock_guard lock(states.lock);
  states.stoppers[Fold(name)] = std::move(worker);
}

}  // namespace

DWORD ServiceStartType(const char* serviceName) {
  if (serviceName == nullptr || !ServiceExists(serviceName)) return SERVICE_NO_CHANGE;
  return registry::ReadDword(HKEY_LOCAL_MACHINE, ServicePath(serviceName), "Start", SERVICE_DEMAND_START);
}

bool WaitForServiceStop(SC_HANDLE service, std::chrono::milliseconds bound) {
  if (!IsService(service)) return false;
  RunStates& states = States();
  std::unique_lock lock(states.lock);
  const std::string key = Fold(service->name);
  return states.changed.wait_for(lock, bound, [&] { return !states.stopping[key]; });
}

}  // namespace kernel

using kernel::Fail;

SC_HANDLE OpenSCManagerA(const char* machine, const char* database, DWORD access) {
  if (machine != nullptr || database != nullptr) {
    kernel::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Full access means the services can be written.
  if ((access & ~SERVICE_QUERY_STATUS) != 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kernel::kServicesPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      kernel::SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    RegCloseKey(key);
  }
  return new SC_HANDLE__{true, {}};
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName, DWORD /*access*/,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const char* binaryPath,
                         const char* loadOrderGroup, DWORD* tagId, const char* /*dependencies*/,
                         const char* /*serviceStartName*/, const char* /*password*/) {
  if (manager == nullptr || !manager->manager) {
    kernel::SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (serviceName == nullptr || serviceName[0] == '\0' || binaryPath == nullptr ||
      serviceType != SERVICE_KERNEL_DRIVER || startType > SERVICE_DISABLED) {
    kernel::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (kernel::ServiceExists(serviceName)) {
    kernel::SetLastError(ERROR_SERVICE_EXISTS);
    return nullptr;
  }
  const std::string path = kernel::ServicePath(serviceName);
  LONG error = registry::WriteDword(HKEY_LOCAL_MACHINE, path, "Start", startType);
  if (error == ERROR_SUCCESS) error = registry::WriteDword(HKEY_LOCAL_MACHINE, path, "ErrorControl", errorControl);
  if (error == ERROR_SUCCESS) error = registry::WriteString(HKEY_LOCAL_MACHINE, path, "ImagePath", binaryPath);
  if (error == ERROR_SUCCESS && displayName)
    error = registry::WriteString(HKEY_LOCAL_MACHINE, path, "DisplayName", displayName);
  if (error == ERROR_SUCCESS && loadOrderGroup)
    error = registry::WriteString(HKEY_LOCAL_MACHINE, path, "Group", loadOrderGroup);
  // "Type" last: only a complete key is a service.
  if (error == ERROR_SUCCESS) error = registry::WriteDword(HKEY_LOCAL_MACHINE, path, "Type", serviceType);
  if (error != ERROR_SUCCESS) {
    kernel::SetLastError(error);
    return nullptr;
  }
  if (tagId) *tagId = 0;
  return new SC_HANDLE__{false, serviceName};
}

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, DWORD /*access*/) {
  if (manager == nullptr || !manager->manager) {
    kernel::SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (serviceName == nullptr || !kernel::ServiceExists(serviceName)) {
    kernel::SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  return new SC_HANDLE__{false, serviceName};
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
  if (handle == nullptr) return Fail(ERROR_INVALID_HANDLE);
  delete handle;
  return TRUE;
}

BOOL DeleteService(SC_HANDLE service) {
  if (!kernel::IsService(service)) return Fail(ERROR_INVALID_HANDLE);
  const LONG error = RegDeleteTreeA(HKEY_LOCAL_MACHINE, kernel::ServicePath(service->name).c_str());
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL StartServiceA(SC_HANDLE service, DWORD /*argCount*/, const char** /*args*/) {
  if (!kernel::IsService(service)) return Fail(ERROR_INVALID_HANDLE);
  if (!kernel::ServiceExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  if (kernel::ServiceStartType(service->name.c_str()) == SERVICE_DISABLED) return Fail(ERROR_SERVICE_DISABLED);
  switch (kernel::CurrentState(service->name)) {
    case SERVICE_STOP_PENDING:
      return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    case SERVICE_RUNNING:
      return Fail(ERROR_SERVICE_ALREADY_RUNNING);
    default:
      break;
  }
  const NTSTATUS status = kernel::StartDriver(service->name);
  if (status == STATUS_IMAGE_ALREADY_LOADED) return Fail(ERROR_SERVICE_ALREADY_RUNNING);
  if (!NT_SUCCESS(status)) return Fail(RtlNtStatusToDosError(status));
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  if (!kernel::IsService(service)) return Fail(ERROR_INVALID_HANDLE);
  if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  switch (control) {
    case SERVICE_CONTROL_INTERROGATE:
      kernel::FillStatus(service->name, status);
      return TRUE;
    case SERVICE_CONTROL_STOP:
      switch (kernel::CurrentState(service->name)) {
        case SERVICE_STOP_PENDING:
          kernel::FillStatus(service->name, status);
          return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
        case SERVICE_STOPPED:
          kernel::FillStatus(service->name, status);
          return Fail(ERROR_SERVICE_NOT_ACTIVE);
        default:
          break;
      }
      kernel::BeginStop(service->name);
      *status = SERVICE_STATUS{SERVICE_KERNEL_DRIVER, SERVICE_STOP_PENDING, 0, 0, 0, 1, kernel::kStopWaitHintMs};
      return TRUE;
    default:
      return Fail(ERROR_INVALID_SERVICE_CONTROL);
  }
}

BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status) {
  if (!kernel::IsService(service)) return Fail(ERROR_INVALID_HANDLE);
  if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  kernel::FillStatus(service->name, status);
  return TRUE;
}

BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          const char* binaryPath, const char* loadOrderGroup, DWORD* tagId,
                          const char* /*dependencies*/, const char* /*serviceStartName*/,
                          const char* /*password*/, const char* displayName) {
  if (!kernel::IsService(service)) return Fail(ERROR_INVALID_HANDLE);
  if ((serviceType != SERVICE_NO_CHANGE && serviceType != SERVICE_KERNEL_DRIVER) ||
      (startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED))
    return Fail(ERROR_INVALID_PARAMETER);
  if (!kernel::ServiceExists(service->name)) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  const std::string path = kernel::ServicePath(service->name);
  LONG error = ERROR_SUCCESS;
  if (startType != SERVICE_NO_CHANGE) error = registry::WriteDword(HKEY_LOCAL_MACHINE, path, "Start", startType);
  if (error == ERROR_SUCCESS && errorControl != SERVICE_NO_CHANGE)
    error = registry::WriteDword(HKEY_LOCAL_MACHINE, path, "ErrorControl", errorControl);
  if (error == ERROR_SUCCESS && binaryPath)
    error = registry::WriteString(HKEY_LOCAL_MACHINE, path, "ImagePath", binaryPath);
  if (error == ERROR_SUCCESS && loadOrderGroup)
    error = registry::WriteString(HKEY_LOCAL_MACHINE, path, "Group", loadOrderGroup);
  if (error == ERROR_SUCCESS && displayName)
    error = registry::WriteString(HKEY_LOCAL_MACHINE, path, "DisplayName", displayName);
  if (tagId) *tagId = 0;
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

SC_LOCK LockServiceDatabase(SC_HANDLE manager) {
  if (manager == nullptr || !manager->manager) {
    kernel::SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  kernel::RunStates& states = kernel::States();
  std::lock_guard lock(states.lock);
  if (states.databaseLocked) {
    kernel::SetLastError(ERROR_SERVICE_DATABASE_LOCKED);
    return nullptr;
  }
  states.databaseLocked = true;
  return &states.databaseLocked;
}

BOOL UnlockServiceDatabase(SC_LOCK lock) {
  kernel::RunStates& states = kernel::States();
  std::lock_guard guard(states.lock);
  if (lock != &states.databaseLocked || !states.databaseLocked) return Fail(ERROR_INVALID_SERVICE_LOCK);
  states.databaseLocked = false;
  return TRUE;
}
