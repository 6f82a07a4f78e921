#include "session.h"

#include <exception>
#include <vector>

namespace server {

Session::~Session() { ReleaseDevices(); }

DWORD Session::ScanLength(LONG handle) const {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? 0 : found->second;
}

void Session::Run(std::chrono::milliseconds idle, std::chrono::milliseconds exchange) {
  std::vector<std::uint8_t> payload;
  try {
    for (;;) {
      if (!channel_->WaitForInput(idle)) {
        // A silent client holds nothing for ever, unless its acquisition runs.
        if (running_.empty()) break;
        continue;
      }
      channel_->SetDeadline(std::chrono::steady_clock::now() + exchange);
      const std::uint8_t op = channel_->ReceiveFrame(payload);
      channel_->SetDeadline(std::nullopt);
      remote::FrameReader request(payload);
      remote::FrameWriter reply;
      Serve(*this, op, request, reply);
      channel_->SetDeadline(std::chrono::steady_clock::now() + exchange);
      channel_->SendFrame(static_cast<std::uint8_t>(op | remote::kReplyBit), reply);
      channel_->SetDeadline(std::nullopt);
    }
  } catch (const remote::ChannelClosed&) {
    // The client left or the connection failed.
  } catch (const remote::MalformedFrame&) {
    // Only this connection ends; the server goes on serving the others.
  } catch (const std::exception&) {
    // Out of memory for a request: that connection ends too.
  }
  channel_->Shutdown();
  ReleaseDevices();
}

void Session::ReleaseDevices() noexcept {
  // A run the client left behind is stopped, and the device given back so
  // that local and other remote openers may have it.
  for (const auto& [handle, scanLength] : handles_) {
    vyxStopTransfer(handle);
    vyxDisarm(handle);
    vyxClose(handle);
  }
  handles_.clear();
  running_.clear();
}

}  // namespace server
