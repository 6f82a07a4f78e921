#include "autostart_entry.h"

#include <fstream>
#include <string_view>

#include "kernel/user_folders.h"

namespace launcher {

namespace {

constexpr std::string_view kHidden = "Hidden=";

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

}  // namespace

std::filesystem::path DefaultAutostartFile() {
  return kernel::ConfigHome().path() / "autostart" / "quendo-tivorne.desktop";
}

std::optional<bool> ReadAutostartChoice(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  bool hidden = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kHidden)) hidden = line.substr(kHidden.size()) == "true";
  }
  return !hidden;
}

bool WriteAutostartEntry(const std::filesystem::path& file, const std::string& program, bool runAtLogon) {
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  const std::filesystem::path written = file.string() + ".new";
  {
    std::ofstream out(written, std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Quendo Tivorne\n"
        << "Comment=Keeps the Quendo remote-device server running\n"
        << "Exec=" << ExecValue(program) << "\n"
        << "Terminal=false\n"
        << kHidden << (runAtLogon ? "false" : "true") << "\n";
    if (!out.flush()) return false;
  }
  std::filesystem::rename(written, file, ignored);
  return !ignored;
}

}  // namespace launcher
