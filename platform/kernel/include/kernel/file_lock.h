// Resources exclusive across processes (a device's lock, a parallel port, a
// named mutex): a lock file in the user's runtime folder, held by an open
// file description, so it is released when the holder releases it, closes
// it, or ends. Two holders in one process exclude each other too.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "kernel/private_folder.h"
#include "ownership/state_path.h"

namespace kernel {

// $XDG_RUNTIME_DIR/quendo when XDG_RUNTIME_DIR is an absolute path, else
// quendo-runtime in the user's cache folder (CacheHome()), never in the
// shared temporary folder, where another user could make it first; created
// (0700) on first use and held open (PrivateFolder). None, with the reason
// ("no private runtime folder: ..."), when it cannot be had safely (a link,
// not a folder of ours, open to others, or any folder on the way one that
// another user owns or may write in, as ownership/state_path.h rules; or no
// home at all): whatever needs it is then unavailable. Nothing is made
// before the whole way is checked. Says nothing on standard error: the
// reason travels with what could not be had.
PrivateFolder RuntimeFolder();
// The same choice from a given XDG_RUNTIME_DIR value (null: unset) and
// cache folder (an empty path: none).
PrivateFolder ChooseRuntimeFolder(const char* xdgRuntimeDir, const ownership::StatePath& cacheHome);
// The folder of locks a component was given (opened, not made), or the
// runtime folder when it was given none (empty).
PrivateFolder LockFolder(const std::filesystem::path& given);

// What a lock that cannot be had for want of its folder or file answers.
inline constexpr const char* kNoLocks = "cross-process locks are unavailable";

class CrossProcessLock {
 public:
  // The name chooses the lock file; characters other than letters, digits,
  // '.', '-' and '_' become '_'. The file lies in the runtime folder, or in
  // the folder given.
  explicit CrossProcessLock(std::string name);
  CrossProcessLock(std::string name, PrivateFolder folder);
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
  // no private runtime folder: ...", or the lock file's fault); empty while
  // nothing says so.
  const std::string& unavailable() const { return unavailable_; }
  // The lock file's path, for messages.
  std::filesystem::path path() const { return folder_.path() / fileName_; }

 private:
  PrivateFolder folder_;
  std::string fileName_;
  int fd_ = -1;
  bool heldElsewhere_ = false;
  std::string unavailable_;
};

}  // namespace kernel
