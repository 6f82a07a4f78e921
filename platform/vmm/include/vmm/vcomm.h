// The communication-port services' contention for printer ports: a port is
// acquired by name and held until released, exclusively across the
// processes of the host and against the NT system parallel-port driver's
// allocations of the same port.
#pragma once

#include <cstdint>
#include <string>

namespace vmm {

using ContentionHandler = std::uint32_t;  // 0: none
using ContentionResource = std::uint32_t;  // 0: none
using ContentionHandle = std::uint32_t;   // 0: not acquired

// Asked when another owner wants the port: non-zero gives it up.
using ContentionNotify = std::uint32_t (*)(void* context);

// The handler of a printer port the Configuration Manager lists ("LPT1",
// any case); 0 for any other name.
ContentionHandler VcommGetContentionHandler(const std::string& portName);
// The port's resource; 0 when the name is no listed port.
ContentionResource VcommMapNameToResource(const std::string& portName);
// Takes the port now, or answers 0 when another owner holds it (the holder
// is not asked to give it up in this host).
ContentionHandle VcommAcquire(ContentionHandler handler, ContentionResource resource, ContentionNotify notify,
                              void* context, bool steal);
// false for a handle not held.
bool VcommRelease(ContentionHandler handler, ContentionHandle handle);

}  // namespace vmm
