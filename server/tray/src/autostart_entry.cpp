#include "autostart_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "kernel/user_folders.h"
#include "ownership/shown_value.h"

namespace launcher {

namespace {

constexpr std::string_view kHidden = "Hidden=";
// More than any entry of ours holds; the rest of a longer one is not read.
constexpr std::size_t kMostEntryBytes = 64 * 1024;

// The Exec value of the desktop entry specification. The program is one
// quoted argument: '"', '`', '$' and the backslash take a backslash, '%' is doubled
// (a field code otherwise). A reader unescapes the value as a string first,
// so every backslash of that is then written doubled, and a line break or
// tab as its escape.
std::string ExecValue(const std::string& program) {
  std::string quoted = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (const char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}


std::string EntryText(const std::string& program, bool runAtLogon) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quendo Tivorne\n"
         "Comment=Keeps the Quendo remote-device server running\n"
         "Exec=" + ExecValue(program) + "\n" +
         "Terminal=false\n" + std::string(kHidden) + (runAtLogon ? "false" : "true") + "\n";
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = ::write(fd, text.data(), text.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// The entry's text, read through its folder as checked; nullopt when there
// is none, or none that is a regular file of the user's.
std::optional<std::string> ReadEntry(const ownership::StatePath& entry) {
  std::string fault;
  const int folder = ownership::OpenStateFolder(entry, false, &fault);
  if (folder < 0) return std::nullopt;
  const int fd = ::openat(folder, entry.path().filename().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ::close(folder);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<std::string> text;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
    text.emplace(kMostEntryBytes, '\0');
    const ssize_t got = ::read(fd, text->data(), text->size());
    text->resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return text;
}

}  // namespace

ownership::StatePath AutostartEntry(ownership::StatePath configHome) {
  configHome.below /= std::filesystem::path("autostart") / "quendo-tivorne.desktop";
  configHome.file = true;
  return configHome;
}

ownership::StatePath DefaultAutostartEntry() { return AutostartEntry(kernel::ConfigHome()); }

std::optional<bool> ReadAutostartChoice(const ownership::StatePath& entry) {
  const std::optional<std::string> text = ReadEntry(entry);
  if (!text) return std::nullopt;
  bool hidden = false;
  for (std::string_view rest = *text; !rest.empty();) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    if (line.starts_with(kHidden)) hidden = line.substr(kHidden.size()) == "true";
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
  }
  return !hidden;
}

std::string WriteAutostartEntry(const ownership::StatePath& entry, const std::string& program, bool runAtLogon) {
  std::string fault;
  const int folder = ownership::OpenStateFolder(entry, true, &fault);
  if (folder < 0) return fault;
  const std::string name = entry.path().filename();
  const std::string written = name + ".new";
  const std::string shown = ownership::ShownValue((entry.path().parent_path() / written).native());
  // One left by a write that ended half-way is the user's own (nobody else
  // may write in the folder): it goes, and is never written through.
  ::unlinkat(folder, written.c_str(), 0);
  const int fd = ::openat(folder, written.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    fault = shown + " cannot be made: " + std::strerror(errno);
  } else {
    const bool whole = WriteAll(fd, EntryText(program, runAtLogon));
    const bool closed = ::close(fd) == 0;  // keeps the write's errno when it succeeds
    if (!whole || !closed) {
      fault = shown + " cannot be written: " + std::strerror(errno);
    } else if (::renameat(folder, written.c_str(), folder, name.c_str()) != 0) {
      fault = shown + " cannot be renamed to " + name + ": " + std::strerror(errno);
    }
    if (!fault.empty()) ::unlinkat(folder, written.c_str(), 0);
  }
  ::close(folder);
  return fault;
}

}  // namespace launcher
