/*
 * Brings the kernel-driver services in line with the device keys found in the registry. Each
 * public operation opens the manager once and walks the table in driverServices(), while the
 * helpers open a service anew by name for each step. A wanted service goes through
 * runAutomatically, which restartDriverService shares, so the update and the hardware test follow
 * the same order of stop, configure and start.
 */
#include "applet/driver_services.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "applet/device_keys.h"
#include "applet/notice.h"
#include "kernel/os_family.h"
#include "vorq/config_store/value_names.h"

namespace applet {
namespace {

// A driver's unload joins its threads within the host's own bound; this
// leaves it room.
constexpr std::chrono::milliseconds kStopBound{15000};

// Closes a service or manager handle at the end of a scope.
struct ServiceHandle {
  SC_HANDLE handle;
  explicit ServiceHandle(SC_HANDLE h) : handle(h) {}
  ~ServiceHandle() {
    if (handle) CloseServiceHandle(handle);
  }
  // Two copies would close the same handle twice.
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  explicit operator bool() const { return handle != nullptr; }
};

// The service calls need a terminated string, which a string_view does not promise.
std::string nameOf(std::string_view name) { return std::string(name); }

bool isWindows9x() { return kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x; }

void createService(SC_HANDLE manager, const DriverService& service) {
  const std::string name = nameOf(service.name);
  ServiceHandle existing(OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS));
  if (existing) return;
  const std::string display(service.displayName);
  // For "vyxalo" this gives %SystemRoot%\System32\drivers\vyxalo.sys, so the service name must
  // match the driver's file name.
  const std::string image = "%SystemRoot%\\System32\\drivers\\" + name + ".sys";
  ServiceHandle created(CreateServiceA(manager, name.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       image.c_str(), "Extended base", nullptr, nullptr, nullptr, nullptr));
}

bool serviceExists(SC_HANDLE manager, std::string_view name) {
  ServiceHandle service(OpenServiceA(manager, nameOf(name).c_str(), SERVICE_ALL_ACCESS));
  return static_cast<bool>(service);
}

}  // namespace

const std::vector<DriverService>& driverServices() {
  // lastSlot is inclusive, so 3 means the four slots 0 to 3. The first row's 0 is not read,
  // because familyConfigured answers before its loop when there are no probe keys.
  static const std::vector<DriverService> services = {
      {"vyxalo", "Vyxalo driver", {}, 0},
      {"ostrne", "Ostrne driver", {"Ostrne"}, 31},
      {"ostrne2k", "Ostrne2k driver", {"Ostrne2K"}, 3},
      {"pelmr", "Pelmr driver", {"Pelmr"}, 3},
      {"pelmr2k", "Pelmr2k driver", {"Pelmr2K"}, 3},
      {"trmlux", "Trmlux driver", {"Trmlux", "Tqm25_"}, 31},
      {"kelthn", "Kelthn driver", {"Kelthn"}, 3},
  };
  return services;
}

bool familyConfigured(const DriverService& service) {
  if (service.probeKeys.empty()) return true;
  const std::string root(vorq::config_store::kRootPath);
  // For trmlux the order is Trmlux0, Tqm25_0, Trmlux1 and so on up to slot 31; the first key found
  // ends the search.
  for (int slot = 0; slot <= service.lastSlot; ++slot) {
    for (std::string_view key : service.probeKeys) {
      if (keyExists(root + "\\" + std::string(key) + std::to_string(slot))) return true;
    }
  }
  return false;
}

SC_HANDLE openServiceManager() { return OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }

int verifyServices() {
  if (isWindows9x()) return 0;
  ServiceHandle manager(openServiceManager());
  if (!manager) return 0;
  for (const DriverService& service : driverServices()) createService(manager.handle, service);
  return 1;
}

bool stopDriverService(SC_HANDLE manager, std::string_view name) {
  ServiceHandle service(OpenServiceA(manager, nameOf(name).c_str(), SERVICE_ALL_ACCESS));
  if (!service) return false;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.handle, &status)) return false;
  // Only a running service is sent the stop. One that is already stopping is just waited for, and
  // the wait alone decides the answer.
  if (status.dwCurrentState == SERVICE_RUNNING) ControlService(service.handle, SERVICE_CONTROL_STOP, &status);
  return kernel::WaitForServiceStop(service.handle, kStopBound);
}

bool startDriverService(SC_HANDLE manager, std::string_view name) {
  ServiceHandle service(OpenServiceA(manager, nameOf(name).c_str(), SERVICE_ALL_ACCESS));
  if (!service) return false;
  if (StartServiceA(service.handle, 0, nullptr)) return true;
  // The error code is read straight after the failed start, before another call can replace it.
  if (kernel::GetLastError() == static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING)) return true;
  char text[256];
  std::snprintf(text, sizeof text,
                "Device %s with specified configuration not found. Please make sure\nyour device is properly "
                "configured, connected and powered on.",
                nameOf(name).c_str());
  notify({text, "Error", kIconWarning});
  return false;
}

bool setDriverStartType(SC_HANDLE manager, std::string_view name, bool automatic) {
  ServiceHandle service(OpenServiceA(manager, nameOf(name).c_str(), SERVICE_ALL_ACCESS));
  if (!service) return false;
  SC_LOCK lock = LockServiceDatabase(manager);
  // SERVICE_NO_CHANGE and the null pointers leave everything but the start type as it was.
  ChangeServiceConfigA(service.handle, SERVICE_NO_CHANGE, automatic ? SERVICE_AUTO_START : SERVICE_DEMAND_START,
                       SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (lock) UnlockServiceDatabase(lock);
  return true;
}

namespace {

// Stopped, then automatic and started; demand start when the start fails.
bool runAutomatically(SC_HANDLE manager, std::string_view name) {
  // The answer is not used, as false may mean a missing service or a slow stop; the next line
  // picks out the missing one.
  stopDriverService(manager, name);
  if (!serviceExists(manager, name)) return false;
  setDriverStartType(manager, name, true);
  if (startDriverService(manager, name)) return true;
  // Left automatic, the driver would be started again at each system start although its device was
  // not found.
  setDriverStartType(manager, name, false);
  return false;
}

}  // namespace

int updateServices() {
  if (isWindows9x()) return 0;
  ServiceHandle manager(openServiceManager());
  if (!manager) return 0;
  for (const DriverService& service : driverServices()) {
    if (familyConfigured(service)) {
      // The result is dropped so that one driver that fails to start does not keep the services
      // after it from being treated.
      runAutomatically(manager.handle, service.name);
    } else {
      stopDriverService(manager.handle, service.name);
      if (serviceExists(manager.handle, service.name)) setDriverStartType(manager.handle, service.name, false);
    }
  }
  return 1;
}

Restart restartDriverService(std::string_view name) {
  ServiceHandle manager(openServiceManager());
  if (!manager) return Restart::NoManager;
  // Failed also covers a service that does not exist, for which no notice has been shown.
  return runAutomatically(manager.handle, name) ? Restart::Done : Restart::Failed;
}

}  // namespace applet
