/*
 * Keeps the process-wide pointer to the gateway in use, and a fallback that answers while that
 * pointer is null. The fallback clears the output, where one is given, and returns
 * REGDB_E_CLASSNOTREG with a text naming the computer.
 */
#include "devices/remote_gateway.h"

#include <atomic>

#include "com/ccombstr.h"
#include "devices/device_text.h"

namespace quendo {

namespace {

// No remote-device server is installed: the server's class is not registered.
class NoRemoteServer final : public RemoteDeviceGateway {
 public:
  HRESULT InstalledDevices(IUnknown*, BSTR computer, IInstalledDevices** devices) override {
    if (devices) *devices = nullptr;
    return Refuse(computer);
  }
  HRESULT CreateDevice(IUnknown*, BSTR computer, DeviceType, IDevice** device) override {
    if (device) *device = nullptr;
    return Refuse(computer);
  }
  HRESULT CreateDeviceByName(IUnknown*, BSTR computer, BSTR, IDevice** device) override {
    if (device) *device = nullptr;
    return Refuse(computer);
  }

 private:
  static HRESULT Refuse(BSTR computer) {
    return ReportFormattedError(REGDB_E_CLASSNOTREG, CLSID_Devices, IDevices::iid,
                                "The remote-device server (QuendoServer.QvnServer.1) is not available, so the "
                                "devices of computer '%s' cannot be reached.",
                                com::BstrToUtf8(computer).c_str());
  }
};

NoRemoteServer noServer;
std::atomic<RemoteDeviceGateway*> installed{nullptr};

}  // namespace

RemoteDeviceGateway& RemoteDevices() noexcept {
  // Pairs with the release store below: a thread that sees a gateway also sees it fully built.
  RemoteDeviceGateway* gateway = installed.load(std::memory_order_acquire);
  return gateway ? *gateway : noServer;
}

// The old gateway must outlive calls in flight, since a caller may still hold the reference it got
// before the change.
void UseRemoteDeviceGateway(RemoteDeviceGateway* gateway) noexcept {
  installed.store(gateway, std::memory_order_release);
}

}  // namespace quendo
