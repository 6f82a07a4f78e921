// Socket addresses as a connection's ends are compared.
#pragma once

#include <sys/socket.h>

namespace ownership {

// An IPv4 peer of a dual-stack listener arrives as ::ffff:a.b.c.d: it is
// the IPv4 address it is. Any other address unchanged.
sockaddr_storage Unmapped(const sockaddr_storage& address);

}  // namespace ownership
