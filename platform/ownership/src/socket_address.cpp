/*
 * Turns an IPv4-mapped IPv6 address into the plain IPv4 one, port kept; others come back
 * unchanged.
 */
#include "ownership/socket_address.h"

#include <netinet/in.h>

#include <cstring>

namespace ownership {

sockaddr_storage Unmapped(const sockaddr_storage& address) {
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
  if (address.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) return address;
  sockaddr_storage plain{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(plain);
  v4.sin_family = AF_INET;
  v4.sin_port = v6.sin6_port;
  std::memcpy(&v4.sin_addr, &v6.sin6_addr.s6_addr[12], sizeof v4.sin_addr);
  return plain;
}

}  // namespace ownership
