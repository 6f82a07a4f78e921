#include "peer_origin.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>

namespace server {

namespace {

// The kernel's state of a connection request not yet accepted (not in the
// C library's list of states).
constexpr unsigned kNewSynReceived = 12;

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

// An IPv4 peer of a dual-stack listener arrives as ::ffff:a.b.c.d: it is
// taken as the IPv4 address it is.
sockaddr_storage Unmapped(const sockaddr_storage& address) {
  if (address.ss_family != AF_INET6 || !IN6_IS_ADDR_V4MAPPED(&V6(address).sin6_addr)) return address;
  sockaddr_storage plain{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(plain);
  v4.sin_family = AF_INET;
  v4.sin_port = V6(address).sin6_port;
  std::memcpy(&v4.sin_addr, &V6(address).sin6_addr.s6_addr[12], sizeof v4.sin_addr);
  return plain;
}

// The kernel's socket table, asked through one netlink socket per asking
// thread: making one for each connection costs more than the question.
struct DiagSocket {
  int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  std::uint32_t sequence = 0;
  DiagSocket() = default;
  DiagSocket(const DiagSocket&) = delete;
  DiagSocket& operator=(const DiagSocket&) = delete;
  ~DiagSocket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<uid_t> LocalPeerOwner(const sockaddr_storage& peer, const sockaddr_storage& local) {
  if (peer.ss_family != local.ss_family || (peer.ss_family != AF_INET && peer.ss_family != AF_INET6)) {
    return std::nullopt;
  }
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = static_cast<std::uint8_t>(peer.ss_family);
  ask.request.sdiag_protocol = IPPROTO_TCP;
  // A timewait entry is no socket of anyone's.
  ask.request.idiag_states = ~0u & ~(1u << TCP_TIME_WAIT) & ~(1u << kNewSynReceived);
  // The peer's socket: its own end is the peer's address, its other end ours.
  inet_diag_sockid& id = ask.request.id;
  if (peer.ss_family == AF_INET) {
    id.idiag_sport = V4(peer).sin_port;
    id.idiag_dport = V4(local).sin_port;
    std::memcpy(id.idiag_src, &V4(peer).sin_addr, sizeof(in_addr));
    std::memcpy(id.idiag_dst, &V4(local).sin_addr, sizeof(in_addr));
  } else {
    id.idiag_sport = V6(peer).sin6_port;
    id.idiag_dport = V6(local).sin6_port;
    std::memcpy(id.idiag_src, &V6(peer).sin6_addr, sizeof(in6_addr));
    std::memcpy(id.idiag_dst, &V6(local).sin6_addr, sizeof(in6_addr));
  }
  id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  thread_local DiagSocket netlink;
  if (netlink.fd < 0) return std::nullopt;
  ask.header.nlmsg_seq = ++netlink.sequence;
  if (::send(netlink.fd, &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask)) return std::nullopt;
  // The answer to this question: one left over from a question that
  // timed out is passed over.
  alignas(nlmsghdr) std::array<char, 8192> answer{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd one{.fd = netlink.fd, .events = POLLIN, .revents = 0};
    if (left.count() <= 0 || ::poll(&one, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
    const ssize_t got = ::recv(netlink.fd, answer.data(), answer.size(), MSG_DONTWAIT);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer.data());
    if (got <= 0 || !NLMSG_OK(header, static_cast<unsigned>(got)) || header->nlmsg_seq != ask.header.nlmsg_seq) {
      continue;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      return std::nullopt;  // not found
    }
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    // A closed socket, or one in a timewait entry, has no inode (its owner
    // reads as user 0).
    if (found->idiag_inode == 0 || found->idiag_state == TCP_TIME_WAIT || found->idiag_state == kNewSynReceived) {
      return std::nullopt;
    }
    return found->idiag_uid;
  }
}

PeerOrigin OriginOf(const sockaddr_storage& mappedPeer, const sockaddr_storage& mappedLocal, bool askOwner) {
  const sockaddr_storage peer = Unmapped(mappedPeer), local = Unmapped(mappedLocal);
  // Any peer socket the kernel holds in this host's table is a local
  // user's, whichever of the host's addresses it came from.
  if (const std::optional<uid_t> owner = askOwner ? LocalPeerOwner(peer, local) : std::nullopt) {
    const std::string key = "local user " + std::to_string(*owner);
    return {key, AddressText(peer) + " (" + key + ")", "local user"};
  }
  if (IsLoopback(peer)) return {"unknown local user", AddressText(peer) + " (local user unknown)", "unknown local user"};
  if (peer.ss_family == AF_INET6) {
    // One host holds a /64: its places are counted together.
    in6_addr prefix{};
    std::memcpy(prefix.s6_addr, V6(peer).sin6_addr.s6_addr, 8);
    const std::string key = Text(AF_INET6, &prefix) + "/64";
    return {key, AddressText(peer) + " (counted in " + key + ")", "IPv6 /64"};
  }
  return {AddressText(peer), AddressText(peer), "address"};
}

}  // namespace server
