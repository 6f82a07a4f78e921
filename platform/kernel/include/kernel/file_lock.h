// Resources exclusive across processes (a device's lock, a parallel port, a
// named mutex): a lock file in the user's runtime folder, held by an open
// file description, so it is released when the holder releases it, closes
// it, or ends. Two holders in one process exclude each other too.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace kernel {

// $XDG_RUNTIME_DIR/quendo when XDG_RUNTIME_DIR is an absolute path, else
// quendo-runtime in the user's cache folder (CacheHome()), never in the
// shared temporary folder, where another user could make it first; created
// (0700) on first use. Empty, with the reason on standard error, when it
// cannot be made safely (a link, not a directory of ours, open to others,
// or no home at all): whatever needs it is then unavailable.
std::filesystem::path RuntimeFolder();
// The same choice from a given XDG_RUNTIME_DIR value (null: unset) and
// cache folder (empty: none).
std::filesystem::path RuntimeFolderFrom(const char* xdgRuntimeDir, const std::filesystem::path& cacheHome);

// The same choice without a word on standard error: the folder, or none and
// why not.
struct RuntimeFolderChoice {
  std::filesystem::path folder;
  std::string why;
};
RuntimeFolderChoice ChooseRuntimeFolder(const char* xdgRuntimeDir, const std::filesystem::path& cacheHome);

// What a lock that cannot be had for want of its folder or file answers.
inline constexpr const char* kNoLocks = "cross-process locks are unavailable";

class CrossProcessLock {
 public:
  // The name chooses the lock file; characters other than letters, digits,
  // '.', '-' and '_' become '_'. folder empty: RuntimeFolder().
  explicit CrossProcessLock(std::string name, std::filesystem::path folder = {});
  ~CrossProcessLock();
  CrossProcessLock(const CrossProcessLock&) = delete;
  CrossProcessLock& operator=(const CrossProcessLock&) = delete;

  // Takes the lock, waiting up to the time-out (real time) while another
  // holder has it. False on time-out or when the lock file cannot be opened.
  bool TryAcquire(std::chrono::milliseconds timeout);
  // Gives the lock back; nothing when not held.
  void Release();
  bool held() const { return fd_ >= 0; }
  // After a failed TryAcquire: true when another holder had the lock, false
  // when the lock file could not be used at all.
  bool heldElsewhere() const { return heldElsewhere_; }
  // Why no lock can be had at all ("cross-process locks are unavailable:
  // no private runtime folder: ..."); empty while nothing says so.
  const std::string& unavailable() const { return unavailable_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  bool heldElsewhere_ = false;
  std::string unavailable_;
};

}  // namespace kernel
