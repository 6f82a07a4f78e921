// Physical addresses the host hands out for its non-paged memory (pool,
// device extensions, contiguous memory, common buffers, locked caller
// buffers), so that a driver can give a device a physical address and the
// simulated bus can reach the memory behind it. Addresses fit 32 bits; the
// page offset of an address equals that of the memory it stands for, and one
// block is physically contiguous.
#pragma once

#include <cstddef>

#include "kernel/bus.h"

namespace kernel::detail {

// Gives [va, va + length) a physical range wholly at or below `highest`.
// Returns 0 when no such range is free. indexByVa: the block may be found by
// its host address (PhysicalOf); blocks so indexed must not overlap.
PhysicalAddress AssignPhysical(void* va, std::size_t length, PhysicalAddress highest, bool indexByVa);
// Releases the block that starts at that physical address.
void ReleasePhysical(PhysicalAddress address);
// Releases the block registered (indexed) with that host address, if any.
void ReleasePhysicalOf(const void* va);
// The physical address of host memory inside an indexed block, or 0.
PhysicalAddress PhysicalOf(const void* va);

}  // namespace kernel::detail
