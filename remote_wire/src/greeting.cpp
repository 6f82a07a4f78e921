#include "remote/greeting.h"

#include <vector>

namespace remote {

namespace {

constexpr std::size_t kLongestReason = 200;

}  // namespace

void SendGreeting(SecureChannel& channel, Greeting greeting, const std::string& why) {
  FrameWriter payload;
  payload.U32(static_cast<std::uint32_t>(greeting));
  payload.Text(why.substr(0, kLongestReason));
  channel.SendFrame(kGreetingKind, payload);
}

bool ReceiveGreeting(SecureChannel& channel, std::chrono::milliseconds bound, std::string* error, bool* busy) {
  if (busy) *busy = false;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  channel.SetDeadline(deadline);
  try {
    std::vector<std::uint8_t> bytes;
    const std::uint8_t kind = channel.ReceiveFrame(bytes);
    channel.SetDeadline(std::nullopt);
    FrameReader payload(bytes);
    if (kind != kGreetingKind) throw MalformedFrame("no greeting");
    const std::uint32_t greeting = payload.U32();
    const std::string why = payload.Text(kLongestReason);
    payload.ExpectEnd();
    if (greeting == static_cast<std::uint32_t>(Greeting::kServed)) return true;
    const bool toldBusy = greeting == static_cast<std::uint32_t>(Greeting::kBusy);
    if (busy) *busy = toldBusy;
    *error = toldBusy ? "the server is busy (" + why + ")" : "the server did not greet as it should";
  } catch (const ChannelClosed& e) {
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "no greeting came from the server in time";
    } else {
      if (busy) *busy = true;
      *error = std::string("the server closed the connection before serving it: ") + e.what();
    }
  } catch (const MalformedFrame& e) {
    *error = std::string("the server does not speak this protocol: ") + e.what();
  }
  channel.SetDeadline(std::nullopt);
  return false;
}

}  // namespace remote
