// TCP connections on loopback, with their time-outs.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "kernel/tcp.h"
#include "testing/host_clock.h"
#include "testing/loopback_ports.h"

namespace {

using namespace kernel;

constexpr ULONG kBoundMs = 10'000;

// Listeners on ports the kernel picks, reached by their numbers.
class Tcp : public ::testing::Test {
 protected:
  test_support::UnmovedNetwork unmoved_;
};

// A listener on a free loopback port and one accepted connection pair.
class TcpPair : public Tcp {
 protected:
  void SetUp() override {
    ASSERT_EQ(TcpListen(kLoopback, 0, &listener_), STATUS_SUCCESS);
    ASSERT_NE(TcpListenerPort(listener_), 0);
    ASSERT_EQ(TcpConnect(kLoopback, TcpListenerPort(listener_), kBoundMs, &client_), STATUS_SUCCESS);
    ASSERT_EQ(TcpAccept(listener_, kBoundMs, kLoopback, &server_), STATUS_SUCCESS);
  }
  void TearDown() override {
    TcpClose(client_);
    TcpClose(server_);
    TcpCloseListener(listener_);
  }
  TcpListener* listener_ = nullptr;
  TcpConnection* client_ = nullptr;
  TcpConnection* server_ = nullptr;
};

TEST_F(TcpPair, BytesTravelBothWays) {
  EXPECT_EQ(TcpPeerAddress(server_), kLoopback);
  const char frame[] = "\x01\x02super command";
  ASSERT_EQ(TcpSend(client_, frame, sizeof frame, kBoundMs), STATUS_SUCCESS);
  char received[sizeof frame] = {};
  ULONG count = 0;
  ASSERT_EQ(TcpReceiveAll(server_, received, sizeof received, kBoundMs, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, sizeof frame);
  EXPECT_EQ(std::memcmp(received, frame, sizeof frame), 0);

  ASSERT_EQ(TcpSend(server_, "ok", 2, kBoundMs), STATUS_SUCCESS);
  char reply[16];
  ASSERT_EQ(TcpReceive(client_, reply, sizeof reply, kBoundMs, &count), STATUS_SUCCESS);
  EXPECT_GE(count, 1u);
  EXPECT_LE(count, 2u);
}

TEST_F(TcpPair, ReceiveTimesOutWhenNothingComes) {
  char buffer[4];
  ULONG count = 99;
  const test_support::HostStopwatch waited;
  EXPECT_EQ(TcpReceive(server_, buffer, sizeof buffer, 30, &count), STATUS_IO_TIMEOUT);
  EXPECT_EQ(count, 0u);
  EXPECT_GE(waited.elapsed(), std::chrono::milliseconds(29));
  ASSERT_EQ(TcpSend(client_, "ab", 2, kBoundMs), STATUS_SUCCESS);
  EXPECT_EQ(TcpReceiveAll(server_, buffer, 4, 30, &count), STATUS_IO_TIMEOUT);
  EXPECT_EQ(count, 2u) << "what came before the time-out is reported";
}

TEST_F(TcpPair, PeerCloseAndDisconnectEndReceives) {
  char buffer[4];
  ULONG count = 0;
  std::thread closer([&] { TcpDisconnect(client_); });
  EXPECT_EQ(TcpReceive(server_, buffer, sizeof buffer, kBoundMs, &count), STATUS_GRACEFUL_DISCONNECT);
  closer.join();

  // A receive blocked on this side is woken by disconnecting it.
  std::thread waker([&] { TcpDisconnect(server_); });
  EXPECT_NE(TcpReceive(server_, buffer, sizeof buffer, kBoundMs, &count), STATUS_IO_TIMEOUT);
  waker.join();
}

// Both ends know their own address; a listener knows the one it is bound to.
TEST_F(TcpPair, ConnectionsAndListenersReportTheirLocalAddress) {
  EXPECT_EQ(TcpLocalAddress(client_), kLoopback);
  EXPECT_EQ(TcpLocalAddress(server_), kLoopback);
  EXPECT_EQ(TcpLocalPort(server_), TcpListenerPort(listener_));
  EXPECT_EQ(TcpListenerAddress(listener_), kLoopback);
  EXPECT_EQ(TcpLocalAddress(nullptr), 0u);
  EXPECT_EQ(TcpListenerAddress(nullptr), 0u);

  TcpListener* everywhere = nullptr;
  ASSERT_EQ(TcpListen(0, 0, &everywhere), STATUS_SUCCESS);
  EXPECT_EQ(TcpListenerAddress(everywhere), 0u);
  TcpCloseListener(everywhere);
}

TEST_F(Tcp, ConnectToAClosedPortIsRefused) {
  TcpListener* listener = nullptr;
  ASSERT_EQ(TcpListen(kLoopback, 0, &listener), STATUS_SUCCESS);
  const USHORT port = TcpListenerPort(listener);
  TcpCloseListener(listener);
  TcpConnection* connection = nullptr;
  EXPECT_EQ(TcpConnect(kLoopback, port, kBoundMs, &connection), STATUS_CONNECTION_REFUSED);
  EXPECT_EQ(connection, nullptr);
}

TEST_F(Tcp, AcceptTimesOutOrStops) {
  TcpListener* listener = nullptr;
  ASSERT_EQ(TcpListen(0, 0, &listener), STATUS_SUCCESS);
  TcpConnection* connection = nullptr;
  EXPECT_EQ(TcpAccept(listener, 20, 0, &connection), STATUS_IO_TIMEOUT);

  TcpListener* taken = nullptr;
  EXPECT_EQ(TcpListen(0, TcpListenerPort(listener), &taken), STATUS_ADDRESS_ALREADY_EXISTS);

  std::thread stopper([&] { TcpStopListening(listener); });
  EXPECT_EQ(TcpAccept(listener, kBoundMs, 0, &connection), STATUS_CANCELLED);
  stopper.join();
  TcpCloseListener(listener);
}

TEST_F(Tcp, AcceptOnlyTheExpectedPeer) {
  TcpListener* listener = nullptr;
  ASSERT_EQ(TcpListen(0, 0, &listener), STATUS_SUCCESS);
  TcpConnection* client = nullptr;
  ASSERT_EQ(TcpConnect(kLoopback, TcpListenerPort(listener), kBoundMs, &client), STATUS_SUCCESS);
  TcpConnection* accepted = nullptr;
  // Another unit's address: the loopback connection is turned away.
  EXPECT_EQ(TcpAccept(listener, 50, MakeIpv4(10, 0, 0, 7), &accepted), STATUS_IO_TIMEOUT);
  TcpClose(client);
  TcpCloseListener(listener);
}

}  // namespace
