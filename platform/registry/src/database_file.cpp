#include "database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ownership/data_home.h"
#include "ownership/shown_value.h"
#include "ownership/state_path.h"
#include "registry/database.h"

namespace registry {

ownership::StatePath DefaultDatabasePlace() {
  if (const char* path = std::getenv("VORQ_REGISTRY"); path && *path) {
    // A file named outright (a refusal shows the value as it is set): the
    // file is the user's own, the folders it lies in need only be safe.
    return {"VORQ_REGISTRY", path, {}, true, false};
  }
  ownership::StatePath place = ownership::DataHome();
  if (place.named.empty()) return {};
  place.below /= std::filesystem::path("quendo") / "registry.db";
  place.file = true;
  return place;
}

std::string DefaultDatabasePath() { return DefaultDatabasePlace().path().string(); }

namespace detail {

namespace {

constexpr char kNoHome[] = "no home folder to keep it in";

// The file's place, named by what set it.
ownership::StatePath PlaceOf(const std::string& path) {
  ownership::StatePath place = DefaultDatabasePlace();
  if (place.path() != path) {
    place = {"the program", path, {}, true, false};
  }
  return place;
}

}  // namespace

std::string DatabaseFileFault(const std::string& path, bool* exists) {
  *exists = false;
  if (path.empty()) return kNoHome;
  if (std::string fault = ownership::StatePathFault(PlaceOf(path), false); !fault.empty()) return fault;
  struct stat info {};
  *exists = lstat(path.c_str(), &info) == 0;
  return {};
}

std::string PrepareDatabaseFile(const std::string& path) {
  if (path.empty()) return kNoHome;
  // The whole way is checked before a folder is made: a registry in a
  // folder another user owns or may write in could be that user's.
  if (std::string fault = ownership::StatePathFault(PlaceOf(path), true); !fault.empty()) return fault;
  const std::string shown = ownership::ShownValue(path);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    // Exactly 0600 whatever the umask; SQLite gives its -wal and -shm files
    // the same mode.
    const bool ok = fchmod(fd, 0600) == 0;
    close(fd);
    return ok ? std::string() : shown + " cannot be made private";
  }
  if (errno != EEXIST) return shown + " cannot be made: " + std::strerror(errno);
  // O_NONBLOCK so that a FIFO planted at the path cannot hang the open.
  fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return shown + " cannot be opened: " + std::strerror(errno);
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool own = regular && info.st_uid == geteuid();
  close(fd);
  if (!regular) return shown + " is not a regular file";
  return own ? std::string() : shown + " is not this user's own (it belongs to user " + std::to_string(info.st_uid) + ")";
}

}  // namespace detail
}  // namespace registry
