/*
 * Picks the base folder for a user's data: an absolute XDG_DATA_HOME as it stands, else
 * .local/share below the home folder.
 */
#include "ownership/data_home.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ownership {

namespace {

std::string HomeFolder() {
  // A relative or empty HOME counts as unset, and the password entry decides.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    // Copied into the result before `buffer`, which holds its characters, goes.
    return found->pw_dir;
  }
  return {};
}

}  // namespace

StatePath DataHome() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return {"XDG_DATA_HOME", data, {}};
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return {"HOME", home, std::filesystem::path(".local") / "share"};
}

}  // namespace ownership
