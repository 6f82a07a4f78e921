#include "ui/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace ui {
namespace {

FileException Failure(int error, const std::filesystem::path& path, const char* action) {
  using Cause = FileException::Cause;
  Cause cause = Cause::Generic;
  switch (error) {
    case ENOENT:
      cause = Cause::FileNotFound;
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
      cause = Cause::BadPath;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      cause = Cause::AccessDenied;
      break;
    default:
      break;
  }
  return FileException(cause, std::string("cannot ") + action + " " + path.string() + ": " + std::strerror(error));
}

// The parent folder is missing: a bad path rather than a missing file.
FileException OpenFailure(const std::filesystem::path& path, const char* action) {
  const int error = errno;
  std::error_code ignored;
  const std::filesystem::path parent = path.parent_path();
  if (error == ENOENT && !parent.empty() && !std::filesystem::is_directory(parent, ignored)) {
    return FileException(FileException::Cause::BadPath, std::string("cannot ") + action + " " + path.string() +
                                                             ": its folder does not exist");
  }
  return Failure(error, path, action);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The temporary file of a write in progress, removed unless it became the target.
class PendingFile {
 public:
  explicit PendingFile(std::string path) : path_(std::move(path)) {}
  ~PendingFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  void Keep() const { kept_ = true; }

 private:
  std::string path_;
  mutable bool kept_ = false;
};

// A new file beside `path` that no one else has: created exclusively, with
// the process's usual permissions for new files.
int CreateBeside(const std::filesystem::path& path, std::string& created) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    created = path.string() + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".tmp";
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void RequireRegular(int fd, const std::filesystem::path& path, struct stat& status) {
  if (::fstat(fd, &status) != 0) throw Failure(errno, path, "examine");
  if (!S_ISREG(status.st_mode)) {
    throw FileException(FileException::Cause::InvalidFile, path.string() + " is not a regular file");
  }
}

}  // namespace

std::vector<BYTE> ReadArchiveFile(const std::filesystem::path& path) {
  // Non-blocking, so that opening a pipe by mistake cannot hang before it is refused.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) throw OpenFailure(path, "open");
  struct stat status {};
  RequireRegular(file.get(), path, status);
  if (static_cast<std::uintmax_t>(status.st_size) > kLargestArchiveFile) {
    throw FileException(FileException::Cause::InvalidFile, path.string() + " is too large for an archive");
  }
  std::vector<BYTE> bytes;
  BYTE buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Failure(errno, path, "read");
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > kLargestArchiveFile) {
      throw FileException(FileException::Cause::InvalidFile, path.string() + " is too large for an archive");
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

void WriteArchiveFile(const std::filesystem::path& path, std::span<const BYTE> bytes) {
  // Only a regular file (or none) is replaced: a pipe or device by that name is refused untouched.
  std::error_code unknown;
  const std::filesystem::file_status existing = std::filesystem::status(path, unknown);
  const bool replacing = !unknown && std::filesystem::exists(existing);
  if (replacing && !std::filesystem::is_regular_file(existing)) {
    throw FileException(FileException::Cause::InvalidFile, path.string() + " is not a regular file");
  }
  // The bytes go to a fresh file beside the target, which then takes the
  // target's name in one step: a failure at any point leaves the previous
  // file whole.
  std::string pending;
  Descriptor file(CreateBeside(path, pending));
  if (file.get() < 0) throw OpenFailure(path, "create");
  const PendingFile cleanup(pending);
  if (replacing && ::fchmod(file.get(), static_cast<mode_t>(existing.permissions() & std::filesystem::perms::all)) != 0) {
    throw Failure(errno, path, "create");
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw Failure(errno, path, "write");
    written += static_cast<std::size_t>(put);
  }
  if (::fsync(file.get()) != 0) throw Failure(errno, path, "write");
  if (::close(file.release()) != 0) throw Failure(errno, path, "close");
  if (::rename(pending.c_str(), path.c_str()) != 0) throw Failure(errno, path, "replace");
  cleanup.Keep();
}

}  // namespace ui
