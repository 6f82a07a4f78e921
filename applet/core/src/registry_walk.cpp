/*
 * Wraps key opening, sub-key enumeration and value reading so that callers get plain containers
 * and never hold a registry handle. Each reader opens its key, works and closes it again before
 * returning; failures come back as an empty list or nullopt.
 */
#include "registry_walk.h"

#include <strings.h>

#include "registry/win32_registry.h"

namespace applet::detail {
namespace {

// Owns the handle for one scope; copying is barred because two owners would close it twice.
struct OpenKey {
  HKEY key = nullptr;
  OpenKey(HKEY root, const std::string& path) {
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) key = nullptr;
  }
  ~OpenKey() {
    if (key) RegCloseKey(key);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
};

}  // namespace

std::vector<std::string> subKeyNames(const std::string& path, HKEY root) {
  std::vector<std::string> names;
  OpenKey key(root, path);
  if (!key.key) return names;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key.key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

std::optional<std::vector<std::uint8_t>> readBytes(const std::string& path, const std::string& name, HKEY root) {
  OpenKey key(root, path);
  if (!key.key) return std::nullopt;
  DWORD size = 0;
  // The first query asks only for the size, the second fetches the data. A value that grew in
  // between makes the second fail and reads as absent; one that shrank is trimmed below. A present
  // value of no bytes gives an empty vector, not nullopt.
  if (RegQueryValueExA(key.key, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::vector<std::uint8_t> data(size);
  if (RegQueryValueExA(key.key, name.c_str(), nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  data.resize(size);
  return data;
}

bool hasValue(const std::string& path, const std::string& name) { return readBytes(path, name).has_value(); }

bool equalsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool containsText(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace applet::detail
