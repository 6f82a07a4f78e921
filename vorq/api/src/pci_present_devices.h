// The present-device list that the PCI driver writes when it starts: which
// board (by index) sits at which bus location.
#pragma once

#include <cstdint>
#include <optional>

namespace vorq::api {

// The list index of the board at `location` (bus << 16 | slot).
std::optional<std::uint32_t> presentBoardIndex(std::uint32_t location);

}  // namespace vorq::api
