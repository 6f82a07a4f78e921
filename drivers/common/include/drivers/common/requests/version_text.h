// DDVER's release text: copied into the caller's buffer that the record
// names (DriverVersion::buffer and ::size).
#pragma once

#include <string_view>

#include "driver_contract/command_record.h"

namespace drivers::common {

// Nothing when the buffer or its size is 0. Otherwise at most size - 1
// characters and a terminating zero; the characters copied go to
// DriverVersion::copied, and a cut text answers 110. A buffer that cannot be
// locked answers 48 and receives nothing.
void copyVersionText(driver_contract::CommandRecord& record, std::string_view text);

}  // namespace drivers::common
