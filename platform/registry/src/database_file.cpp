#include "database_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ownership/state_path.h"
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

ownership::StatePath DefaultDatabasePlace() {
  if (const char* path = std::getenv("VORQ_REGISTRY"); path && *path) {
    // A file named outright: the file is the user's own, the folders it
    // lies in need only be safe.
    const std::filesystem::path file(path);
    return {"VORQ_REGISTRY", file.parent_path(), file.filename(), true, false};
  }
  const std::filesystem::path below = std::filesystem::path("quendo") / "registry.db";
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
    return {"XDG_DATA_HOME", data, below, true};
  }
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return {"HOME", home, std::filesystem::path(".local") / "share" / below, true};
}

std::string DefaultDatabasePath() { return DefaultDatabasePlace().path().string(); }

namespace detail {

std::string PrepareDatabaseFile(const std::string& path) {
  if (path.empty()) return "no home folder to keep it in";
  ownership::StatePath place = DefaultDatabasePlace();
  if (place.path() != path) {
    const std::filesystem::path file(path);
    place = {"the program", file.parent_path(), file.filename(), true, false};
  }
  // The whole way is checked before a folder is made: a registry in a
  // folder another user owns or may write in could be that user's.
  if (std::string fault = ownership::StatePathFault(place, true); !fault.empty()) return fault;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    // Exactly 0600 whatever the umask; SQLite gives its -wal and -shm files
    // the same mode.
    const bool ok = fchmod(fd, 0600) == 0;
    close(fd);
    return ok ? std::string() : path + " cannot be made private";
  }
  if (errno != EEXIST) return path + " cannot be made: " + std::strerror(errno);
  // O_NONBLOCK so that a FIFO planted at the path cannot hang the open.
  fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return path + " cannot be opened: " + std::strerror(errno);
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool own = regular && info.st_uid == geteuid();
  close(fd);
  if (!regular) return path + " is not a regular file";
  return own ? std::string() : path + " is not this user's own (it belongs to user " + std::to_string(info.st_uid) + ")";
}

}  // namespace detail
}  // namespace registry
