#include "resource_driver.h"

#include <chrono>

#include "applet/notice.h"
#include "applet/resource_queries.h"
#include "driver_contract/resource_queries.h"
#include "kernel/client.h"
#include "kernel/named_mutex.h"
#include "kernel/os_family.h"

namespace applet::detail {
namespace {

// Another program may hold the mutex for a few requests; one that holds it
// far longer has hung, and the page reports a failed request.
constexpr std::chrono::milliseconds kMutexBound{30000};

bool isWindows9x() { return kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x; }

void showOpenFailure(OpenCaller caller) {
  if (caller == OpenCaller::CardOrIsaPage) {
    notify({"Unable to find vyxalo.vxd file", "Critical Error", kIconWarning});
  } else if (isWindows9x()) {
    notify({"Unable to find vyxalo.vxd file", "Error", kBoxOk});
  } else if (caller == OpenCaller::PortList) {
    notify({"*Unable to find vyxalo.sys file", "Error", kBoxOk});
  } else {
    notify({"**Unable to find vyxalo.sys file", "Error", kBoxOk});
  }
}

}  // namespace

ResourceDriver::ResourceDriver(OpenCaller caller) {
  // The driver host opens no overlapped handles; the requests are
  // synchronous anyway.
  const char* path = isWindows9x() ? "\\\\.\\vyxalo.vxd" : driver_contract::resource::kDosName;
  const DWORD access = isWindows9x() ? 0 : (GENERIC_READ | GENERIC_WRITE);
  handle_ = kernel::CreateFileA(path, access, kernel::FILE_SHARE_READ | kernel::FILE_SHARE_WRITE, nullptr,
                                kernel::OPEN_EXISTING, kernel::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == kernel::INVALID_HANDLE_VALUE) showOpenFailure(caller);
}

ResourceDriver::~ResourceDriver() {
  if (isOpen()) kernel::CloseHandle(handle_);
}

bool ResourceDriver::isOpen() const { return handle_ != kernel::INVALID_HANDLE_VALUE; }

std::optional<std::vector<std::uint8_t>> ResourceDriver::ask(std::uint32_t query,
                                                              const std::vector<std::uint8_t>& input,
                                                              DWORD outputSize) {
  if (!isOpen()) return std::nullopt;
  // Named afresh for each request: the lock file lives in the runtime folder
  // as it is now, not as it was when the first request was made.
  kernel::NamedMutex mutex(kResourceMutexName);
  kernel::NamedMutexHold hold(mutex, kMutexBound);
  if (!hold.owns()) return std::nullopt;
  std::vector<std::uint8_t> in = input;
  std::vector<std::uint8_t> out(outputSize);
  DWORD returned = 0;
  if (!kernel::DeviceIoControl(handle_, query, in.empty() ? nullptr : in.data(),
                               static_cast<DWORD>(in.size()), out.empty() ? nullptr : out.data(), outputSize,
                               &returned, nullptr))
    return std::nullopt;
  out.resize(std::min<DWORD>(returned, outputSize));
  return out;
}

std::vector<std::uint8_t> portNameInput(const std::string& portName) {
  std::vector<std::uint8_t> input(portName.begin(), portName.end());
  input.push_back(0);
  return input;
}

}  // namespace applet::detail
