#include "data/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quendo {

RegularFile::RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

RegularFile::~RegularFile() { Close(); }

bool RegularFile::Open(const std::string& path, Mode mode) noexcept {
  Close();
  constexpr const char* kNotRegular = "not a regular file";
  failure_ = kNotRegular;
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // Something that is there and is not a regular file is never opened (a
  // device could act on the open itself), and a symbolic link is never
  // followed: the name is the client's (or a loaded file's), and a link would
  // have the run empty whatever file it points to. The open is non-blocking,
  // follows no link and takes no terminal, so that what appears between the
  // check and the open cannot hold it or lead elsewhere either; the file is
  // emptied only once it is known to be regular.
  if (struct stat before {}; ::lstat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode)) return false;
  const int access = mode == Mode::Replace ? O_WRONLY : O_RDONLY;
  const int fd = ::open(path.c_str(), access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure_ = errno == ELOOP ? kNotRegular : std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (mode == Mode::Replace && ::ftruncate(fd, 0) != 0)) {
    failure_ = S_ISREG(info.st_mode) ? std::strerror(errno) : kNotRegular;
    ::close(fd);
    return false;
  }
  failure_ = "";
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

bool RegularFile::Append(std::span<const std::byte> bytes) noexcept {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(done));
  }
  return true;
}

bool RegularFile::Close() noexcept {
  if (fd_ < 0) return true;
  return ::close(std::exchange(fd_, -1)) == 0;
}

std::string DescriptorPath(std::string_view dataFile) {
  const std::size_t slash = dataFile.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = dataFile.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart) return std::string(dataFile) + ".dsc";
  return std::string(dataFile.substr(0, dot + 1)) + "dsc";
}

std::string DefaultDataFilePath() {
  constexpr std::string_view kName = "QuendoData.bin";
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/" + std::string(kName);
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/" + std::string(kName);
  return std::string(kName);
}

void MakeDefaultDataFolder(const std::string& path) {
  const std::string defaultPath = DefaultDataFilePath();
  if (path != defaultPath) return;
  const std::size_t slash = defaultPath.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  const std::string folder = defaultPath.substr(0, slash);
  // Each missing folder from the top down; one that is there already is fine,
  // and a failure shows when the file itself cannot be opened.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    ::mkdir(folder.substr(0, end).c_str(), 0700);
    if (end == std::string::npos) break;
  }
}

std::string FileFailureText(std::string_view codeText, const std::string& path, const RegularFile& file) {
  return std::string(codeText) + " " + path + ": " + file.Failure();
}

}  // namespace quendo
