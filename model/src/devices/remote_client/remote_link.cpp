#include "devices/remote_client/remote_link.h"

#include <algorithm>
#include <random>
#include <thread>

#include "com/com_ptr.h"
#include "remote/greeting.h"

namespace quendo {

namespace {

// A busy server is tried this often at most, after pauses growing from the
// first to the longest: together about five seconds, which a server full of
// handshakes of many hosts starting together drains in.
constexpr int kBusyTries = 10;
constexpr std::chrono::milliseconds kFirstBusyPause{50};
constexpr std::chrono::milliseconds kLongestBusyPause{1000};
// A try that ends this close to the call's end ended by the call's bound.
constexpr std::chrono::milliseconds kCallBoundSlack{50};

// A pause of about `pause`, a quarter shorter or longer at random: clients
// turned away together do not all come back together.
std::chrono::milliseconds Spread(std::chrono::milliseconds pause) {
  thread_local std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<std::chrono::milliseconds::rep> quarter(-pause.count() / 4, pause.count() / 4);
  return pause + std::chrono::milliseconds(quarter(random));
}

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
  // handshake finishes): told so, or closed before it greeted (no request
  // was sent, so trying again is safe), the client tries again after a
  // short, growing pause. Any other refusal (a wrong key, a server that is
  // not ours) is final. The call bound holds for the whole: every try's
  // connection, handshake and greeting end within it.
  using Clock = std::chrono::steady_clock;
  const std::chrono::milliseconds callTime = std::chrono::seconds(computer.callSeconds);
  const Clock::time_point givenUp = Clock::now() + callTime;
  std::chrono::milliseconds pause = kFirstBusyPause;
  bool anyAnswered = false;
  std::string toldBusy;  // the server's last word that it is busy
  std::unique_ptr<remote::SecureChannel> channel;
  for (int tries = 1;; ++tries) {
    bool answered = false;
    channel = remote::SecureChannel::Connect(computer.address, computer.port, *secret.secret, strictness, error,
                                             remote::kClientConnectTime, givenUp, &answered);
    bool busy = false;
    if (!channel) {
      // A full server closes a newcomer before any TLS work, with no word.
      busy = error->rfind(remote::kClosedInHandshake, 0) == 0;
    } else {
      const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(givenUp - Clock::now()),
                                 std::chrono::milliseconds(1));
      if (remote::ReceiveGreeting(*channel, left, error, &busy)) break;
    }
    anyAnswered = anyAnswered || answered;
    if (error->rfind("the server is busy", 0) == 0) toldBusy = *error;
    channel.reset();
    // This try's bound was the call's (a wait bounded by it may wake a
    // little before it, its time-out taken in whole milliseconds), or no time
    // is left for another.
    const bool cut = Clock::now() + kCallBoundSlack >= givenUp;
    const bool noTime = Clock::now() + pause >= givenUp;
    if (busy && tries < kBusyTries && !noTime) {
      std::this_thread::sleep_for(pause);
      pause = Spread(std::min(pause * 2, kLongestBusyPause));
      continue;
    }
    if (busy && !anyAnswered && tries > 1) {
      // Closed every time before any TLS answer: our server, full, does that
      // only for a while.
      *error = "the peer at " + computer.address + ":" + std::to_string(computer.port) + " closed each of " +
               std::to_string(tries) +
               " connections before any TLS answer: it does not speak this server's protocol (or the server "
               "stayed too busy to begin a handshake)";
    } else if ((cut || (busy && noTime)) && !toldBusy.empty()) {
      // A server that said it was busy is busy still when a later try is cut
      // short (its handshake slowed by the load): its own word stands.
      *error = toldBusy;
    } else if (cut || (busy && noTime)) {
      // Anything else says the bound ended it.
      *error = "no answer within the call bound of " + std::to_string(computer.callSeconds) +
               " s (CallSeconds): " + *error;
    }
    return nullptr;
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
