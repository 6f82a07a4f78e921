// Dropping the claims of an owner that goes away.
#pragma once

struct DEVICE_OBJECT;
struct DRIVER_OBJECT;

namespace kernel::detail {
void ReleaseClaimsOf(const void* owner);
}
