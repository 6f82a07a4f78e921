// A stand-in for another computer's server on loopback, treating each
// connection as its script says, and the project's client's call to it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/remote_client/remote_link.h"
#include "remote/greeting.h"
#include "remote/secret.h"
#include "remote/secure_channel.h"
#include "remote/settings.h"

namespace remote_test {

using std::chrono::milliseconds;

// What the stand-in does with one connection, `after` its acceptance.
enum class Act {
  kClose,               // closes it
  kHold,                // holds it, silent, till the stand-in ends
  kHandshakeThenClose,  // ends the TLS handshake, then closes with no greeting
  kHandshakeThenHold,   // ends the TLS handshake, then holds it with no greeting till the stand-in ends
  kServe,               // ends the TLS handshake, then greets it as served
  kServeLate,           // silent till `after`, then ends the handshake and greets it as served
  kTellBusy,            // ends the TLS handshake, then greets it as busy
  kGreetOddly,          // ends the TLS handshake, then greets with a word the protocol does not have
  kBeginThenHold,       // begins a TLS answer (part of a ServerHello record), then holds it
  kGarble,              // answers in another protocol, then holds it
};
struct Step {
  Act act;
  milliseconds after{0};
};

// A loopback listener that treats its n-th connection as the script's n-th
// step, and those beyond as its last.
class StandIn {
 public:
  StandIn(std::vector<Step> script, const remote::Secret& secret) : script_(std::move(script)), secret_(secret) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(listener_, 16) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    acceptor_ = std::thread([this] { AcceptAll(); });
  }
  ~StandIn() {
    {
      const std::lock_guard guard(lock_);
      ending_ = true;
      for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    woken_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& each : connections_) each.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  void AcceptAll() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      const std::size_t n = static_cast<std::size_t>(accepted_++);
      const Step step = script_[std::min(n, script_.size() - 1)];
      const std::lock_guard guard(lock_);
      if (ending_) {
        ::close(fd);
        return;
      }
      open_.push_back(fd);
      connections_.emplace_back([this, fd, step] { Treat(fd, step); });
    }
  }

  // Waits `span`, or till the stand-in ends; false when it ends.
  bool Wait(milliseconds span) {
    std::unique_lock guard(lock_);
    return !woken_.wait_for(guard, span, [&] { return ending_; });
  }

  void Treat(int fd, const Step& step) {
    if (step.act == Act::kClose || step.act == Act::kHold) {
      Wait(step.act == Act::kHold ? milliseconds(std::chrono::hours(1)) : step.after);
      return Forget(fd);
    }
    if (step.act == Act::kServeLate && !Wait(step.after)) return Forget(fd);
    if (step.act == Act::kGarble || step.act == Act::kBeginThenHold) {
      constexpr char kOther[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
      // A handshake record's header promising 64 bytes, and the first two.
      constexpr char kBegun[] = {0x16, 0x03, 0x03, 0x00, 0x40, 0x02, 0x00};
      [[maybe_unused]] const ssize_t sent =
          step.act == Act::kGarble ? ::send(fd, kOther, sizeof kOther - 1, MSG_NOSIGNAL)
                                   : ::send(fd, kBegun, sizeof kBegun, MSG_NOSIGNAL);
      Wait(milliseconds(std::chrono::hours(1)));
      return Forget(fd);
    }
    // The channel owns a socket of its own; the stand-in may shut this one.
    const int own = ::dup(fd);
    std::string error;
    auto channel = remote::SecureChannel::Accept(own, secret_, &error, std::chrono::seconds(10));
    const milliseconds after = step.act == Act::kServeLate ? milliseconds(0) : step.after;
    if (channel && step.act == Act::kHandshakeThenHold) {
      Wait(milliseconds(std::chrono::hours(1)));
    } else if (channel && step.act == Act::kGreetOddly) {
      try {
        remote::SendGreeting(*channel, static_cast<remote::Greeting>(7));
      } catch (const std::exception&) {
      }
    } else if (channel && step.act == Act::kTellBusy && Wait(after)) {
      try {
        remote::SendGreeting(*channel, remote::Greeting::kBusy, "no more than 1 at once");
      } catch (const std::exception&) {
      }
    } else if (channel && (step.act == Act::kServe || step.act == Act::kServeLate) && Wait(after)) {
      try {
        remote::SendGreeting(*channel, remote::Greeting::kServed);
        // Served till the client goes.
        std::vector<std::uint8_t> payload;
        channel->ReceiveFrame(payload);
      } catch (const std::exception&) {
      }
    }
    Forget(fd);
  }

  void Forget(int fd) {
    const std::lock_guard guard(lock_);
    std::erase(open_, fd);
    ::close(fd);
  }

  std::vector<Step> script_;
  remote::Secret secret_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::mutex lock_;
  std::condition_variable woken_;
  bool ending_ = false;
  std::vector<int> open_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

struct Outcome {
  bool served = false;
  std::string error;
  milliseconds took{0};
  int connections = 0;
  std::uint16_t port = 0;
};

// The project's client's call to `address`:`port` with `callSeconds`, the
// secret in `secretFile`.
inline Outcome CallComputer(const std::string& address, std::uint16_t port, const std::filesystem::path& secretFile,
                            std::uint32_t callSeconds) {
  remote::ComputerSettings computer;
  computer.name = "STANDIN";
  computer.address = address;
  computer.port = port;
  computer.secretFile = secretFile;
  computer.callSeconds = callSeconds;
  Outcome outcome;
  outcome.port = port;
  const auto start = std::chrono::steady_clock::now();
  outcome.served = quendo::RemoteLink::Connect(computer, remote::Strictness::kStandard, &outcome.error) != nullptr;
  outcome.took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  return outcome;
}

}  // namespace remote_test
