/*
 * Turns a computer name into a live connection and makes device lists and devices that work
 * through it. Both creating functions ask the gateway in use for a server object first and hand
 * that object to what they create, which keeps the connection alive. The default gateway reads the
 * computer's settings, shares a link that still works or opens a new one, and switches remote
 * routing on before it returns. Its map of links holds weak references under a lock, so it never
 * prolongs a connection.
 */
#include "devices/remote_client/remote_gateway.h"

#include <atomic>
#include <map>
#include <mutex>

#include "base/create.h"
#include "com/ccombstr.h"
#include "com/class_factory.h"
#include "devices/device.h"
#include "devices/device_text.h"
#include "devices/installed_devices.h"
#include "devices/remote_client/remote_hardware.h"
#include "devices/remote_client/remote_link.h"
#include "errors/report.h"
#include "quendo/acquisition.h"
#include "quendo/system.h"

namespace quendo {

namespace {

// What DCOM answers for a computer it cannot reach, and for a refused login.
constexpr HRESULT kServerUnavailable = static_cast<HRESULT>(0x800706BA);

HRESULT Refuse(HRESULT code, const std::string& text) {
  return ReportModelError(code, CLSID_Devices, IDevices::iid, text);
}

// The acquisition's system asks for the stricter mode.
bool HighSecurity(IUnknown* acquisition) {
  CComPtr<IVyxBase> base;
  // Just one step up is tried: the acquisition's direct parent has to be the system. A missing
  // acquisition, a failed call or a parent of another kind counts as not asking for the stricter
  // mode.
  if (!acquisition || FAILED(acquisition->QueryInterface(IVyxBase::iid, reinterpret_cast<void**>(&base)))) {
    return false;
  }
  CComPtr<IVyxBase> parent;
  if (FAILED(base->get_Parent(&parent)) || !parent) return false;
  CComPtr<IVyxSystem> system;
  if (FAILED(parent->QueryInterface(IVyxSystem::iid, reinterpret_cast<void**>(&system)))) return false;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  return SUCCEEDED(system->get_HighSecurityEnabled(&enabled)) && enabled != 0;
}

// Connects to the computers configured in the registry; one connection per
// computer while anything made for it lives.
class ServerGateway final : public RemoteDeviceGateway {
 public:
  HRESULT Connect(IUnknown* acquisition, BSTR computer, IUnknown** server) override {
    if (!server) return VYX_E_NULL_POINTER;
    *server = nullptr;
    const std::string name = com::BstrToUtf8(computer);
    // The server's class must be known here, as the original road asks.
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"QuendoServer.QvnServer.1", &clsid))) {
      return ReportFormattedError(REGDB_E_CLASSNOTREG, CLSID_Devices, IDevices::iid,
                                  "The remote-device server (QuendoServer.QvnServer.1) is not available, so the "
                                  "devices of computer '%s' cannot be reached.",
                                  name.c_str());
    }
    const std::optional<remote::ComputerSettings> settings = remote::ReadComputerSettings(name);
    if (!settings) {
      return Refuse(kServerUnavailable, "The computer '" + name + "' cannot be reached: it is not configured (" +
                                            remote::kComputersKey + ").");
    }
    const bool high = HighSecurity(acquisition);
    // This comes before the search for an existing link, so the refusal does not depend on what is
    // already connected.
    if (high && !settings->secretFileConfigured) {
      return Refuse(E_ACCESSDENIED, "The computer '" + name +
                                        "' cannot be reached: with HighSecurityEnabled its secret file must be "
                                        "configured (SecretFile).");
    }
    // The map's lock is held only inside Reuse and Keep, not while connecting, so a slow computer
    // does not hold up requests for others.
    std::shared_ptr<RemoteLink> link = Reuse(*settings, high);
    if (!link) {
      std::string error;
      link = RemoteLink::Connect(*settings, high ? remote::Strictness::kHigh : remote::Strictness::kStandard, &error);
      if (!link) {
        // The two kinds of failure are told apart by the wording of the link's error text.
        // Rewording those messages would turn a refused login into an unreachable computer for the
        // caller.
        const bool refused = error.find("authentication") != std::string::npos ||
                             error.find("secret file") != std::string::npos;
        return Refuse(refused ? E_ACCESSDENIED : kServerUnavailable,
                      "The computer '" + name + "' cannot be reached: " + error);
      }
      Keep(*settings, high, link);
    }
    // Routing goes on only once a link exists; a failed connection leaves it as it was.
    EnableRemoteRouting();
    return WrapRemoteLink(std::move(link), server);
  }

 private:
  using Key = std::pair<std::string, bool>;

  static Key KeyOf(const remote::ComputerSettings& settings, bool high) {
    // Two names configured with the same address, port and secret file share one link. The flag is
    // part of the key so that a link made in standard mode is not given to an acquisition that
    // asks for the high one.
    return {settings.address + ":" + std::to_string(settings.port) + ":" + settings.secretFile.string(), high};
  }

  std::shared_ptr<RemoteLink> Reuse(const remote::ComputerSettings& settings, bool high) {
    const std::lock_guard guard(lock_);
    const auto found = links_.find(KeyOf(settings, high));
    if (found == links_.end()) return nullptr;
    std::shared_ptr<RemoteLink> link = found->second.lock();
    // The strong reference is taken before Broken() is asked, so the link cannot vanish between
    // the test and the return. A dead entry is erased, and the caller connects afresh.
    if (!link || link->Broken()) {
      links_.erase(found);
      return nullptr;
    }
    return link;
  }

  void Keep(const remote::ComputerSettings& settings, bool high, const std::shared_ptr<RemoteLink>& link) {
    const std::lock_guard guard(lock_);
    // This replaces an older entry under the same key; holders of the older link keep it.
    links_[KeyOf(settings, high)] = link;
  }

  std::mutex lock_;
  std::map<Key, std::weak_ptr<RemoteLink>> links_;
};

ServerGateway serverGateway;
std::atomic<RemoteDeviceGateway*> installed{nullptr};

}  // namespace

RemoteDeviceGateway& RemoteDevices() noexcept {
  RemoteDeviceGateway* gateway = installed.load(std::memory_order_acquire);
  return gateway ? *gateway : serverGateway;
}

void UseRemoteDeviceGateway(RemoteDeviceGateway* gateway) noexcept {
  // Objects already made keep the server they got; only later Connect calls see the change. The
  // gateway must live for as long as it is installed or in use.
  installed.store(gateway, std::memory_order_release);
}

HRESULT RemoteInstalledDevices(IUnknown* acquisition, BSTR computer, IInstalledDevices** devices) {
  if (!devices) return VYX_E_NULL_POINTER;
  *devices = nullptr;
  CComPtr<IUnknown> server;
  RETURN_IF_FAILED(RemoteDevices().Connect(acquisition, computer, &server));
  CComPtr<IInstalledDevices> made;
  {
    // The enumeration reads that computer's device list.
    const ComputerScope scope(server);
    // The scope covers just the creation, during which the list is read. It ends before the list
    // is bound to the name and server it needs later.
    RETURN_IF_FAILED(CreateChild<InstalledDevices>(acquisition, &made));
  }
  if (auto* list = dynamic_cast<InstalledDevices*>(made.Get())) list->BindToComputer(com::BstrView(computer), server);
  *devices = made.Detach();
  return S_OK;
}

HRESULT CreateRemoteDevice(IUnknown* acquisition, BSTR computer, DeviceType type, IDevice** device) {
  if (!device) return VYX_E_NULL_POINTER;
  *device = nullptr;
  CComPtr<IUnknown> server;
  RETURN_IF_FAILED(RemoteDevices().Connect(acquisition, computer, &server));
  CComPtr<IDevice> made;
  // No ComputerScope is set here, so hardware calls without a handle made during creation are not
  // sent to `computer` by this function.
  RETURN_IF_FAILED(CreateDevice(type, acquisition, &made));
  // The device keeps its computer's server, and opens there.
  if (auto* own = dynamic_cast<Device*>(made.Get())) own->KeepServer(server);
  *device = made.Detach();
  return S_OK;
}

}  // namespace quendo
