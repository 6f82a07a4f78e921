// Checks on key paths and value names before they reach the database (rules
// in registry/store.h).
#pragma once

#include <string_view>
#include <vector>

#include "registry/status.h"

namespace registry::detail {

Status SplitKeyPath(std::string_view path, std::vector<std::string_view>* names) noexcept;
Status CheckValueName(std::string_view name) noexcept;

}  // namespace registry::detail
