#include "data/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "ownership/data_home.h"
#include "ownership/shown_value.h"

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

namespace {

constexpr std::string_view kDataFileName = "QuendoData.bin";
constexpr const char* kNotRegular = "not a regular file";

// The place of the default data file, or of its descriptor, when `path` is
// one of them; nullopt for any other name.
std::optional<ownership::StatePath> DefaultPlaceOf(const std::string& path) {
  ownership::StatePath place = DefaultDataFilePlace();
  if (place.path() == path) return place;
  if (DescriptorPath(place.path().string()) != path) return std::nullopt;
  place.below.replace_filename(DescriptorPath(kDataFileName));
  return place;
}

}  // namespace

bool RegularFile::Open(const std::string& path, Mode mode) {
  Close();
  failure_ = kNotRegular;
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // The default file only through the user's data folder as walked and
  // opened: nothing another user planted on its way, or in it, is taken.
  int folder = AT_FDCWD;
  std::string name = path;
  if (const std::optional<ownership::StatePath> place = DefaultPlaceOf(path)) {
    if (place->named.empty()) {
      failure_ = "there is no data folder for it (neither XDG_DATA_HOME nor HOME names an absolute path)";
      return false;
    }
    folder = ownership::OpenStateFolder(*place, true, &failure_);
    if (folder < 0) return false;
    name = place->path().filename();
  }
  const int fd = OpenIn(folder, name, mode);
  if (folder != AT_FDCWD) ::close(folder);
  if (fd < 0) return false;
  failure_.clear();
  fd_ = fd;
  return true;
}

int RegularFile::OpenIn(int folder, const std::string& name, Mode mode) {
  // Something that is there and is not a regular file is never opened (a
  // device could act on the open itself), and a symbolic link is never
  // followed: the name is the client's (or a loaded file's), and a link would
  // have the run empty whatever file it points to. The open is non-blocking,
  // follows no link and takes no terminal, so that what appears between the
  // check and the open cannot hold it or lead elsewhere either; the file is
  // emptied only once it is known to be regular.
  struct stat before {};
  if (::fstatat(folder, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(before.st_mode)) return -1;
  const int access = mode == Mode::Replace ? O_WRONLY : O_RDONLY;
  const int fd = ::openat(folder, name.c_str(), access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure_ = errno == ELOOP ? kNotRegular : std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (mode == Mode::Replace && ::ftruncate(fd, 0) != 0)) {
    failure_ = S_ISREG(info.st_mode) ? std::strerror(errno) : kNotRegular;
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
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

ownership::StatePath DefaultDataFilePlace() {
  ownership::StatePath place = ownership::DataHome();
  place.below /= kDataFileName;
  place.file = true;
  return place;
}

std::string DefaultDataFilePath() { return DefaultDataFilePlace().path().string(); }

std::string FileFailureText(std::string_view codeText, const std::string& path, const RegularFile& file) {
  return std::string(codeText) + " " + ownership::ShownValue(path) + ": " + file.Failure();
}

}  // namespace quendo
