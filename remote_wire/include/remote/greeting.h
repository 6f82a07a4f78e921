// The server's first frame on every authenticated connection: whether it
// serves this client or is busy. A client that gets no greeting in time, or
// a busy one, has no session.
#pragma once

#include <chrono>
#include <string>

#include "remote/secure_channel.h"

namespace remote {

inline constexpr std::uint8_t kGreetingKind = 0x7F | kReplyBit;

enum class Greeting : std::uint32_t {
  kServed = 0,
  kBusy = 1,
};

// Throws ChannelClosed. `why` says what is full when busy.
void SendGreeting(SecureChannel& channel, Greeting greeting, const std::string& why = {});
// Waits up to `bound` for the greeting; false with the reason in `error`
// unless the server serves this client. `failure`, when given, is told its
// kind: the server said it is busy, closed the connection before any
// greeting (its handshake stage gave the place to a newcomer as the
// handshake ended), sent none within `bound`, or broke the protocol. No
// request was sent on it either way.
bool ReceiveGreeting(SecureChannel& channel, std::chrono::milliseconds bound, std::string* error,
                     Failure* failure = nullptr);

}  // namespace remote
