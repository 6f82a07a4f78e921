// One connection to another computer's remote-device server, and the calls
// that cross it. Calls from several threads (the model's and a transfer
// thread) take turns: one request and its reply at a time, each within the
// computer's call deadline, so a server that stops answering holds a caller
// no longer than that and breaks the link.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "com/unknown.h"
#include "remote/hardware_calls.h"
#include "remote/secure_channel.h"
#include "remote/settings.h"

namespace quendo {

class RemoteLink : public std::enable_shared_from_this<RemoteLink> {
 public:
  // Connects and authenticates; nullptr with the reason in `error`.
  static std::shared_ptr<RemoteLink> Connect(const remote::ComputerSettings& computer, remote::Strictness strictness,
                                             std::string* error);

  // One request and its reply payload; false once the connection has failed
  // or the reply did not come in time (and for good: a link is not
  // reconnected under a running device).
  bool Exchange(remote::Op op, const remote::FrameWriter& request, std::vector<std::uint8_t>& reply);
  bool Broken() const;
  // Ends the connection (a reply that cannot be read).
  void Break() noexcept;
  const std::string& Computer() const { return computer_; }

 private:
  RemoteLink(std::unique_ptr<remote::SecureChannel> channel, std::string computer,
             std::chrono::milliseconds callTime)
      : channel_(std::move(channel)), computer_(std::move(computer)), callTime_(callTime) {}

  std::mutex lock_;  // one exchange at a time
  std::unique_ptr<remote::SecureChannel> channel_;
  // Read without the lock, so that a look at a link never waits behind a
  // call in flight.
  std::atomic<bool> broken_{false};
  std::string computer_;
  std::chrono::milliseconds callTime_;
};

// A hardware-API call made on the link's computer: the arguments as
// remote/hardware_calls.h carries them, the outputs filled from the reply.
// A connection that fails answers VYX_ERROR_CONNECTION_LOST.
template <class... Args>
LONG CallRemote(RemoteLink& link, remote::Op op, Args... args) {
  remote::FrameWriter request;
  (remote::ArgCodec<Args>::Request(request, args), ...);
  std::vector<std::uint8_t> payload;
  if (!link.Exchange(op, request, payload)) return remote::kConnectionLost;
  try {
    remote::FrameReader reply(payload);
    const LONG result = reply.I32();
    // A refused call (a handle the server does not know) answers its result only.
    if (!reply.AtEnd()) (remote::ArgCodec<Args>::Reply(reply, args), ...);
    reply.ExpectEnd();
    return result;
  } catch (const remote::MalformedFrame&) {
    link.Break();
    return remote::kConnectionLost;
  }
}

// A call whose request was built by hand (arrays): its result only.
LONG CallPrepared(RemoteLink& link, remote::Op op, const remote::FrameWriter& request);

// What a device or an installed-device list created for another computer
// holds as its "server": the link, kept alive as long as they live.
struct IRemoteComputer : IUnknown {
  static constexpr IID iid = com::Guid("6C0E8C38-5B6E-4F55-9E2B-8E4C1A6F0B21");
  using Base = IUnknown;
  virtual std::shared_ptr<RemoteLink> Link() = 0;

 protected:
  ~IRemoteComputer() = default;
};

// A new holder of `link`.
HRESULT WrapRemoteLink(std::shared_ptr<RemoteLink> link, IUnknown** holder);

}  // namespace quendo
