#include "devices/remote_client/remote_link.h"

#include <algorithm>
#include <random>
#include <thread>

#include "com/com_ptr.h"
#include "remote/greeting.h"

namespace quendo {

namespace {

// A busy server is tried again after a pause drawn at random between the
// first pause and three times the last one, at most the longest: pauses
// that grow, spread ever wider, so that clients turned away together (or
// by a peer that closes every connection) come back apart. Tries go on
// while the call bound lasts, never for a fixed count: a server full of
// the handshakes of many hosts starting together drains in its own time.
constexpr std::chrono::milliseconds kFirstBusyPause{50};
constexpr std::chrono::milliseconds kLongestBusyPause{2000};
// A try that ends this close to the call's end ended by the call's bound.
constexpr std::chrono::milliseconds kCallBoundSlack{50};

std::chrono::milliseconds NextPause(std::chrono::milliseconds last) {
  thread_local std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<std::chrono::milliseconds::rep> drawn(
      kFirstBusyPause.count(), std::max(last.count() * 3, kFirstBusyPause.count()));
  return std::min(std::chrono::milliseconds(drawn(random)), kLongestBusyPause);
}

// Whether a try's failure says the server had no room for it, which a
// moment later it may have; no request was sent on it, so trying again is
// safe. Closed with no word, no answer at all (a server that dropped it
// unanswered, its word of that lost on the way), an answer begun and not
// ended (a server too loaded to finish it), told busy, closed after the
// handshake with no greeting, or no greeting within its silence (dropped as
// the handshake ended, its close lost). Nothing else is tried again: a wrong
// key and another protocol are final, and so is a name that does not
// resolve and a computer that does not answer its connection (one that is
// switched off is not busy). A kind added to remote::Failure fails the
// build till it is decided here.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
bool TriedAgain(remote::Failure failure) {
  switch (failure) {
    case remote::Failure::kClosedInHandshake:
    case remote::Failure::kUnansweredHandshake:
    case remote::Failure::kUnfinishedHandshake:
    case remote::Failure::kToldBusy:
    case remote::Failure::kClosedBeforeGreeting:
    case remote::Failure::kNoGreeting:
      return true;
    case remote::Failure::kNone:
    case remote::Failure::kSetUp:
    case remote::Failure::kLookup:
    case remote::Failure::kConnect:
    case remote::Failure::kRefused:
    case remote::Failure::kBadGreeting:
      return false;
  }
  return false;
}
#pragma GCC diagnostic pop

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
  // handshake finishes): refused for want of room (TriedAgain), the client
  // tries again after a spread, growing pause, as long as the call bound
  // lasts. Any other refusal is final. The call bound holds
  // for the whole: every try's name lookup, connection, handshake and
  // greeting end within it.
  using Clock = std::chrono::steady_clock;
  const std::chrono::milliseconds callTime = std::chrono::seconds(computer.callSeconds);
  const Clock::time_point givenUp = Clock::now() + callTime;
  // Even the first pause is drawn: callers turned away at once come back
  // over a while, not at once again.
  std::chrono::milliseconds pause = NextPause(kFirstBusyPause);
  bool anyAnswered = false;
  std::string toldBusy;  // the server's last word that it is busy
  std::unique_ptr<remote::SecureChannel> channel;
  for (int tries = 1;; ++tries) {
    remote::ConnectReport report;
    channel = remote::SecureChannel::Connect(computer.address, computer.port, *secret.secret, strictness, error,
                                             remote::kClientConnectTime, givenUp, &report);
    if (channel) {
      // The server greets at once after the handshake: a short silence is
      // as good a sign of a dropped connection as a silent handshake.
      const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(givenUp - Clock::now()),
                                 std::chrono::milliseconds(1));
      if (remote::ReceiveGreeting(*channel, std::min(left, remote::kClientGreetingSilence), error, &report.failure)) {
        break;
      }
    }
    const bool busy = TriedAgain(report.failure);
    anyAnswered = anyAnswered || report.answered;
    if (report.failure == remote::Failure::kToldBusy) toldBusy = *error;
    channel.reset();
    // This try's bound was the call's (a wait bounded by it may wake a
    // little before it, its time-out taken in whole milliseconds).
    const Clock::time_point now = Clock::now();
    const bool cut = now + kCallBoundSlack >= givenUp;
    if (busy && !cut) {
      // The last pause ends where the bound leaves room for one more try:
      // a busy server is tried till the bound, not given up a pause early.
      std::this_thread::sleep_for(
          std::min(pause, std::chrono::ceil<std::chrono::milliseconds>(givenUp - now) - kCallBoundSlack));
      pause = NextPause(pause);
      continue;
    }
    const std::string bound = "the call bound of " + std::to_string(computer.callSeconds) + " s (CallSeconds)";
    if ((busy || cut) && !toldBusy.empty()) {
      // A server that said it was busy is busy still when a later try is cut
      // short or turned away (its handshake slowed by the load): its own
      // word stands.
      *error = toldBusy;
    } else if (busy && !anyAnswered) {
      // Closed, or left unanswered, every time before any TLS answer: what
      // our server does while its handshake stage stays full.
      *error = "the server is busy: none of " + std::to_string(tries) + " connections to " + computer.address + ":" +
               std::to_string(computer.port) + " got a TLS answer within " + bound +
               ", each closed or left unanswered (a peer that does not speak this server's protocol may do that "
               "too); the last: " + *error;
    } else if (busy) {
      *error = "the server is busy: none of " + std::to_string(tries) + " tries was served within " + bound +
               "; the last: " + *error;
    } else if (cut) {
      // Anything else says the bound ended it.
      *error = "no answer within " + bound + ": " + *error;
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
