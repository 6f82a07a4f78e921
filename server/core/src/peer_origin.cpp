/*
 * Turns a connection's two socket addresses into the party its places count against, with a text
 * for the log and a kind. OriginOf takes the first case that fits: a local owner found by
 * ownership::LocalPeerOwner, a loopback peer without one, an IPv6 /64, then the plain address. It
 * keeps no state between calls.
 */
#include "peer_origin.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <optional>

#include "ownership/peer_owner.h"
#include "ownership/socket_address.h"

namespace server {

namespace {

const sockaddr_in& V4(const sockaddr_storage& address) { return reinterpret_cast<const sockaddr_in&>(address); }
const sockaddr_in6& V6(const sockaddr_storage& address) { return reinterpret_cast<const sockaddr_in6&>(address); }

std::string Text(int family, const void* address) {
  char text[INET6_ADDRSTRLEN] = "?";
  ::inet_ntop(family, address, text, sizeof text);
  return text;
}

std::string AddressText(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return Text(AF_INET, &V4(address).sin_addr);
  if (address.ss_family == AF_INET6) return Text(AF_INET6, &V6(address).sin6_addr);
  return "?";
}

bool IsLoopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return (ntohl(V4(address).sin_addr.s_addr) >> 24) == 127;
  if (address.ss_family != AF_INET6) return false;
  const in6_addr& a = V6(address).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&a);
}

}  // namespace

PeerOrigin OriginOf(const sockaddr_storage& mappedPeer, const sockaddr_storage& mappedLocal, bool askOwner) {
  const sockaddr_storage peer = ownership::Unmapped(mappedPeer), local = ownership::Unmapped(mappedLocal);
  // A peer socket of this host's is a local user's, whichever of the host's
  // addresses it came from.
  if (const std::optional<uid_t> owner = askOwner ? ownership::LocalPeerOwner(peer, local) : std::nullopt) {
    const std::string key = "local user " + std::to_string(*owner);
    return {key, AddressText(peer) + " (" + key + ")", "local user"};
  }
  // Comes before the /64 case, which would count ::1 under ::/64. With askOwner false, every
  // loopback peer ends here.
  if (IsLoopback(peer)) return {"unknown local user", AddressText(peer) + " (local user unknown)", "unknown local user"};
  if (peer.ss_family == AF_INET6) {
    // One host holds a /64: its places are counted together.
    in6_addr prefix{};
    // Only the first 8 bytes are copied and the rest stay zero: 2001:db8:1:2:3:4:5:6 gets the key
    // 2001:db8:1:2::/64.
    std::memcpy(prefix.s6_addr, V6(peer).sin6_addr.s6_addr, 8);
    const std::string key = Text(AF_INET6, &prefix) + "/64";
    return {key, AddressText(peer) + " (counted in " + key + ")", "IPv6 /64"};
  }
  return {AddressText(peer), AddressText(peer), "address"};
}

}  // namespace server
