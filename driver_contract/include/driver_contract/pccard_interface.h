// What a client needs to reach a PC card through the Vyxpcc driver: the
// driver's service name and the class of the device interface it enables
// for each card. A card's interface is opened as "\\.\" +
// kernel::DeviceInterfaceName(...) with this class.
#pragma once

#include "com/guid.h"

namespace driver_contract::pccard {

inline constexpr const char* kService = "Vyxpcc";

// {6A3C2B71-5E0D-4B8A-9C41-2F7D1E0A5C0C}
inline constexpr GUID kCardInterfaceClass = {0x6A3C2B71, 0x5E0D, 0x4B8A, {0x9C, 0x41, 0x2F, 0x7D, 0x1E, 0x0A, 0x5C, 0x0C}};

}  // namespace driver_contract::pccard
