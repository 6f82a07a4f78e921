// Mode 7 of the link: the network operations in the slots of LinkOps,
// working on the unit's NetLink (LinkContext::netLink).
#pragma once

#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_link.h"

namespace drivers::common {

const LinkOps& networkLinkOps();

// Hands a network unit's transport to its link: mode 7 then attaches
// through it, and a failed transaction drops the link to mode 0 through
// vyxProtocol. The shell calls it at open, before the engine selects a mode;
// `net` must outlive the link's use of it.
void installNetworkLink(LinkContext& link, NetLink& net);

}  // namespace drivers::common
