// Class registrations under HKLM\Software\Classes: written by servers,
// read by activation.
#include <climits>
#include <cstdlib>
#include <optional>

#include "class_registry.h"
#include "com/class_factory.h"
#include "com/report_error.h"
#include "registry/win32_registry.h"

namespace com {
namespace {

constexpr const char* kClassesRoot = "Software\\Classes";

std::string ClsidKey(const CLSID& clsid) { return std::string(kClassesRoot) + "\\CLSID\\" + FormatGuid(clsid); }

LONG WriteDefault(const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                            nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc;
}

// Error objects name a registered class by its ProgID.
[[maybe_unused]] const bool kProgIdLookupInstalled = (SetProgIdLookup(&ProgIdOf), true);

}  // namespace

std::optional<std::string> ReadClassesValue(const std::string& subPath, const char* name) {
  const std::string path = std::string(kClassesRoot) + "\\" + subPath;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::string> result;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::string text(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS) {
      text.resize(size);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      result = std::move(text);
    }
  }
  RegCloseKey(key);
  return result;
}

std::optional<std::string> InprocServerPath(const CLSID& clsid) {
  return ReadClassesValue("CLSID\\" + FormatGuid(clsid) + "\\InprocServer32", nullptr);
}

std::optional<CLSID> ClsidOfProgId(const std::string& progId) {
  if (progId.empty()) return std::nullopt;
  if (auto text = ReadClassesValue(progId + "\\CLSID", nullptr)) return ParseGuid(*text);
  // A version-independent ProgID may name its current version only.
  if (auto current = ReadClassesValue(progId + "\\CurVer", nullptr)) {
    if (*current != progId) {
      if (auto text = ReadClassesValue(*current + "\\CLSID", nullptr)) return ParseGuid(*text);
    }
  }
  return std::nullopt;
}

std::string ProgIdOf(const CLSID& clsid) {
  return ReadClassesValue("CLSID\\" + FormatGuid(clsid) + "\\ProgID", nullptr).value_or("");
}

HRESULT RegisterClasses(std::span<const ClassEntry> classes, const void* addressInModule) {
  std::string module = ModulePathOf(addressInModule);
  if (module.empty()) return SELFREG_E_CLASS;
  char resolved[PATH_MAX];
  if (realpath(module.c_str(), resolved)) module = resolved;

  for (const ClassEntry& c : classes) {
    const std::string clsid = FormatGuid(c.clsid);
    const std::string key = ClsidKey(c.clsid);
    const std::string progRoot = std::string(kClassesRoot) + "\\";
    LONG rc = WriteDefault(key, nullptr, c.description);
    if (rc == ERROR_SUCCESS && c.progId) rc = WriteDefault(key + "\\ProgID", nullptr, c.progId);
    if (rc == ERROR_SUCCESS && c.versionIndependentProgId)
      rc = WriteDefault(key + "\\VersionIndependentProgID", nullptr, c.versionIndependentProgId);
    if (rc == ERROR_SUCCESS) rc = WriteDefault(key + "\\InprocServer32", nullptr, module);
    if (rc == ERROR_SUCCESS) rc = WriteDefault(key + "\\InprocServer32", "ThreadingModel", c.threadingModel);
    if (rc == ERROR_SUCCESS && c.progId) {
      rc = WriteDefault(progRoot + c.progId, nullptr, c.description);
      if (rc == ERROR_SUCCESS) rc = WriteDefault(progRoot + c.progId + "\\CLSID", nullptr, clsid);
    }
    if (rc == ERROR_SUCCESS && c.versionIndependentProgId) {
      const std::string vip = progRoot + c.versionIndependentProgId;
      rc = WriteDefault(vip, nullptr, c.description);
      if (rc == ERROR_SUCCESS) rc = WriteDefault(vip + "\\CLSID", nullptr, clsid);
      if (rc == ERROR_SUCCESS && c.progId) rc = WriteDefault(vip + "\\CurVer", nullptr, c.progId);
    }
    if (rc != ERROR_SUCCESS) return SELFREG_E_CLASS;
  }
  return S_OK;
}

HRESULT UnregisterClasses(std::span<const ClassEntry> classes) {
  const std::string progRoot = std::string(kClassesRoot) + "\\";
  for (const ClassEntry& c : classes) {
    // Keys that are already gone are not an error: unregistering twice is fine.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, ClsidKey(c.clsid).c_str());
    if (c.progId) RegDeleteTreeA(HKEY_LOCAL_MACHINE, (progRoot + c.progId).c_str());
    if (c.versionIndependentProgId) RegDeleteTreeA(HKEY_LOCAL_MACHINE, (progRoot + c.versionIndependentProgId).c_str());
  }
  return S_OK;
}

}  // namespace com
