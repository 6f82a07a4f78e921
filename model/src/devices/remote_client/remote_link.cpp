#include "devices/remote_client/remote_link.h"

#include "com/com_ptr.h"
#include "remote/greeting.h"

namespace quendo {

namespace {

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
  std::unique_ptr<remote::SecureChannel> channel =
      remote::SecureChannel::Connect(computer.address, computer.port, *secret.secret, strictness, error);
  if (!channel) return nullptr;
  const std::chrono::milliseconds callTime = std::chrono::seconds(computer.callSeconds);
  if (!remote::ReceiveGreeting(*channel, callTime, error)) return nullptr;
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
