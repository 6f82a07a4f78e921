// A client's connection to a computer that never answers ends at its
// deadline instead of after the kernel's own retries (minutes).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "remote/secure_channel.h"

namespace {

// A loopback listener whose queue of new connections is full: it answers no
// further connection request, as a computer that is down.
class Unanswering {
 public:
  Unanswering() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    // A queue of 0 holds one connection, never accepted.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  int listener_ = -1;
  int filler_ = -1;
  std::uint16_t port_ = 0;
};

TEST(ClientConnect, AComputerThatNeverAnswersIsGivenUpAtTheDeadline) {
  const Unanswering computer;
  ASSERT_NE(computer.port(), 0);
  std::string error;
  auto connecting = std::async(std::launch::async, [&] {
    return remote::SecureChannel::Connect("127.0.0.1", computer.port(), remote::Secret{},
                                          remote::Strictness::kStandard, &error, std::chrono::milliseconds(200));
  });
  ASSERT_EQ(connecting.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "still connecting long after its deadline";
  EXPECT_EQ(connecting.get(), nullptr);
  EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + std::to_string(computer.port()) + ": no answer in time");
}

}  // namespace
