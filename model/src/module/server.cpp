#include "module/server.h"

#include <array>
#include <string>

#include "acquisition/vyx_system.h"
#include "base/create.h"
#include "com/guarded.h"
#include "quendo/system.h"
#include "registry/win32_registry.h"

namespace quendo {

namespace {

const std::array kClasses{
    com::ClassEntry{CLSID_VyxSystem, "Quendo.VyxSystem.1", "Quendo.VyxSystem", "VyxSystem Class", "Apartment",
                    &CreateSystemObject},
};

constexpr const char* kClassesRoot = "Software\\Classes\\CLSID\\";

std::string ClassKey() { return kClassesRoot + com::FormatGuid(CLSID_VyxSystem); }

LONG WriteKey(const std::string& path, const char* defaultValue) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                            &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  if (defaultValue) {
    const std::string text(defaultValue);
    rc = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
  }
  RegCloseKey(key);
  return rc;
}

}  // namespace

com::ModuleLock& ServerLock() noexcept {
  static com::ModuleLock lock;
  return lock;
}

HRESULT CreateSystemObject(REFIID riid, void** object) noexcept {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComPtr<IVyxSystem> system;
  RETURN_IF_FAILED(CreateChild<VyxSystem>(nullptr, &system));
  return system->QueryInterface(riid, object);
}

HRESULT ServerGetClassObject(REFCLSID clsid, REFIID riid, void** object) noexcept {
  return com::Guarded([&] { return com::GetClassObject(kClasses, ServerLock(), clsid, riid, object); });
}

HRESULT ServerCanUnloadNow() noexcept {
  return com::CanUnloadNow(ServerLock()) == S_OK && com::LiveObjectCount() == 0 ? S_OK : S_FALSE;
}

HRESULT ServerRegister(const void* addressInModule) noexcept {
  return com::Guarded([&]() -> HRESULT {
    const std::string classKey = ClassKey();
    // The class key is rewritten from scratch; CLSID itself stays.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, classKey.c_str());
    RETURN_IF_FAILED(com::RegisterClasses(kClasses, addressInModule));
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (classKey + "\\Programmable").c_str());
    const std::string libId = com::FormatGuid(LIBID_Quendo);
    if (WriteKey(classKey + "\\Programmable", nullptr) != ERROR_SUCCESS ||
        WriteKey(classKey + "\\TypeLib", libId.c_str()) != ERROR_SUCCESS) {
      return SELFREG_E_CLASS;
    }
    return S_OK;
  });
}

HRESULT ServerUnregister() noexcept {
  return com::Guarded([] { return com::UnregisterClasses(kClasses); });
}

}  // namespace quendo
