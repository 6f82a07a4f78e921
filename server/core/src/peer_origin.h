// Whom a connection's places count against. Peers behind one address are
// often one party, but not on this computer: every local client comes from
// the loopback address, so there the peer socket's owner (the local user)
// is the party; an IPv6 host holds a whole /64, so that is its party.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace server {

struct PeerOrigin {
  std::string key;    // whose places: "203.0.113.7", "2001:db8:1:2::/64", "local user 1000"
  std::string shown;  // for the log: the address, and the local user when known
};

// The origin of the connection between `peer` and our `local` end.
PeerOrigin OriginOf(const sockaddr_storage& peer, const sockaddr_storage& local);

// The user owning the peer's socket of a loopback connection, asked of the
// kernel's socket table (sock_diag) by the connection's two ends; nullopt
// when it does not answer.
std::optional<uid_t> LoopbackPeerOwner(const sockaddr_storage& peer, const sockaddr_storage& local);

}  // namespace server
