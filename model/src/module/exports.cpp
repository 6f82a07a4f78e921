// The exports of the Quendo module: the only symbols it shows.
#include "module/server.h"

#define QUENDO_EXPORT extern "C" __attribute__((visibility("default")))

QUENDO_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return quendo::ServerGetClassObject(clsid, riid, object);
}

QUENDO_EXPORT HRESULT DllCanUnloadNow() { return quendo::ServerCanUnloadNow(); }

QUENDO_EXPORT HRESULT DllRegisterServer() {
  return quendo::ServerRegister(reinterpret_cast<const void*>(&DllGetClassObject));
}

QUENDO_EXPORT HRESULT DllUnregisterServer() { return quendo::ServerUnregister(); }
