/*
 * Carries the server's first word to a client after the handshake: one frame holding a greeting
 * code and a reason text. The receiver waits for it under a deadline set on the channel and
 * reports success only for kServed. Other outcomes become a Failure kind, which decides on a
 * retry, and a text for people.
 */
#include "remote/greeting.h"

#include <vector>

namespace remote {

namespace {

// Both ends use this limit: the sender cuts a reason of 250 bytes to its first 200, since the
// receiver refuses a longer one as malformed.
constexpr std::size_t kLongestReason = 200;

}  // namespace

void SendGreeting(SecureChannel& channel, Greeting greeting, const std::string& why) {
  FrameWriter payload;
  payload.U32(static_cast<std::uint32_t>(greeting));
  payload.Text(why.substr(0, kLongestReason));
  channel.SendFrame(kGreetingKind, payload);
}

bool ReceiveGreeting(SecureChannel& channel, std::chrono::milliseconds bound, std::string* error, Failure* failure) {
  Failure kind = Failure::kNone;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  channel.SetDeadline(deadline);
  try {
    std::vector<std::uint8_t> bytes;
    const std::uint8_t received = channel.ReceiveFrame(bytes);
    // Lifted as soon as the frame is in, because the successful return below skips the reset at
    // the end and the session's later calls would inherit this bound.
    channel.SetDeadline(std::nullopt);
    FrameReader payload(bytes);
    if (received != kGreetingKind) throw MalformedFrame("no greeting");
    const std::uint32_t greeting = payload.U32();
    const std::string why = payload.Text(kLongestReason);
    payload.ExpectEnd();
    if (greeting == static_cast<std::uint32_t>(Greeting::kServed)) return true;
    const bool toldBusy = greeting == static_cast<std::uint32_t>(Greeting::kBusy);
    kind = toldBusy ? Failure::kToldBusy : Failure::kBadGreeting;
    *error = toldBusy ? "the server is busy (" + why + ")" : "the server did not greet as it should";
  } catch (const ChannelClosed& e) {
    // A passed deadline and a closed connection both arrive as ChannelClosed, so the clock tells
    // them apart.
    if (std::chrono::steady_clock::now() >= deadline) {
      // The server greets at once after the handshake: silence is a
      // connection it dropped, its close lost on the way.
      kind = Failure::kNoGreeting;
      *error = "no greeting came from the server in time (the server may be busy)";
    } else {
      kind = Failure::kClosedBeforeGreeting;
      *error = std::string("the server closed the connection before serving it: ") + e.what();
    }
  } catch (const MalformedFrame& e) {
    kind = Failure::kBadGreeting;
    *error = std::string("the server does not speak this protocol: ") + e.what();
  }
  // Reached only on failure; a served client's `failure` is left as it was.
  if (failure) *failure = kind;
  channel.SetDeadline(std::nullopt);
  return false;
}

}  // namespace remote
