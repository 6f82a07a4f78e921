// The Service Control Manager as programs call it: services are kept in the
// registry under HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Services\<name>"
// (a key with a "Type" value is a service); starting one means the driver
// host of this process loads its module and runs its entry (service.h), and
// stopping one unloads it. A stop is asynchronous, as on NT: ControlService
// answers SERVICE_STOP_PENDING and the driver is unloaded on a worker
// thread; QueryServiceStatus tells when it has stopped. Failures answer
// FALSE (or a null handle) with the error in kernel::GetLastError.
#pragma once

#include <chrono>

#include "kernel/client.h"

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
using SC_LOCK = void*;

inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;

inline constexpr DWORD SERVICE_KERNEL_DRIVER = 0x1;

inline constexpr DWORD SERVICE_BOOT_START = 0;
inline constexpr DWORD SERVICE_SYSTEM_START = 1;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;
// ChangeServiceConfigA: leave this setting as it is.
inline constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;

inline constexpr LONG ERROR_DEPENDENT_SERVICES_RUNNING = 1051;
inline constexpr LONG ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr LONG ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr LONG ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr LONG ERROR_SERVICE_DISABLED = 1058;
inline constexpr LONG ERROR_SERVICE_DATABASE_LOCKED = 1055;
inline constexpr LONG ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr LONG ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
inline constexpr LONG ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr LONG ERROR_INVALID_SERVICE_LOCK = 1071;
inline constexpr LONG ERROR_SERVICE_EXISTS = 1073;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;  // milliseconds a pending state may still take
};

// machine and database must be null (this computer, the active database).
// Full access needs a registry that can be written; ERROR_ACCESS_DENIED
// otherwise.
SC_HANDLE OpenSCManagerA(const char* machine, const char* database, DWORD access);
// ERROR_SERVICE_EXISTS when the key already names a service. Only kernel
// drivers are kept; dependencies, tag, account and password are ignored.
SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* serviceName, const char* displayName, DWORD access,
                         DWORD serviceType, DWORD startType, DWORD errorControl, const char* binaryPath,
                         const char* loadOrderGroup, DWORD* tagId, const char* dependencies,
                         const char* serviceStartName, const char* password);
// ERROR_SERVICE_DOES_NOT_EXIST for a name the registry does not hold.
SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* serviceName, DWORD access);
BOOL CloseServiceHandle(SC_HANDLE handle);
BOOL DeleteService(SC_HANDLE service);

// A disabled service, or a start the driver's entry refuses, fails with the
// Win32 form of the status; a running one with ERROR_SERVICE_ALREADY_RUNNING;
// one still stopping with ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
BOOL StartServiceA(SC_HANDLE service, DWORD argCount, const char** args);
// SERVICE_CONTROL_STOP: a running service turns SERVICE_STOP_PENDING and
// *status says so; ERROR_SERVICE_NOT_ACTIVE when it is not running,
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL while it is stopping. A driver that
// refuses to unload (a device still open) goes back to SERVICE_RUNNING.
// SERVICE_CONTROL_INTERROGATE: the status.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// Changes only what is not SERVICE_NO_CHANGE (null texts: unchanged).
BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                          const char* binaryPath, const char* loadOrderGroup, DWORD* tagId,
                          const char* dependencies, const char* serviceStartName, const char* password,
                          const char* displayName);
// One holder at a time in this process; another gets null with
// ERROR_SERVICE_DATABASE_LOCKED.
SC_LOCK LockServiceDatabase(SC_HANDLE manager);
BOOL UnlockServiceDatabase(SC_LOCK lock);

namespace kernel {

// The start type a service is kept with, or SERVICE_NO_CHANGE when the
// registry holds no such service.
DWORD ServiceStartType(const char* serviceName);

// Waits until the service has left SERVICE_STOP_PENDING, at most `bound`;
// true when it has.
bool WaitForServiceStop(SC_HANDLE service, std::chrono::milliseconds bound);

}  // namespace kernel
