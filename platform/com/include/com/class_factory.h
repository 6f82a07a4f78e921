// Class objects, the exports every in-process server offers, and activation
// of a class through its registration.
#pragma once

#include <span>
#include <string>

#include "com/com_ptr.h"

struct IClassFactory : IUnknown {
  static constexpr IID iid = com::Guid("00000001-0000-0000-C000-000000000046");
  using Base = IUnknown;

  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                    CLSCTX_REMOTE_SERVER;

// The four exports of a server library, looked up by these names.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// Activation: finds the class's library through HKLM\Software\Classes\CLSID
// {clsid}\InprocServer32, loads it once and asks its class object. Only
// in-process servers exist here; aggregation is not offered.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
// ProgID -> CLSID through <ProgID>\CLSID, following <ProgID>\CurVer.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// CLSID -> ProgID (CLSID\{clsid}\ProgID); the text comes from CoTaskMemAlloc.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// Unloads the libraries whose DllCanUnloadNow says S_OK.
void CoFreeUnusedLibraries();

namespace com {

// One creatable class of a server library.
struct ClassEntry {
  CLSID clsid;
  const char* progId;                    // "Quendo.VyxSystem.1"
  const char* versionIndependentProgId;  // "Quendo.VyxSystem"
  const char* description;               // "VyxSystem Class"
  const char* threadingModel;            // "Apartment", "Free", "Both"
  // Builds a new object and answers riid on it.
  HRESULT (*create)(REFIID riid, void** object);
};

// The module-wide lock count that DllCanUnloadNow reads. Each server library
// has its own: objects and class objects hold it while they live.
class ModuleLock {
 public:
  void Lock() { count_.fetch_add(1); }
  void Unlock() { count_.fetch_sub(1); }
  bool Unlocked() const { return count_.load() == 0; }

 private:
  std::atomic<long> count_{0};
};

// Bodies of the four exports, for a server that describes its classes in a
// table. The server's own exports are one line each.
HRESULT GetClassObject(std::span<const ClassEntry> classes, ModuleLock& lock, REFCLSID clsid, REFIID riid,
                       void** object);
HRESULT CanUnloadNow(const ModuleLock& lock);
// Writes the class keys; the module path is that of the library holding
// `addressInModule`.
HRESULT RegisterClasses(std::span<const ClassEntry> classes, const void* addressInModule);
HRESULT UnregisterClasses(std::span<const ClassEntry> classes);

// The path of the shared object or program that holds an address.
std::string ModulePathOf(const void* addressInModule);

// ProgID of a registered class, "" when it has none: error objects name it as
// their source.
std::string ProgIdOf(const CLSID& clsid);

}  // namespace com
