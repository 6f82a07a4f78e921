// The operation tables of the parallel modes and of mode 0, one file each;
// link_select.cpp picks among them.
#pragma once

#include "drivers/common/link/link_ops.h"

namespace drivers::common::link {

extern const LinkOps kNoLinkOps;
extern const LinkOps kNibbleLinkOps;   // mode 1
extern const LinkOps kByteLinkOps;     // mode 2
extern const LinkOps kEppLinkOps;      // mode 3
extern const LinkOps kEppFastLinkOps;  // mode 4
extern const LinkOps kEcpLinkOps;      // mode 5
extern const LinkOps kEpp8LinkOps;     // mode 6

// The event operation of every mode but ECP.
inline void noEvent(LinkContext&, bool) {}

}  // namespace drivers::common::link
