#include "ownership/peer_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>

#include "ownership/socket_address.h"

namespace ownership {

namespace {

// The states of a socket some process holds connected, or is closing: a
// listener, a request not yet accepted and a timewait entry are nobody's
// peer socket.
constexpr std::uint32_t kPeerSocketStates = (1u << TCP_ESTABLISHED) | (1u << TCP_FIN_WAIT1) |
                                            (1u << TCP_FIN_WAIT2) | (1u << TCP_CLOSE_WAIT) |
                                            (1u << TCP_LAST_ACK) | (1u << TCP_CLOSING);

const sockaddr_in& V4(const sockaddr_storage& address) { return reinterpret_cast<const sockaddr_in&>(address); }
const sockaddr_in6& V6(const sockaddr_storage& address) { return reinterpret_cast<const sockaddr_in6&>(address); }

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

// The socket whose own end is `peer` and whose other end is `local`.
inet_diag_sockid PeerSocketId(const sockaddr_storage& peer, const sockaddr_storage& local) {
  inet_diag_sockid id{};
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
  return id;
}

// The ends of a socket the kernel found, as an IPv4 question asks them: a
// dual-stack (IPv6) socket connected to an IPv4 address is found by that
// address, and shows both its ends as IPv4-mapped IPv6 addresses.
inet_diag_sockid AsAsked(int askedFamily, const inet_diag_msg& found) {
  inet_diag_sockid id = found.id;
  const auto mapped = [](const __be32* address) {
    return IN6_IS_ADDR_V4MAPPED(reinterpret_cast<const in6_addr*>(address));
  };
  if (askedFamily != AF_INET || found.idiag_family != AF_INET6 || !mapped(id.idiag_src) || !mapped(id.idiag_dst)) {
    return id;
  }
  for (__be32* address : {id.idiag_src, id.idiag_dst}) {
    address[0] = address[3];
    address[1] = address[2] = address[3] = 0;
  }
  return id;
}

bool SameEnds(const inet_diag_sockid& asked, const inet_diag_sockid& found) {
  return asked.idiag_sport == found.idiag_sport && asked.idiag_dport == found.idiag_dport &&
         std::memcmp(asked.idiag_src, found.idiag_src, sizeof asked.idiag_src) == 0 &&
         std::memcmp(asked.idiag_dst, found.idiag_dst, sizeof asked.idiag_dst) == 0;
}

// The kernel's answer for `id`: the socket found, or nullopt.
std::optional<inet_diag_msg> AskKernel(int family, const inet_diag_sockid& id) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = static_cast<std::uint8_t>(family);
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = kPeerSocketStates;
  ask.request.id = id;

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
    inet_diag_msg found{};
    std::memcpy(&found, NLMSG_DATA(header), sizeof found);
    return found;
  }
}

}  // namespace

bool IsOwnAddress(const sockaddr_storage& mapped) {
  const sockaddr_storage address = Unmapped(mapped);
  if (address.ss_family == AF_INET && (ntohl(V4(address).sin_addr.s_addr) >> 24) == 127) return true;
  if (address.ss_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&V6(address).sin6_addr)) return true;
  if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return false;
  // Only an address of this host can be bound to.
  const int fd = ::socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_storage any = address;
  if (any.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in&>(any).sin_port = 0;
  } else {
    reinterpret_cast<sockaddr_in6&>(any).sin6_port = 0;
  }
  const socklen_t length = any.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), length) == 0;
  ::close(fd);
  return bound;
}

std::optional<uid_t> LocalPeerOwner(const sockaddr_storage& mappedPeer, const sockaddr_storage& mappedLocal) {
  const sockaddr_storage peer = Unmapped(mappedPeer), local = Unmapped(mappedLocal);
  if (peer.ss_family != local.ss_family || (peer.ss_family != AF_INET && peer.ss_family != AF_INET6)) {
    return std::nullopt;
  }
  if (!IsOwnAddress(peer)) return std::nullopt;
  const inet_diag_sockid asked = PeerSocketId(peer, local);
  const std::optional<inet_diag_msg> found = AskKernel(peer.ss_family, asked);
  // The kernel answers with a listener when no connected socket has these
  // ends; a closed socket has no inode (its owner reads as user 0).
  if (!found || (kPeerSocketStates & (1u << found->idiag_state)) == 0 ||
      !SameEnds(asked, AsAsked(peer.ss_family, *found)) ||
      found->idiag_inode == 0) {
    return std::nullopt;
  }
  return found->idiag_uid;
}

bool PeerMayUseThisUsersListener(int fd) {
  sockaddr_storage peer{}, local{};
  socklen_t peerLength = sizeof peer, localLength = sizeof local;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
    return false;
  }
  if (!IsOwnAddress(peer)) return true;
  const std::optional<uid_t> owner = LocalPeerOwner(peer, local);
  return owner && *owner == ::geteuid();
}

}  // namespace ownership
