// Whose objects and waits a unit's engine and link use: the NT kernel's
// under the NT shell, the virtual machine manager's under a VxD shell. The
// shell chooses (LinkContext::os) before the engine brings the unit up, so
// one engine source runs over either.
#pragma once

#include <cstdint>

namespace drivers::common {

enum class OsForm : std::uint8_t { Kernel, Vmm };

}  // namespace drivers::common
