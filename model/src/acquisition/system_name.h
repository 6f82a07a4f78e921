// The system object's name: "Quendo System (<computer name>)".
#pragma once

#include <string>

namespace quendo {

// The computer's name, whatever its length; empty when it cannot be read.
std::u16string ComputerName();

// "Quendo System (" + computerName + ")".
std::u16string SystemName(std::u16string_view computerName);

}  // namespace quendo
