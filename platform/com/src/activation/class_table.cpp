// The generic class object and the export bodies of table-driven servers.
#include <dlfcn.h>

#include "com/class_factory.h"

namespace com {
namespace {

class ClassFactory final : public Object<IClassFactory> {
 public:
  ClassFactory(const ClassEntry& entry, ModuleLock& lock) : entry_(entry), lock_(lock) { lock_.Lock(); }
  ~ClassFactory() override { lock_.Unlock(); }

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return entry_.create(riid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) {
      lock_.Lock();
    } else {
      lock_.Unlock();
    }
    return S_OK;
  }

 private:
  const ClassEntry& entry_;
  ModuleLock& lock_;
};

}  // namespace

HRESULT GetClassObject(std::span<const ClassEntry> classes, ModuleLock& lock, REFCLSID clsid, REFIID riid,
                       void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const ClassEntry& entry : classes) {
    if (entry.clsid == clsid) {
      auto factory = Make<ClassFactory>(entry, lock);
      return factory->QueryInterface(riid, object);
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow(const ModuleLock& lock) { return lock.Unlocked() ? S_OK : S_FALSE; }

std::string ModulePathOf(const void* addressInModule) {
  Dl_info info{};
  if (dladdr(addressInModule, &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace com
