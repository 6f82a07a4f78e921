// The Windows 9x socket search: the cards' device nodes in the
// Configuration Manager's dynamic data.
#pragma once

#include "applet/resource_queries.h"

namespace applet::detail {

// The first node under HKEY_DYN_DATA "Config Manager\Enum" whose
// "HardWareKey" begins with a card's identifier (case ignored) and whose
// "Allocation" is longer than 72 bytes and names the socket in byte 72, or
// in byte 68 when byte 72 is '2': code 9 or 10 and the node (its key's name
// in hexadecimal). Code -1 when there is none.
PcCardSocket findPcCardSocketInDynamicData(int socket);

}  // namespace applet::detail
