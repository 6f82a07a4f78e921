// The claim maps behind sim::Bus, shared by its source files.
#pragma once

#include <memory>

#include "claim_map.h"
#include "sim/bus.h"

namespace sim {

struct Bus::Spaces {
  std::shared_ptr<detail::ClaimMap<PortHandler>> ports =
      std::make_shared<detail::ClaimMap<PortHandler>>(Bus::kPortSpaceSize);
  std::shared_ptr<detail::ClaimMap<MemoryHandler>> memory = std::make_shared<detail::ClaimMap<MemoryHandler>>();
  // Keyed by bus << 8 | device << 3 | function.
  std::shared_ptr<detail::ClaimMap<PciFunction>> pci = std::make_shared<detail::ClaimMap<PciFunction>>();
};

namespace detail {

inline unsigned byteCount(AccessWidth width) { return static_cast<unsigned>(width); }

inline std::uint32_t allOnes(AccessWidth width) {
  return width == AccessWidth::Dword ? 0xFFFFFFFFu : (1u << (8 * byteCount(width))) - 1;
}

}  // namespace detail
}  // namespace sim
