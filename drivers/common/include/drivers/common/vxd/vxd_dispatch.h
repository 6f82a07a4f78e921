// The device-control half of every VxD shell: the caller's command record,
// answered in place.
#pragma once

#include <cstdint>
#include <functional>

#include "driver_contract/command_record.h"
#include "vmm/control.h"

namespace drivers::common {

using VxdCommandHandler = std::function<void(std::uint32_t code, driver_contract::CommandRecord& record)>;

// Codes 0 (open) and -1 (close) do nothing and succeed. Any other request
// must carry a whole record in its input buffer: a shorter one is refused
// before a byte of it is read or written. The record's errorCode is cleared,
// `handle` runs, and the record goes back into the caller's buffer.
std::uint32_t serveVxdCommand(vmm::DiocParams& params, const VxdCommandHandler& handle);

}  // namespace drivers::common
