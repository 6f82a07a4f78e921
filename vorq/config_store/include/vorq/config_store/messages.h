// The texts the applet shows for the store's refusals, exactly as users
// know them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorq::config_store {

inline constexpr std::string_view kFamilyFullText = "Maximum Device Allocation Exceeded";
inline constexpr std::string_view kHasChildrenText =
    "You can not remove a parent device until all it's children have been removed!";
inline constexpr std::string_view kHasChildrenCaption = "Warning";
inline constexpr std::string_view kNameClashText = "Error - Another Device Already Configured With Name";
inline constexpr std::string_view kTooManyChildrenText =
    "No more than three devices can be conected to this device...";

// "saveCurrentDevice -- bad device %d\n"
std::string badDeviceText(std::int32_t code);

}  // namespace vorq::config_store
