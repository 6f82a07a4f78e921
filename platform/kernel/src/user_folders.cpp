#include "kernel/user_folders.h"

#include <cstdlib>

namespace kernel {

ownership::StatePath XdgBaseFolder(const char* variable, const std::filesystem::path& underHome) {
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') return {variable, xdg, {}};
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return {"HOME", home, underHome};
  return {};
}

ownership::StatePath CacheHome() { return XdgBaseFolder("XDG_CACHE_HOME", ".cache"); }

ownership::StatePath ConfigHome() {
  ownership::StatePath folder = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (folder.named.empty()) folder = {"XDG_CONFIG_HOME", ".config", {}};
  return folder;
}

}  // namespace kernel
