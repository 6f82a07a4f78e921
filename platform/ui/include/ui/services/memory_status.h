// The computer's physical memory, as the About boxes show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ui {

struct MemoryStatus {
  std::uint32_t memoryLoad = 0;  // percent of physical memory in use
  std::uint64_t totalPhys = 0;   // bytes
  std::uint64_t availPhys = 0;   // bytes
};

// The status from the text of /proc/meminfo (MemTotal and MemAvailable);
// nullopt when either is missing or the total is zero.
std::optional<MemoryStatus> ParseMeminfo(std::string_view text);

class IMemoryStatus {
 public:
  virtual ~IMemoryStatus() = default;
  // nullopt when the system does not tell.
  virtual std::optional<MemoryStatus> Read() = 0;
};

}  // namespace ui
