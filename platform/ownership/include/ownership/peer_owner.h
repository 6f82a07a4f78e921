// The local user behind a connection: every local client comes from one of
// the host's own addresses (loopback or not), and the kernel's socket table
// (sock_diag) knows who holds the peer's socket. Only the peer's own socket
// counts: the connection's exact four ends, a socket that is connected or
// closing, never a listener (which the kernel falls back to when no
// connected socket matches, so that a remote peer sent from the port of a
// wildcard listener would be taken for that listener's user).
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <optional>

namespace ownership {

// Whether `address` is one of this host's own (in the calling thread's
// network namespace): loopback, or an address of one of its interfaces.
bool IsOwnAddress(const sockaddr_storage& address);

// The user owning the peer's socket of the connection between `peer` and our
// `local` end (IPv4-mapped IPv6 addresses taken as the IPv4 they are), when
// the peer's address is this host's own and the kernel's table holds a
// connected or closing socket with exactly these ends. nullopt otherwise: a
// peer on another host, a socket closed already (a timewait entry or an
// orphan, which the kernel shows as user 0), and when the kernel does not
// answer. Each thread asks through a socket of its own, kept, which belongs
// to the network namespace the thread first asked in.
std::optional<uid_t> LocalPeerOwner(const sockaddr_storage& peer, const sockaddr_storage& local);

// Whether the connected socket `fd` may be served by a listener of this
// user's: a peer on another host may (whoever checks addresses checks it),
// a peer on this host only when its socket is this user's (the effective
// user's). Another local user, and a local peer whose owner cannot be told,
// may not.
bool PeerMayUseThisUsersListener(int fd);

}  // namespace ownership
