// A folder of this user's alone, opened once and checked through its
// descriptor. Every file made or opened in it goes through that descriptor,
// so a folder renamed, or replaced by a link, after the check redirects
// nothing.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kernel {

class PrivateFolder {
 public:
  // None: nothing can be opened in it.
  PrivateFolder() = default;
  // The folder at `path`, made (0700) first when `make` and it is missing.
  // It must be a folder, not a link, this user's and open to nobody else;
  // its parent one that nobody else may rename in (this user's or root's,
  // writable by nobody else or with the sticky bit). Otherwise none, and
  // why() says which.
  static PrivateFolder Open(const std::filesystem::path& path, bool make = false);
  // None, for the reason given.
  static PrivateFolder Without(std::string why);

  bool usable() const { return fd_ != nullptr; }
  // Its path, for messages; empty for none.
  const std::filesystem::path& path() const { return path_; }
  // Why there is none; empty while usable.
  const std::string& why() const { return why_; }
  int fd() const { return fd_ ? *fd_ : -1; }

  // The regular file `name` of the folder, read-write and made (0600) when
  // missing, never through a link; `flags` are added to the open's. Its
  // descriptor, or -1 with the reason in *problem.
  int OpenFile(const std::string& name, int flags, std::string* problem) const;

 private:
  std::shared_ptr<const int> fd_;  // closed with the last copy
  std::filesystem::path path_;
  std::string why_;
};

}  // namespace kernel
