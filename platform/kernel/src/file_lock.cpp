#include "kernel/file_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "kernel/user_folders.h"

namespace kernel {
namespace {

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

PrivateFolder ChooseRuntimeFolder(const char* xdgRuntimeDir, const ownership::StatePath& cacheHome) {
  ownership::StatePath place;
  if (xdgRuntimeDir && xdgRuntimeDir[0] == '/') {
    // The folder is made in XDG_RUNTIME_DIR, which need not be the user's
    // own (a shared sticky folder will do).
    place = {"XDG_RUNTIME_DIR", xdgRuntimeDir, "quendo", false, false};
  } else if (cacheHome.named.is_absolute()) {
    // Not the shared temporary folder: there another user could make the
    // folder first. The cache folder in the user's home is theirs alone.
    place = cacheHome;
    place.below /= "quendo-runtime";
  } else {
    return PrivateFolder::Without("no private runtime folder: neither XDG_RUNTIME_DIR nor a home folder is set");
  }
  // Every folder on the way is checked before any is made.
  if (const std::string fault = ownership::StatePathFault(place, true); !fault.empty()) {
    return PrivateFolder::Without("no private runtime folder: " + fault);
  }
  PrivateFolder opened = PrivateFolder::Open(place.path(), true);
  if (opened.usable()) return opened;
  // Without it no lock can be taken and every port reads as busy: say why.
  return PrivateFolder::Without("no private runtime folder: " + opened.why());
}

PrivateFolder RuntimeFolder() { return ChooseRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), CacheHome()); }

PrivateFolder LockFolder(const std::filesystem::path& given) {
  return given.empty() ? RuntimeFolder() : PrivateFolder::Open(given);
}

CrossProcessLock::CrossProcessLock(std::string name) : CrossProcessLock(std::move(name), RuntimeFolder()) {}

CrossProcessLock::CrossProcessLock(std::string name, PrivateFolder folder)
    : folder_(std::move(folder)), fileName_(SafeFileName(name)) {
  if (!folder_.usable()) unavailable_ = std::string(kNoLocks) + ": " + folder_.why();
}

CrossProcessLock::~CrossProcessLock() { Release(); }

bool CrossProcessLock::TryAcquire(std::chrono::milliseconds timeout) {
  if (fd_ >= 0) return true;
  heldElsewhere_ = false;
  if (!folder_.usable()) return false;
  std::string problem;
  const int fd = folder_.OpenFile(fileName_, 0, &problem);
  if (fd < 0) {
    unavailable_ = std::string(kNoLocks) + ": " + problem;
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
