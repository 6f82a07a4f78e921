#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace xml::detail {
namespace {

// Far above any saved acquisition; keeps a wrong file from filling memory.
constexpr off_t kMaxFileSize = off_t{256} * 1024 * 1024;
constexpr int kTempNameAttempts = 100;

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string systemError(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + quoted(path) + ": " + std::generic_category().message(error);
}

// Why a file of this type cannot be loaded or replaced; empty for a regular file.
std::string refusedType(const std::string& what, const std::filesystem::path& path, mode_t mode) {
  if (S_ISREG(mode)) return {};
  return what + " " + quoted(path) + (S_ISDIR(mode) ? ": a folder, not a file" : ": not a regular file");
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now so the caller sees the error a late write-back may report.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::filesystem::path tempNameBeside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  const std::string name = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1));
  return path.parent_path() / name;
}

// Makes the rename itself durable; a folder that cannot be opened is no error.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string readRegularFile(const std::filesystem::path& path, std::string& contents) {
  contents.clear();
  struct stat info {};
  // Look before opening: opening a device or a FIFO can already have effects.
  if (::stat(path.c_str(), &info) != 0) return systemError("cannot open", path, errno);
  if (std::string refused = refusedType("cannot open", path, info.st_mode); !refused.empty()) return refused;

  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return systemError("cannot open", path, errno);
  // The path may have been replaced between the two looks.
  if (::fstat(file.get(), &info) != 0) return systemError("cannot read", path, errno);
  if (std::string refused = refusedType("cannot open", path, info.st_mode); !refused.empty()) return refused;

  // Read into place at once: a string grown as it is read would hold up to
  // twice the file while growing.
  if (info.st_size > 0 && info.st_size <= kMaxFileSize) contents.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return systemError("cannot read", path, errno);
    }
    if (got == 0) break;
    if (static_cast<off_t>(contents.size()) + got > kMaxFileSize) {
      contents.clear();
      return "cannot load " + quoted(path) + ": larger than 256 MiB";
    }
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return {};
}

std::string replaceFile(const std::filesystem::path& path, std::string_view contents) {
  if (path.empty() || !path.has_filename()) return "cannot save to " + quoted(path) + ": no file name";

  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return systemError("cannot save to", path, errno);
  if (exists) {
    if (std::string refused = refusedType("cannot save to", path, existing.st_mode); !refused.empty())
      return refused;
  }

  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    temp = tempNameBeside(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    return "cannot save to " + quoted(path) + ": cannot create a file in " + quoted(folder) + ": " +
           std::generic_category().message(errno);
  }

  FileDescriptor file(fd);
  auto fail = [&](const char* what) {
    const int error = errno;
    if (file.get() >= 0) file.close();
    ::unlink(temp.c_str());
    return systemError(what, path, error);
  };
  // A replaced file keeps its permissions.
  if (exists) ::fchmod(file.get(), existing.st_mode & 07777);
  if (!writeAll(file.get(), contents)) return fail("cannot write");
  if (::fsync(file.get()) != 0) return fail("cannot flush");
  if (file.close() != 0) return fail("cannot write");
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace");
  syncFolder(path.parent_path());
  return {};
}

}  // namespace xml::detail
