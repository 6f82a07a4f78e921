#include "kernel/user_folders.h"

#include <cstdlib>

namespace kernel {

std::filesystem::path XdgBaseFolder(const char* variable, const std::filesystem::path& underHome) {
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / underHome;
  return {};
}

std::filesystem::path CacheHome() { return XdgBaseFolder("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path ConfigHome() {
  std::filesystem::path folder = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  return folder.empty() ? ".config" : folder;
}

}  // namespace kernel
