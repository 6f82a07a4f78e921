/*
 * Works out how much of the machine's memory is in use from the text of /proc/meminfo. Read takes
 * in the whole file, ParseMeminfo picks two figures out of it through Field, and a missing or
 * senseless figure gives nullopt.
 */
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "desktop_services.h"

namespace ui {
namespace {

// The kB figure of the line "name: <n> kB", or nullopt.
std::optional<std::uint64_t> Field(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The colon must follow the name directly, so a longer field name with the same beginning is
    // passed over.
    if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
    line.remove_prefix(name.size() + 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::uint64_t kilobytes = 0;
    const auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), kilobytes);
    // Keeps the multiplication by 1024 below from wrapping around.
    if (error != std::errc() || kilobytes > UINT64_MAX / 1024) return std::nullopt;
    // Leaves here in bytes: 16 kB gives 16384.
    return kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MemoryStatus> ParseMeminfo(std::string_view text) {
  const std::optional<std::uint64_t> total = Field(text, "MemTotal");
  const std::optional<std::uint64_t> available = Field(text, "MemAvailable");
  if (!total || !available || *total == 0 || *available > *total) return std::nullopt;
  // Whole per cent in use, rounded down: 8000 total with 3000 available gives 62.
  const auto load = static_cast<std::uint32_t>((*total - *available) * 100 / *total);
  return MemoryStatus{load, *total, *available};
}

std::optional<MemoryStatus> ProcMemoryStatus::Read() {
  std::ifstream file("/proc/meminfo");
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return ParseMeminfo(text.str());
}

}  // namespace ui
