#include "ownership/state_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <vector>

#include "ownership/shown_value.h"

namespace ownership {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMostLinks = 40;

struct Part {
  std::string name;
  bool own;   // the user's own part
  bool last;  // the path's last component
};

// A folder reached: its path, and whether others may add to it (sticky,
// else it would not have been passed).
struct Level {
  std::filesystem::path path;
  bool shared;
};

bool OthersMayWrite(const struct stat& status) { return (status.st_mode & 022) != 0; }

std::string Owner(uid_t uid) { return "user " + std::to_string(uid); }

// A path in a message: its value may be anything the user set.
std::string Shown(const std::filesystem::path& path) { return ShownValue(path.native()); }

// Why the folder or link `status` at `shown`, in the folder `in`, is unfit;
// empty when fit.
std::string Fault(const struct stat& status, const std::filesystem::path& shown, const Level& in, bool own) {
  const uid_t me = ::geteuid();
  const bool link = S_ISLNK(status.st_mode);
  const std::string what = (link ? "the link " : "the folder ") + Shown(shown);
  if (in.shared && (status.st_uid != me || (!link && (status.st_mode & 077) != 0))) {
    return what + " lies in " + Shown(in.path) + ", which others may write in, and is not this user's own" +
           (link ? "" : " with mode 0700");
  }
  if (own && status.st_uid != me) return what + " is not this user's own (it belongs to " + Owner(status.st_uid) + ")";
  if (own && !link && OthersMayWrite(status)) return what + " may be written by others";
  if (link) return status.st_uid == me || status.st_uid == 0 ? "" : what + " belongs to " + Owner(status.st_uid);
  return FolderOnTheWayFault(status, shown);
}

class Walk {
 public:
  Walk(const StatePath& path, bool make) : path_(path), make_(make) {}

  std::string Fault() {
    struct stat root {};
    if (::lstat("/", &root) != 0) return "the root folder cannot be looked at";
    if (std::string fault = FolderOnTheWayFault(root, "/"); !fault.empty()) return fault;
    levels_.push_back({"/", OthersMayWrite(root)});
    // Each goes before what is pending: what lies below first.
    if (!path_.below.empty()) Queue(path_.below, true, true, true);
    Queue(path_.named, path_.namedIsOwn, path_.below.empty(), false);
    while (!pending_.empty()) {
      const Part part = pending_.front();
      pending_.pop_front();
      if (part.name.empty() || part.name == "." || part.name == "/") continue;
      if (part.name == "..") {
        if (levels_.size() > 1) levels_.pop_back();
        continue;
      }
      std::string fault;
      if (!Step(part, &fault)) return fault;
    }
    return {};
  }

 private:
  // Puts the components of `path` before what is pending; the last takes
  // `ownLast` and `last`, the others are the user's own when `ownAll`.
  void Queue(const std::filesystem::path& path, bool ownLast, bool last, bool ownAll) {
    std::vector<Part> parts;
    for (const auto& name : path) parts.push_back({name.string(), ownAll, false});
    while (!parts.empty() && (parts.back().name.empty() || parts.back().name == ".")) parts.pop_back();
    if (parts.empty()) return;
    parts.back().own = ownLast || ownAll;
    parts.back().last = last;
    pending_.insert(pending_.begin(), parts.begin(), parts.end());
  }

  // One component; false with the fault, or when the walk ends (nothing
  // below exists).
  bool Step(const Part& part, std::string* fault) {
    const Level& in = levels_.back();
    const std::filesystem::path here = in.path / part.name;
    const bool isFile = part.last && path_.file;
    struct stat status {};
    if (::lstat(here.c_str(), &status) != 0) {
      if (errno != ENOENT) return Fail(fault, Shown(here) + " cannot be looked at: " + std::strerror(errno));
      if (isFile || !make_) return false;  // nothing below exists yet
      if (::mkdir(here.c_str(), 0700) != 0 && errno != EEXIST) {
        return Fail(fault, "the folder " + Shown(here) + " cannot be made: " + std::strerror(errno));
      }
      if (::lstat(here.c_str(), &status) != 0) return Fail(fault, Shown(here) + " cannot be looked at");
    }
    if (S_ISLNK(status.st_mode)) {
      if (std::string wrong = ownership::Fault(status, here, in, false); !wrong.empty()) return Fail(fault, wrong);
      if (++links_ > kMostLinks) return Fail(fault, Shown(here) + " lies behind too many links");
      std::vector<char> target(PATH_MAX + 1);
      const ssize_t length = ::readlink(here.c_str(), target.data(), target.size() - 1);
      if (length <= 0) return Fail(fault, "the link " + Shown(here) + " cannot be read");
      const std::filesystem::path to(std::string(target.data(), static_cast<std::size_t>(length)));
      if (to.is_absolute()) levels_.resize(1);
      Queue(to, part.own, part.last, false);
      return true;
    }
    if (isFile) {
      if (!S_ISREG(status.st_mode)) return Fail(fault, Shown(here) + " is not a regular file");
      if (status.st_uid != ::geteuid()) {
        return Fail(fault, "the file " + Shown(here) + " is not this user's own (it belongs to " +
                               Owner(status.st_uid) + ")");
      }
      if (in.shared) return Fail(fault, "the file " + Shown(here) + " lies in " + Shown(in.path) +
                                            ", which others may write in");
      return false;
    }
    if (!S_ISDIR(status.st_mode)) return Fail(fault, Shown(here) + " is not a folder");
    if (std::string wrong = ownership::Fault(status, here, in, part.own); !wrong.empty()) return Fail(fault, wrong);
    levels_.push_back({here, OthersMayWrite(status)});
    return true;
  }

  static bool Fail(std::string* fault, std::string text) {
    *fault = std::move(text);
    return false;
  }

  const StatePath& path_;
  bool make_;
  std::vector<Level> levels_;
  std::deque<Part> pending_;
  int links_ = 0;
};

}  // namespace

std::string FolderOnTheWayFault(const struct stat& folder, const std::filesystem::path& shown) {
  const bool trustedOwner = folder.st_uid == ::geteuid() || folder.st_uid == 0;
  if (trustedOwner && (!OthersMayWrite(folder) || (folder.st_mode & S_ISVTX) != 0)) return {};
  return "the folder " + Shown(shown) +
         " lets others rename what it holds (it must be this user's or root's, and written by nobody else unless "
         "it has the sticky bit)";
}

namespace {

// The start of every refusal: what named the path, and its value.
std::string Named(const StatePath& path) { return path.namedBy + " names " + Shown(path.named); }

}  // namespace

std::string StatePathFault(const StatePath& path, bool make) {
  const std::string named = Named(path);
  if (std::string wrong = TextFault(path.named.native()); !wrong.empty()) return named + ", which " + wrong;
  if (!path.named.is_absolute()) return named + ", which is not an absolute path";
  if (std::string wrong = TextFault(path.below.native()); !wrong.empty()) {
    return named + ", and " + Shown(path.path()) + " " + wrong;
  }
  std::string fault = Walk(path, make).Fault();
  return fault.empty() ? fault : named + ", and " + fault;
}

int OpenStateFolder(const StatePath& path, bool make, std::string* fault) {
  if (*fault = StatePathFault(path, make); !fault->empty()) return -1;
  const std::filesystem::path folder = path.file ? path.path().parent_path() : path.path();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT || make) {
      *fault = Named(path) + ", and the folder " + Shown(folder) + " cannot be opened: " + std::strerror(errno);
    }
    return -1;
  }
  // The folder as opened is the one the walk passed: checked again through
  // its descriptor all the same, as a folder of the user's own part, or
  // else as one on the way (in a folder nobody else may write in).
  const bool inOwnPart = path.file ? path.below.has_parent_path() : !path.below.empty();
  const bool own = inOwnPart || (path.namedIsOwn && !(path.file && path.below.empty()));
  struct stat status {};
  std::string wrong = ::fstat(fd, &status) != 0 ? Shown(folder) + " cannot be looked at"
                                                 : ownership::Fault(status, folder, {"/", false}, own);
  if (!wrong.empty()) {
    ::close(fd);
    *fault = Named(path) + ", and " + wrong;
    return -1;
  }
  return fd;
}

}  // namespace ownership
