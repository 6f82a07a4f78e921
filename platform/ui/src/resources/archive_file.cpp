#include "ui/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
  // Refused before opening: opening a pipe for writing would wait for a reader or fail obscurely.
  std::error_code unknown;
  const std::filesystem::file_status existing = std::filesystem::status(path, unknown);
  if (!unknown && std::filesystem::exists(existing) && !std::filesystem::is_regular_file(existing)) {
    throw FileException(FileException::Cause::InvalidFile, path.string() + " is not a regular file");
  }
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
  if (file.get() < 0) throw OpenFailure(path, "create");
  struct stat status {};
  RequireRegular(file.get(), path, status);
  if (::ftruncate(file.get(), 0) != 0) throw Failure(errno, path, "truncate");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw Failure(errno, path, "write");
    written += static_cast<std::size_t>(put);
  }
  if (::close(file.release()) != 0) throw Failure(errno, path, "close");
}

}  // namespace ui
