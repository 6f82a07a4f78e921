// The AliasName a new device is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vorq/config_store/device_store.h"

namespace vorq::config_store::detail {

// The family's name format with the number its rule gives for the new
// device in `slot` of `table`; while another device bears that name
// (`taken`), the next number.
std::string defaultDeviceName(std::int32_t code, int slot, const FamilyTable& table,
                              const std::function<bool(std::string_view)>& taken);

}  // namespace vorq::config_store::detail
