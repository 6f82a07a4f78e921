#include "kernel/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ownership/state_path.h"

namespace kernel {
PrivateFolder PrivateFolder::Without(std::string why) {
  PrivateFolder none;
  none.why_ = std::move(why);
  return none;
}

PrivateFolder PrivateFolder::Open(const std::filesystem::path& path, bool make) {
  const std::filesystem::path folder = path.lexically_normal();
  const std::filesystem::path leaf = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
  const std::filesystem::path above = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
  if (leaf.empty() || leaf == "." || leaf == ".." || above.empty()) {
    return Without(path.string() + " is not an absolute path of a folder");
  }
  const int parent = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return Without("the folder " + above.string() + " cannot be opened: " + std::strerror(errno));
  struct stat status {};
  if (::fstat(parent, &status) != 0) {
    ::close(parent);
    return Without("the folder " + above.string() + " cannot be looked at");
  }
  if (std::string fault = ownership::FolderOnTheWayFault(status, above); !fault.empty()) {
    ::close(parent);
    return Without(std::move(fault));
  }
  if (make) ::mkdirat(parent, leaf.c_str(), 0700);
  const int fd = ::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  ::close(parent);
  const std::string notPrivate = folder.string() + " is not a private folder of this user (mode 0700, not a link)";
  if (fd < 0) return Without(errno == ENOENT ? folder.string() + " does not exist" : notPrivate);
  if (::fstat(fd, &status) != 0 || status.st_uid != getuid() || (status.st_mode & 0077) != 0) {
    ::close(fd);
    return Without(notPrivate);
  }
  PrivateFolder opened;
  opened.fd_ = std::shared_ptr<const int>(new int(fd), [](const int* held) {
    ::close(*held);
    delete held;
  });
  opened.path_ = folder;
  return opened;
}

int PrivateFolder::OpenFile(const std::string& name, int flags, std::string* problem) const {
  if (!fd_) {
    *problem = why_;
    return -1;
  }
  const int fd = ::openat(*fd_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, 0600);
  if (fd < 0) {
    *problem = "the file " + (path_ / name).string() + " cannot be opened: " + std::strerror(errno);
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    *problem = "the file " + (path_ / name).string() + " is not a regular file";
    return -1;
  }
  return fd;
}

}  // namespace kernel
