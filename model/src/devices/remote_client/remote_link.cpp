#include "devices/remote_client/remote_link.h"

#include <algorithm>
#include <thread>

#include "com/com_ptr.h"
#include "remote/greeting.h"

namespace quendo {

namespace {

constexpr int kBusyTries = 6;
constexpr std::chrono::milliseconds kFirstBusyPause{50};

class RemoteComputer final : public com::Object<IRemoteComputer> {
 public:
  explicit RemoteComputer(std::shared_ptr<RemoteLink> link) : link_(std::move(link)) {}
  std::shared_ptr<RemoteLink> Link() override { return link_; }

 private:
  std::shared_ptr<RemoteLink> link_;
};

}  // namespace

std::shared_ptr<RemoteLink> RemoteLink::Connect(const remote::ComputerSettings& computer,
                                                remote::Strictness strictness, std::string* error) {
  if (!computer.error.empty()) {
    *error = computer.error;
    return nullptr;
  }
  const remote::SecretResult secret = remote::ReadSecret(computer.secretFile);
  if (!secret.secret) {
    *error = secret.error;
    return nullptr;
  }
  // A busy server may have a place moments later (a session ends, a
  // handshake finishes): told so, or closed during the handshake, the
  // client tries again a few times after
  // a short, growing pause, as long as its call bound from the first try
  // lasts. Any other refusal (a wrong key, a server that is not ours) is final.
  using Clock = std::chrono::steady_clock;
  const std::chrono::milliseconds callTime = std::chrono::seconds(computer.callSeconds);
  const Clock::time_point givenUp = Clock::now() + callTime;
  std::chrono::milliseconds pause = kFirstBusyPause;
  std::unique_ptr<remote::SecureChannel> channel;
  for (int tries = 1;; ++tries) {
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(givenUp - Clock::now()),
                               std::chrono::milliseconds(1));
    // The first try has its usual bounds; a later one only what is left.
    const bool first = tries == 1;
    channel = remote::SecureChannel::Connect(computer.address, computer.port, *secret.secret, strictness, error,
                                             first ? remote::kClientConnectTime
                                                   : std::min(remote::kClientConnectTime, left));
    bool busy = false;
    if (!channel) {
      // A full server closes a newcomer before any TLS work, with no word.
      busy = error->rfind(remote::kClosedInHandshake, 0) == 0;
    } else if (remote::ReceiveGreeting(*channel, first ? callTime : left, error, &busy)) {
      break;
    }
    channel.reset();
    if (!busy || tries == kBusyTries || Clock::now() + pause >= givenUp) return nullptr;
    std::this_thread::sleep_for(pause);
    pause *= 2;
  }
  return std::shared_ptr<RemoteLink>(new RemoteLink(std::move(channel), computer.name, callTime));
}

bool RemoteLink::Exchange(remote::Op op, const remote::FrameWriter& request, std::vector<std::uint8_t>& reply) {
  const std::lock_guard guard(lock_);
  if (broken_) return false;
  try {
    channel_->SetDeadline(std::chrono::steady_clock::now() + callTime_);
    channel_->SendFrame(static_cast<std::uint8_t>(op), request);
    const std::uint8_t kind = channel_->ReceiveFrame(reply);
    if (kind == (static_cast<std::uint8_t>(op) | remote::kReplyBit)) return true;
  } catch (const remote::ChannelClosed&) {
  } catch (const remote::MalformedFrame&) {
  }
  broken_ = true;
  channel_->Shutdown();
  return false;
}

bool RemoteLink::Broken() const { return broken_; }

void RemoteLink::Break() noexcept {
  // Not under the lock: it ends a call in flight instead of waiting for it.
  broken_ = true;
  channel_->Shutdown();
}

LONG CallPrepared(RemoteLink& link, remote::Op op, const remote::FrameWriter& request) {
  std::vector<std::uint8_t> payload;
  if (!link.Exchange(op, request, payload)) return remote::kConnectionLost;
  try {
    remote::FrameReader reply(payload);
    const LONG result = reply.I32();
    reply.ExpectEnd();
    return result;
  } catch (const remote::MalformedFrame&) {
    link.Break();
    return remote::kConnectionLost;
  }
}

HRESULT WrapRemoteLink(std::shared_ptr<RemoteLink> link, IUnknown** holder) {
  if (!holder) return E_POINTER;
  *holder = nullptr;
  const CComPtr<IRemoteComputer> made(new (std::nothrow) RemoteComputer(std::move(link)));
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(holder));
}

}  // namespace quendo
