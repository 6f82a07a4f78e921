// Activation of registered in-process classes.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>

#include "class_registry.h"
#include "com/apartment.h"
#include "com/automation.h"
#include "com/class_factory.h"
#include "com/report_error.h"
#include "registry/database.h"

namespace com {
namespace {

// A class that cannot be found because the registry itself cannot be read
// is no unknown class: the caller's error says why (the file and SQLite's
// reason), with `code` when the registry is fine.
HRESULT ClassLookupFailure(HRESULT code, const std::string& what) noexcept {
  try {
    const std::string reason = registry::UnusableDatabaseReason();
    if (reason.empty()) return code;
    return ReportError(REGDB_E_READREGDB, CLSID_NULL, IID_NULL, what + " cannot be looked up: " + reason + ".");
  } catch (...) {
    return code;
  }
}

struct LoadedLibrary {
  void* handle = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
};

// Server libraries stay loaded until CoFreeUnusedLibraries finds them idle.
class LibraryCache {
 public:
  HRESULT Get(const std::string& path, DllGetClassObjectFn* fn) {
    std::lock_guard guard(mutex_);
    auto it = libraries_.find(path);
    if (it == libraries_.end()) {
      // The registration names the file: it must be a regular file.
      struct stat st {};
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return CO_E_DLLNOTFOUND;
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) return CO_E_DLLNOTFOUND;
      LoadedLibrary lib;
      lib.handle = handle;
      lib.getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
      lib.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
      if (!lib.getClassObject) {
        dlclose(handle);
        return CO_E_ERRORINDLL;
      }
      it = libraries_.emplace(path, lib).first;
    }
    *fn = it->second.getClassObject;
    return S_OK;
  }

  void FreeUnused() {
    std::lock_guard guard(mutex_);
    for (auto it = libraries_.begin(); it != libraries_.end();) {
      if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
        dlclose(it->second.handle);
        it = libraries_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  std::mutex mutex_;
  std::map<std::string, LoadedLibrary> libraries_;
};

LibraryCache& Libraries() {
  static LibraryCache* cache = new LibraryCache;  // never destroyed: servers may outlive static teardown
  return *cache;
}

}  // namespace
}  // namespace com

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*serverInfo*/, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (com::CurrentApartment().Kind() == com::ApartmentKind::None) return CO_E_NOTINITIALIZED;
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  const auto path = com::InprocServerPath(clsid);
  if (!path || path->empty()) return com::ClassLookupFailure(REGDB_E_CLASSNOTREG, "The class " + com::FormatGuid(clsid));
  DllGetClassObjectFn getClassObject = nullptr;
  RETURN_IF_FAILED(com::Libraries().Get(*path, &getClassObject));
  return getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CComPtr<IClassFactory> factory;
  RETURN_IF_FAILED(CoGetClassObject(clsid, context, nullptr, IClassFactory::iid, reinterpret_cast<void**>(&factory)));
  return factory->CreateInstance(outer, riid, object);
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  const std::string name = com::Utf16ToUtf8(progId);
  const auto found = com::ClsidOfProgId(name);
  if (!found) return com::ClassLookupFailure(CO_E_CLASSSTRING, "The class \"" + name + "\"");
  *clsid = *found;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  const std::string name = com::ProgIdOf(clsid);
  if (name.empty()) return REGDB_E_CLASSNOTREG;
  const std::u16string wide = com::Utf8ToUtf16(name);
  auto* text = static_cast<OLECHAR*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (!text) return E_OUTOFMEMORY;
  std::memcpy(text, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
  *progId = text;
  return S_OK;
}

void CoFreeUnusedLibraries() { com::Libraries().FreeUnused(); }
