#include "remote/secret.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "kernel/user_folders.h"
#include "ownership/shown_value.h"
#include "ownership/state_path.h"

namespace remote {

namespace {

constexpr std::size_t kDigits = 2 * std::tuple_size_v<Secret>;
constexpr char kHex[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

SecretResult Refuse(const std::filesystem::path& file, const std::string& why) {
  return {std::nullopt, "the secret file " + ownership::ShownValue(file.native()) + " " + why};
}

// A relative name would be looked up, or the secret made, in whatever
// folder the program happens to run in: refused, with the likely cause.
std::optional<SecretResult> NotAbsolute(const std::filesystem::path& file) {
  if (file.is_absolute()) return std::nullopt;
  if (file.empty()) return SecretResult{std::nullopt, "no secret file is named"};
  return Refuse(file, "is not an absolute path, so it would be taken from the working folder (with neither HOME "
                      "nor XDG_CONFIG_HOME set to an absolute folder, name the file by an absolute path in "
                      "SecretFile)");
}

// Where the secret lies and what named it: the default in the user's
// configuration folder, or a file the setting SecretFile names. Its folder
// is the user's own either way.
ownership::StatePath SecretPlace(const std::filesystem::path& file) {
  if (file == DefaultSecretFile()) {
    ownership::StatePath place = kernel::ConfigHome();
    place.below /= std::filesystem::path("quendo") / "remote-server.key";
    place.file = true;
    return place;
  }
  return {"the setting SecretFile", file.parent_path(), file.filename(), true};
}

// The folder holds the secret as much as the file does: one that others may
// write to, or any folder on the way that another user owns or may write in,
// lets them swap the file (ownership/state_path.h). The secret's own folder
// is not taken through a link either. Empty when it is fit.
std::string FolderFault(const std::filesystem::path& file, bool make) {
  if (std::string fault = ownership::StatePathFault(SecretPlace(file), make); !fault.empty()) {
    return "the secret file " + ownership::ShownValue(file.native()) + " cannot be used: " + fault;
  }
  const std::filesystem::path folder = file.parent_path();
  struct stat st {};
  if (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return "the secret file's folder " + ownership::ShownValue(folder.native()) +
           " is not a folder (a link is not taken)";
  }
  return {};
}

// A secret of 32 random bytes shows nearly 30 different byte values; fewer
// than 16 happens by chance less often than once in 10^15. What shows so few
// (all zeros, one byte repeated, a short pattern) was written by hand or by
// a fault, and anyone may guess it.
constexpr std::size_t kFewestByteValues = 16;

std::size_t ByteValues(const Secret& secret) {
  std::array<bool, 256> seen{};
  std::size_t count = 0;
  for (const std::uint8_t byte : secret) count += !std::exchange(seen[byte], true);
  return count;
}

// The length of the shortest pattern the secret repeats (at least twice),
// nullopt when it repeats none: a pattern of 16 bytes or fewer recurs in 32
// random bytes less often than once in 10^38.
std::optional<std::size_t> RepeatedPattern(const Secret& secret) {
  for (std::size_t length = 1; length <= secret.size() / 2; ++length) {
    if (std::equal(secret.begin() + static_cast<std::ptrdiff_t>(length), secret.end(), secret.begin())) return length;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path DefaultSecretFile() {
  return kernel::ConfigHome().path() / "quendo" / "remote-server.key";
}

SecretResult ReadSecret(const std::filesystem::path& file) {
  if (auto refused = NotAbsolute(file)) return std::move(*refused);
  if (std::string fault = FolderFault(file, false); !fault.empty()) return {std::nullopt, std::move(fault)};
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Refuse(file, errno == ENOENT ? "does not exist" : std::string("cannot be opened: ") + std::strerror(errno));
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  char text[kDigits + 2] = {};
  const ssize_t got = statted && S_ISREG(st.st_mode) ? ::read(fd, text, sizeof text) : -1;
  ::close(fd);
  if (!statted || !S_ISREG(st.st_mode)) return Refuse(file, "is not a regular file");
  if ((st.st_mode & 077) != 0) return Refuse(file, "may be read or written by others (it must be mode 0600)");
  if (st.st_uid != ::geteuid()) return Refuse(file, "belongs to another user");
  std::size_t length = got < 0 ? 0 : static_cast<std::size_t>(got);
  if (length == kDigits + 1 && text[kDigits] == '\n') length = kDigits;
  if (length != kDigits) return Refuse(file, "does not hold a secret of 64 hexadecimal digits");
  Secret secret{};
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return Refuse(file, "does not hold a secret of 64 hexadecimal digits");
    secret[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  if (const std::size_t values = ByteValues(secret); values < kFewestByteValues) {
    return Refuse(file, "holds a secret that is plainly not random (" + std::to_string(values) +
                            " different byte values in 32 bytes): it is not used");
  }
  if (const std::optional<std::size_t> length = RepeatedPattern(secret)) {
    return Refuse(file, "holds a secret that is plainly not random (a pattern of " + std::to_string(*length) +
                            " bytes repeated): it is not used");
  }
  return {secret, {}};
}

SecretResult ReadOrCreateSecret(const std::filesystem::path& file) {
  if (auto refused = NotAbsolute(file)) return std::move(*refused);
  std::error_code ignored;
  if (std::filesystem::symlink_status(file, ignored).type() != std::filesystem::file_type::not_found) {
    return ReadSecret(file);
  }
  // Every folder on the way is checked before one is made, and each made
  // is checked in turn.
  if (std::string fault = FolderFault(file, true); !fault.empty()) return {std::nullopt, std::move(fault)};
  if (file.has_parent_path()) {
    // Made private through a descriptor of the folder itself: a link put in
    // its place is not followed to some other folder.
    const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
      struct stat st {};
      if (::fstat(folder, &st) == 0 && st.st_uid == ::geteuid()) ::fchmod(folder, 0700);
      ::close(folder);
    }
  }
  Secret secret{};
  if (::getrandom(secret.data(), secret.size(), 0) != static_cast<ssize_t>(secret.size())) {
    return Refuse(file, "cannot be made: no random bytes");
  }
  std::string text;
  for (const std::uint8_t byte : secret) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  text += '\n';
  // O_EXCL: a file that appeared meanwhile is read, never overwritten.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return ReadSecret(file);
    return Refuse(file, std::string("cannot be made: ") + std::strerror(errno));
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(file.c_str());
    return Refuse(file, "cannot be written");
  }
  return {secret, {}};
}

}  // namespace remote
