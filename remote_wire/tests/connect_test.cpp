// A client's connection to a computer that never answers ends at its
// deadline instead of after the kernel's own retries (minutes).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "raw_tls_client.h"
#include "remote/secure_channel.h"

namespace {

// A loopback listener on a free port.
int LoopbackListener(int queue, sockaddr_in& address) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed port makes bind pick a free one, and getsockname, last in the chain, writes it back
  // into `address` in network byte order, so callers take it with ntohs. A failed socket() needs
  // no check of its own: bind on -1 fails and leads to the same -1.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, queue) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A loopback listener whose queue of new connections is full: it answers no
// further connection request, as a computer that is down.
class Unanswering {
 public:
  Unanswering() {
    sockaddr_in address{};
    listener_ = LoopbackListener(0, address);
    if (listener_ < 0) return;
    // A queue of 0 holds one connection, never accepted.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The kernel completes this connect without an accept, which fills the queue. The port is set
    // just on success, so a port other than 0 tells the test that the listener is set up and its
    // queue taken.
    if (::connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~Unanswering() {
    ::close(filler_);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  // Both descriptors have to stay open while the port is in use: closing the listener would have
  // connections refused at once instead of unanswered. Where setup stopped early they are still
  // -1, on which close merely fails.
  int listener_ = -1;
  int filler_ = -1;
  std::uint16_t port_ = 0;
};

TEST(ClientConnect, AComputerThatNeverAnswersIsGivenUpAtTheDeadline) {
  const Unanswering computer;
  ASSERT_NE(computer.port(), 0);
  std::string error;
  // Runs on a thread of its own so that a connect that hangs fails the wait below. The future is
  // declared after `computer` and `error`, and its destructor waits for the call, so what the
  // lambda captures by reference outlives it even when an ASSERT returns early.
  auto connecting = std::async(std::launch::async, [&] {
    return remote::SecureChannel::Connect("127.0.0.1", computer.port(), remote::Secret{},
                                          remote::Strictness::kStandard, &error, std::chrono::milliseconds(200));
  });
  // 30 seconds leave a slow machine ample room beyond the 200 ms asked for, yet stay below the
  // roughly two minutes Linux by default spends on repeating a connection request.
  ASSERT_EQ(connecting.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "still connecting long after its deadline";
  EXPECT_EQ(connecting.get(), nullptr);
  EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + std::to_string(computer.port()) + ": no answer in time");
}

TEST(ClientConnect, AComputerThatAnswersIsConnectedAndAuthenticated) {
  sockaddr_in address{};
  const int listener = LoopbackListener(1, address);
  ASSERT_GE(listener, 0);
  const remote::Secret secret{7, 1, 1};
  std::string serverError;
  // The handshake needs both ends at work at the same time, so the server's half runs on another
  // thread while Connect runs on this one.
  auto serving = std::async(std::launch::async, [&]() -> std::unique_ptr<remote::SecureChannel> {
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) return nullptr;
    return remote::SecureChannel::Accept(accepted, secret, &serverError);
  });
  std::string error;
  const auto client = remote::SecureChannel::Connect("127.0.0.1", ntohs(address.sin_port), secret,
                                                     remote::Strictness::kStandard, &error);
  ASSERT_TRUE(client) << error;
  ASSERT_EQ(serving.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const auto server = serving.get();
  ::close(listener);
  ASSERT_TRUE(server) << serverError;

  // Both ways, without a deadline: the connected socket waits by itself.
  const std::pair<remote::SecureChannel*, remote::SecureChannel*> ways[] = {{client.get(), server.get()},
                                                                           {server.get(), client.get()}};
  // One thread can send and then receive because a frame this small fits the socket's buffers. The
  // pointers are borrowed: `client` and `server` keep the channels.
  for (const auto& [from, to] : ways) {
    remote::FrameWriter frame;
    frame.U32(4711);
    from->SendFrame(0x21, frame);
    std::vector<std::uint8_t> payload;
    ASSERT_EQ(to->ReceiveFrame(payload), 0x21);
    EXPECT_EQ(remote::FrameReader(payload).U32(), 4711u);
  }
}

// One handshake on the server's side against what `client` does on a
// loopback port: the server's reason for not serving it.
std::string ServerRefusal(const remote::Secret& secret, const std::function<void(std::uint16_t)>& client) {
  sockaddr_in address{};
  const int listener = LoopbackListener(1, address);
  if (listener < 0) return "no listener";
  std::string error = "served";
  auto serving = std::async(std::launch::async, [&] {
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // A refusal leaves Accept's reason in `error`; success sets it to "served" again, whatever
    // Accept may have written there.
    if (accepted >= 0 && remote::SecureChannel::Accept(accepted, secret, &error)) error = "served";
  });
  // The client runs to its end on this thread first. It has to connect, or accept4 would go on
  // blocking and the wait below with it; after the wait `error` can be read without a race.
  client(ntohs(address.sin_port));
  serving.wait();
  ::close(listener);
  return error;
}

// A TLS 1.2 client with the key `secret` that agrees only to ECDHE-PSK.
void Tls12Client(std::uint16_t port, const remote::Secret& secret) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0) {
    // Starts from GnuTLS's NORMAL set, drops its protocol versions and key exchanges and adds back
    // one of each. The result is ignored, as the server's account of the handshake is what counts.
    remote_test::RawTlsHandshake(fd, secret, "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+ECDHE-PSK");
  }
  ::close(fd);
}

TEST(ServerHandshake, SaysWhatThePeerDidAsTheServerSeesIt) {
  const remote::Secret secret{7, 1, 1};
  const remote::Secret other{7, 1, 2};
  struct Case {
    const char* what;
    std::function<void(std::uint16_t)> client;
    std::string said;
  } cases[] = {
      {"a client with another key",
       [&](std::uint16_t port) {
         std::string error;
         remote::SecureChannel::Connect("127.0.0.1", port, other, remote::Strictness::kStandard, &error);
       },
       remote::kWrongKey},
      {"a TLS 1.2 client with another key", [&](std::uint16_t port) { Tls12Client(port, other); }, remote::kWrongKey},
      {"a TLS 1.2 client with the key", [&](std::uint16_t port) { Tls12Client(port, secret); }, "served"},
      {"a peer that closes at once",
       [](std::uint16_t port) {
         const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_in server{};
         server.sin_family = AF_INET;
         server.sin_port = htons(port);
         server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
         ::close(fd);
       },
       "the peer closed the connection during its TLS handshake"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerRefusal(secret, c.client), c.said) << c.what;
}

}  // namespace
