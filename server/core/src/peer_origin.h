// Whom a connection's places count against. Peers behind one address are
// often one party, but not on this computer: every local client comes from
// one of the host's own addresses (loopback or not), so there the peer
// socket's owner (the local user) is the party; an IPv6 host holds a whole
// /64, so that is its party.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <string>

namespace server {

struct PeerOrigin {
  // Whose places: "203.0.113.7", "2001:db8:1:2::/64", "local user 1000", or
  // for a loopback peer whose socket has no owner any more (it was closed)
  // "unknown local user", which shares no user's places.
  std::string key;
  std::string shown;  // for the log: the address, and the local user or the /64 it counts in
  std::string kind;   // "address", "IPv6 /64", "local user", "unknown local user"
};

// The origin of the connection between `peer` and our `local` end; the
// peer's owner (ownership::LocalPeerOwner) is asked of the kernel unless
// `askOwner` is false (a peer already gone has none).
PeerOrigin OriginOf(const sockaddr_storage& peer, const sockaddr_storage& local, bool askOwner = true);

}  // namespace server
