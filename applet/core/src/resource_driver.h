// The resource query driver as the applet opens and asks it: one open per
// caller, every request under the named mutex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wintypes/wintypes.h"

namespace applet::detail {

// Which message a failed open shows: the callers word it differently.
enum class OpenCaller { PortList, PortResources, CardOrIsaPage };

class ResourceDriver {
 public:
  // Opens "\\.\vyxalo" (Windows 9x: "\\.\vyxalo.vxd"); a failure shows the
  // caller's message and leaves the driver closed.
  explicit ResourceDriver(OpenCaller caller);
  ~ResourceDriver();
  ResourceDriver(const ResourceDriver&) = delete;
  ResourceDriver& operator=(const ResourceDriver&) = delete;

  bool isOpen() const;
  // One request (a code of driver_contract/resource_queries.h) under the
  // mutex: the bytes answered, or nullopt.
  std::optional<std::vector<std::uint8_t>> ask(std::uint32_t query, const std::vector<std::uint8_t>& input,
                                               DWORD outputSize);

 private:
  void* handle_;
};

// The port name and its terminating zero, as the driver takes it.
std::vector<std::uint8_t> portNameInput(const std::string& portName);

}  // namespace applet::detail
