#include "database_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "registry/database.h"

namespace registry {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::string DefaultDatabasePath() {
  if (const char* path = std::getenv("VORQ_REGISTRY"); path && *path) return path;
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    return std::string(data) + "/quendo/registry.db";
  }
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share/quendo/registry.db";
}

namespace detail {
namespace {

bool MakeParentFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool PrepareDatabaseFile(const std::string& path) {
  if (path.empty() || !MakeParentFolders(path)) return false;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    // Exactly 0600 whatever the umask; SQLite gives its -wal and -shm files
    // the same mode.
    const bool ok = fchmod(fd, 0600) == 0;
    close(fd);
    return ok;
  }
  if (errno != EEXIST) return false;
  // O_NONBLOCK so that a FIFO planted at the path cannot hang the open.
  fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  close(fd);
  return regular;
}

}  // namespace detail
}  // namespace registry
