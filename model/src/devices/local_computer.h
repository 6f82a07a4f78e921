// Which computer a name means: "", "<Local>", "0" and this computer's own
// name (any case), or no name at all, mean this one.
#pragma once

#include <string>

#include "com/automation.h"

namespace quendo {

// This computer's name (its host name).
std::string ThisComputerName();

// `name` null means this computer too.
bool IsLocalComputer(BSTR name);

// The computer a VARIANT argument names: only a non-null BSTR names one;
// anything else (a missing optional argument included) is null.
BSTR ComputerNameArgument(const VARIANT& argument) noexcept;

}  // namespace quendo
