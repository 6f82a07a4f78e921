/*
 * Makes COM objects whose lifetime keeps the device server running. CreateQvnServer gets the
 * server from SharedServer, which starts it or hands out the running one, and gives the instance a
 * share of it; when the last share goes, so does the server. Each instance also holds the module
 * lock, which DllCanUnloadNow asks.
 */
#include "qvn_server.h"

#include <memory>
#include <mutex>
#include <string>

#include "com/guarded.h"
#include "com/report_error.h"
#include "quendo/system.h"
#include "server/device_server.h"

namespace server {

namespace {

// One server for the process, shared by every instance.
std::shared_ptr<DeviceServer> SharedServer(std::string* error) {
  static std::mutex lock;
  // Weak, so that this variable alone does not keep the server alive once the last instance is
  // gone.
  static std::weak_ptr<DeviceServer> running;
  const std::lock_guard guard(lock);
  if (std::shared_ptr<DeviceServer> server = running.lock()) return server;
  // Started under the lock, so two creations at once cannot start two servers. A failed start
  // leaves running empty, and the next creation tries again.
  std::shared_ptr<DeviceServer> server = DeviceServer::Start(remote::ReadServerSettings(), error);
  running = server;
  return server;
}

class QvnServer final : public com::Object<IQvnServer> {
 public:
  explicit QvnServer(std::shared_ptr<DeviceServer> serving) : serving_(std::move(serving)) { ModuleLock().Lock(); }
  ~QvnServer() { ModuleLock().Unlock(); }

  // IDispatch: nobody calls the server by name or identifier.
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IQvnServer: the system object of this process.
  HRESULT GetSystem(IUnknown** system) override {
    if (!system) return E_POINTER;
    *system = nullptr;
    return CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                            reinterpret_cast<void**>(system));
  }

 private:
  std::shared_ptr<DeviceServer> serving_;
};

}  // namespace

com::ModuleLock& ModuleLock() noexcept {
  static com::ModuleLock lock;
  return lock;
}

HRESULT CreateQvnServer(REFIID riid, void** object) noexcept {
  if (!object) return E_POINTER;
  *object = nullptr;
  return com::Guarded([&]() -> HRESULT {
    std::string error;
    std::shared_ptr<DeviceServer> serving = SharedServer(&error);
    if (!serving) {
      return com::ReportError(E_FAIL, CLSID_QvnServer, IQvnServer::iid,
                              "The remote-device server cannot start: " + error);
    }
    // Holds a reference during QueryInterface; if riid is refused, its release destroys the
    // instance.
    const CComPtr<IQvnServer> server(new QvnServer(std::move(serving)));
    return server->QueryInterface(riid, object);
  });
}

}  // namespace server
