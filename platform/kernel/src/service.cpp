#include "kernel/service.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "driver_modules.h"
#include "driver_scope.h"
#include "io_internal.h"
#include "kernel/dpc.h"
#include "kernel/unicode_string.h"
#include "pnp_internal.h"
#include "resources_internal.h"
#include "process_lifetime.h"

namespace kernel {
namespace {

constexpr std::chrono::milliseconds kThreadJoinBound{10000};

struct Service {
  PDRIVER_INITIALIZE entry = nullptr;
  std::unique_ptr<DRIVER_OBJECT> driver;  // set while running
  std::unique_ptr<DRIVER_EXTENSION> extension;  // the driver's, while running
  std::u16string driverName;
  std::u16string registryPath;
};

struct Services {
  // Recursive: a driver's entry may start another driver (a port driver it
  // sits on).
  std::recursive_mutex lock;
  std::map<std::string, Service> byName;  // by folded name
  std::vector<std::string> started;       // running drivers, in start order
};

Services& Table() {
  return ::kernel::detail::ProcessLifetime<Services>();
}

std::string Fold(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return folded;
}

// A driver and a VxD whose names differ only in case are two services: the
// table's key marks the name with the personality of the module that serves
// it. The mark of a name is that of its module under the host's personality
// now, or none (a service no module row lists, or one that serves both).
std::string PersonalityMark(detail::ModulePersonality personality) {
  switch (personality) {
    case detail::ModulePersonality::WindowsNT:
      return "#nt";
    case detail::ModulePersonality::Windows9x:
      return "#9x";
    case detail::ModulePersonality::Any:
      break;
  }
  return {};
}

std::string ServiceKey(const std::string& name) {
  const detail::DriverModule* module = detail::FindDriverModule(name);
  return Fold(name) + PersonalityMark(module ? module->personality : detail::ModulePersonality::Any);
}

// The module being loaded on this thread: its registrar's entries are its own.
thread_local const detail::DriverModule* loadingModule = nullptr;

std::string HostFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&StartDriver), &info) || !info.dli_fname) return ".";
  const std::string path = info.dli_fname;
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Loads the module of a service from the fixed table; its static registrar
// registers the entry. Modules stay loaded: a driver's code may still be on
// some thread's stack after it stopped.
bool LoadModule(const std::string& serviceName) {
  const detail::DriverModule* module = detail::FindDriverModule(serviceName);
  if (!module) return false;
  const std::string path = HostFolder() + "/" + module->file;
  loadingModule = module;
  void* const loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  loadingModule = nullptr;
  if (loaded) return true;
  // The status alone cannot say why; the loader's text goes to the user.
  const char* why = dlerror();
  std::fprintf(stderr, "quendo: driver %s: cannot load %s: %s\n", serviceName.c_str(), path.c_str(),
               why ? why : "unknown reason");
  return false;
}

void InitializeDriverObject(DRIVER_OBJECT* driver, Service& service) {
  *driver = DRIVER_OBJECT{};
  driver->Type = 4;
  driver->Size = sizeof(DRIVER_OBJECT);
  driver->DriverInit = service.entry;
  driver->DriverName.Buffer = service.driverName.data();
  driver->DriverName.Length = static_cast<USHORT>(service.driverName.size() * sizeof(WCHAR));
  driver->DriverName.MaximumLength = driver->DriverName.Length;
  std::fill(std::begin(driver->MajorFunction), std::end(driver->MajorFunction), &detail::InvalidDeviceRequest);
}

// What a driver leaves at its end: DPCs, threads, devices.
NTSTATUS Reap(DRIVER_OBJECT* driver) {
  KeFlushQueuedDpcs();
  const NTSTATUS joined = detail::JoinDriverThreads(driver, kThreadJoinBound);
  detail::DeleteRemainingDevices(driver);
  detail::ReleaseClaimsOf(driver);
  return joined;
}

}  // namespace

void RegisterDriverEntry(const char* serviceName, PDRIVER_INITIALIZE entry) {
  if (!serviceName || !entry) return;
  Services& services = Table();
  std::lock_guard lock(services.lock);
  const bool fromLoadingModule = loadingModule != nullptr && Fold(loadingModule->service) == Fold(serviceName);
  const std::string mark =
      PersonalityMark(fromLoadingModule ? loadingModule->personality : detail::ModulePersonality::Any);
  Service& service = services.byName[Fold(serviceName) + mark];
  service.entry = entry;
  service.driverName = u"\\Driver\\" + ToUtf16(serviceName);
  service.registryPath = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + ToUtf16(serviceName);
}

namespace {

// A driver whose devices a client still holds open stays: its unload would
// pull them from under the client.
void StopDriversAtExit() {
  std::vector<std::string> started;
  {
    Services& services = Table();
    std::lock_guard lock(services.lock);
    started = services.started;
  }
  for (auto name = started.rbegin(); name != started.rend(); ++name) StopDriver(*name);
}

}  // namespace

NTSTATUS StartDriver(const std::string& serviceName) {
  Services& services = Table();
  std::lock_guard lock(services.lock);
  const std::string key = ServiceKey(serviceName);
  auto found = services.byName.find(key);
  if (found == services.byName.end()) {
    if (!detail::FindDriverModule(serviceName)) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (!LoadModule(serviceName)) return STATUS_DRIVER_UNABLE_TO_LOAD;
    found = services.byName.find(key);
    if (found == services.byName.end()) return STATUS_DRIVER_UNABLE_TO_LOAD;
  }
  Service& service = found->second;
  if (service.driver) return STATUS_IMAGE_ALREADY_LOADED;

  auto driver = std::make_unique<DRIVER_OBJECT>();
  InitializeDriverObject(driver.get(), service);
  auto extension = std::make_unique<DRIVER_EXTENSION>();
  extension->DriverObject = driver.get();
  driver->DriverExtension = extension.get();
  UNICODE_STRING registryPath;
  registryPath.Buffer = service.registryPath.data();
  registryPath.Length = static_cast<USHORT>(service.registryPath.size() * sizeof(WCHAR));
  registryPath.MaximumLength = registryPath.Length;
  NTSTATUS status;
  {
    detail::DriverScope scope(driver.get());
    status = service.entry(driver.get(), &registryPath);
  }
  if (!NT_SUCCESS(status)) {
    Reap(driver.get());
    return status;
  }
  service.driver = std::move(driver);
  service.extension = std::move(extension);
  services.started.push_back(key);
  detail::OfferPlugAndPlayDevices(serviceName, service.driver.get());
  // A process that exits with drivers running stops them, newest first,
  // before the simulated hardware under them goes.
  static const bool stopsAtExit = std::atexit(StopDriversAtExit) == 0;
  (void)stopsAtExit;
  return status;
}

NTSTATUS StopDriver(const std::string& serviceName) {
  Services& services = Table();
  std::lock_guard lock(services.lock);
  auto found = services.byName.find(ServiceKey(serviceName));
  if (found == services.byName.end() || !found->second.driver) return STATUS_INVALID_DEVICE_STATE;
  DRIVER_OBJECT* driver = found->second.driver.get();
  if (!driver->DriverUnload) return STATUS_INVALID_DEVICE_REQUEST;
  if (detail::DriverHasOpenDevices(driver)) return STATUS_DEVICE_BUSY;
  detail::WithdrawPlugAndPlayDevices(driver);
  {
    detail::DriverScope scope(driver);
    driver->DriverUnload(driver);
  }
  const NTSTATUS status = Reap(driver);
  found->second.driver.reset();
  found->second.extension.reset();
  std::erase(services.started, found->first);
  return status;
}

bool IsDriverRunning(const std::string& serviceName) {
  Services& services = Table();
  std::lock_guard lock(services.lock);
  auto found = services.byName.find(ServiceKey(serviceName));
  return found != services.byName.end() && found->second.driver != nullptr;
}

NTSTATUS EnsureDriverRunning(const std::string& serviceName) {
  const NTSTATUS status = StartDriver(serviceName);
  return status == STATUS_IMAGE_ALREADY_LOADED ? STATUS_SUCCESS : status;
}

std::vector<std::string> KnownDriverModules() { return detail::DriverModuleServices(); }

namespace detail {

std::recursive_mutex& ServiceTableLock() { return Table().lock; }

DRIVER_OBJECT* RunningDriverObject(const std::string& service) {
  auto found = Table().byName.find(ServiceKey(service));
  return found == Table().byName.end() ? nullptr : found->second.driver.get();
}

}  // namespace detail

}  // namespace kernel
