// The exports of the QuendoServer module: the only symbols it shows.
#include <array>

#include "com/guarded.h"
#include "qvn_server.h"

namespace {

// The one table behind creating, registering and unregistering, so a class added here is known to
// all three.
const std::array kClasses{
    com::ClassEntry{server::CLSID_QvnServer, server::kQvnServerProgId, "QuendoServer.QvnServer",
                    "QvnServer Class", "Both", &server::CreateQvnServer},
};

}  // namespace

// Plain C names, since COM looks the exports up by name; the attribute shows them even in a build
// that hides symbols.
#define QUENDO_EXPORT extern "C" __attribute__((visibility("default")))

QUENDO_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return com::Guarded([&] { return com::GetClassObject(kClasses, server::ModuleLock(), clsid, riid, object); });
}

// Answers from the lock each QvnServer holds while it lives.
QUENDO_EXPORT HRESULT DllCanUnloadNow() { return com::CanUnloadNow(server::ModuleLock()); }

QUENDO_EXPORT HRESULT DllRegisterServer() {
  return com::Guarded([] { return com::RegisterClasses(kClasses, reinterpret_cast<const void*>(&DllGetClassObject)); });
}

QUENDO_EXPORT HRESULT DllUnregisterServer() {
  return com::Guarded([] { return com::UnregisterClasses(kClasses); });
}
