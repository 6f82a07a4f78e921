// TCP connections for drivers, in place of the kernel transport interface:
// connect to a peer, listen and accept, send and receive, each blocking with
// a bound. Addresses are IPv4 in host order (a.b.c.d is a<<24 | b<<16 |
// c<<8 | d); time-outs are milliseconds of host time (kernel/clock.h).
//
// One thread uses a connection at a time, except that TcpDisconnect (and
// TcpStopListening) may be called from another thread to wake a blocked
// call; TcpClose / TcpCloseListener free the object once nobody uses it.
#pragma once

#include "kernel/ntstatus.h"

namespace kernel {

struct TcpConnection;
struct TcpListener;

inline constexpr ULONG MakeIpv4(UCHAR a, UCHAR b, UCHAR c, UCHAR d) {
  return (ULONG{a} << 24) | (ULONG{b} << 16) | (ULONG{c} << 8) | d;
}
inline constexpr ULONG kLoopback = MakeIpv4(127, 0, 0, 1);

// Where port `port` of the simulated network lies on this host: moved onto
// the user's own block of ports (kernel/simulated_network.h), or by
// QUENDO_PORT_SHIFT when it is set, so that processes side by side (test
// programs under ctest) each have a network of their own, while the drivers
// and the simulated units keep their fixed port numbers. TcpConnect and
// TcpListen take ports of the simulated network.
USHORT SimulatedNetworkPort(USHORT port);

// STATUS_CONNECTION_REFUSED, STATUS_HOST_UNREACHABLE, STATUS_IO_TIMEOUT.
NTSTATUS TcpConnect(ULONG address, USHORT port, ULONG timeoutMs, TcpConnection** connection);

// address 0 listens on every interface; port 0 takes a free port (see
// TcpListenerPort). STATUS_ADDRESS_ALREADY_EXISTS when the port is taken.
NTSTATUS TcpListen(ULONG address, USHORT port, TcpListener** listener);
USHORT TcpListenerPort(const TcpListener* listener);
// The address the listener is bound to; 0 for every interface.
ULONG TcpListenerAddress(const TcpListener* listener);
// Waits for a connection; with expectedPeer not 0, connections from other
// addresses are closed and the wait goes on, and so are connections from
// this host whose socket is not this user's (ownership/peer_owner.h). STATUS_IO_TIMEOUT, or
// STATUS_CANCELLED after TcpStopListening.
NTSTATUS TcpAccept(TcpListener* listener, ULONG timeoutMs, ULONG expectedPeer, TcpConnection** connection);
void TcpStopListening(TcpListener* listener);
void TcpCloseListener(TcpListener* listener);

// Sends all of the data, or fails: STATUS_IO_TIMEOUT (some may have gone),
// STATUS_CONNECTION_RESET, STATUS_CONNECTION_DISCONNECTED.
NTSTATUS TcpSend(TcpConnection* connection, const void* data, ULONG length, ULONG timeoutMs);
// Receives what has arrived, at least one byte: STATUS_IO_TIMEOUT when none
// came in time, STATUS_GRACEFUL_DISCONNECT when the peer closed (or
// TcpDisconnect was called), STATUS_CONNECTION_RESET.
NTSTATUS TcpReceive(TcpConnection* connection, void* buffer, ULONG length, ULONG timeoutMs, ULONG* received);
// Receives exactly `length` bytes within the time-out; *received says how
// many came when it fails.
NTSTATUS TcpReceiveAll(TcpConnection* connection, void* buffer, ULONG length, ULONG timeoutMs, ULONG* received);
ULONG TcpPeerAddress(const TcpConnection* connection);
USHORT TcpLocalPort(const TcpConnection* connection);
// The address of the interface the connection goes out on (0 if unknown):
// where this host is reached by that peer.
ULONG TcpLocalAddress(const TcpConnection* connection);
// Shuts both directions down; a blocked receive returns.
void TcpDisconnect(TcpConnection* connection);
// The release half of a disconnect: nothing more is sent; what the peer
// still sends is received up to its own close.
void TcpRelease(TcpConnection* connection);
void TcpClose(TcpConnection* connection);

}  // namespace kernel
