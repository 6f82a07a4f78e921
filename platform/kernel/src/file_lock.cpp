#include "kernel/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kernel/user_folders.h"

namespace kernel {
namespace {

// A folder we made or own, not a link, open to nobody else.
bool IsSafeFolder(const std::filesystem::path& folder) {
  struct stat status {};
  if (lstat(folder.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == getuid() && (status.st_mode & 0077) == 0;
}

bool MakeFolder(const std::filesystem::path& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsSafeFolder(folder);
}

std::string SafeFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
    out += keep ? c : '_';
  }
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  return out + ".lock";
}

}  // namespace

RuntimeFolderChoice ChooseRuntimeFolder(const char* xdgRuntimeDir, const std::filesystem::path& cacheHome) {
  std::filesystem::path folder;
  if (xdgRuntimeDir && xdgRuntimeDir[0] == '/') {
    folder = std::filesystem::path(xdgRuntimeDir) / "quendo";
  } else if (cacheHome.is_absolute()) {
    // Not the shared temporary folder: there another user could make the
    // folder first. The cache folder in the user's home is theirs alone.
    std::error_code ignored;
    std::filesystem::create_directories(cacheHome, ignored);
    struct stat status {};
    if (lstat(cacheHome.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == getuid() &&
        (status.st_mode & 0022) == 0) {
      folder = cacheHome / "quendo-runtime";
    } else {
      return {{},
              "no private runtime folder: XDG_RUNTIME_DIR is not set and the cache folder " + cacheHome.string() +
                  " is not this user's own (or others may write to it)"};
    }
  } else {
    return {{}, "no private runtime folder: neither XDG_RUNTIME_DIR nor a home folder is set"};
  }
  if (MakeFolder(folder)) return {folder, {}};
  // Without it no lock can be taken and every port reads as busy: say why.
  return {{}, "no private runtime folder: " + folder.string() +
                  " is not a private folder of this user (mode 0700, not a link)"};
}

std::filesystem::path RuntimeFolderFrom(const char* xdgRuntimeDir, const std::filesystem::path& cacheHome) {
  RuntimeFolderChoice choice = ChooseRuntimeFolder(xdgRuntimeDir, cacheHome);
  if (choice.folder.empty()) std::fprintf(stderr, "quendo: %s; %s\n", choice.why.c_str(), kNoLocks);
  return std::move(choice.folder);
}

std::filesystem::path RuntimeFolder() { return RuntimeFolderFrom(std::getenv("XDG_RUNTIME_DIR"), CacheHome()); }

CrossProcessLock::CrossProcessLock(std::string name, std::filesystem::path folder) {
  if (folder.empty()) {
    RuntimeFolderChoice choice = ChooseRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), CacheHome());
    folder = std::move(choice.folder);
    if (folder.empty()) {
      unavailable_ = std::string(kNoLocks) + ": " + choice.why;
      std::fprintf(stderr, "quendo: %s; %s\n", choice.why.c_str(), kNoLocks);
    }
  }
  if (!folder.empty()) path_ = folder / SafeFileName(name);
}

CrossProcessLock::~CrossProcessLock() { Release(); }

bool CrossProcessLock::TryAcquire(std::chrono::milliseconds timeout) {
  if (fd_ >= 0) return true;
  heldElsewhere_ = false;
  if (path_.empty()) return false;
  const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    unavailable_ = std::string(kNoLocks) + ": the lock file " + path_.string() + " cannot be opened: " +
                   std::strerror(errno);
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    unavailable_ = std::string(kNoLocks) + ": the lock file " + path_.string() + " is not a regular file";
    close(fd);
    return false;
  }
  // flock has no timed wait: try, then back off up to 10 ms between tries.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      heldElsewhere_ = true;
      break;
    }
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(pause, deadline - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
  close(fd);
  return false;
}

void CrossProcessLock::Release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace kernel
