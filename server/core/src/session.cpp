#include "session.h"

#include <exception>
#include <vector>

namespace server {

Session::~Session() { ReleaseDevices(); }

DWORD Session::ScanLength(LONG handle) const {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? 0 : found->second;
}

void Session::Run() {
  std::vector<std::uint8_t> payload;
  try {
    for (;;) {
      const std::uint8_t op = channel_->ReceiveFrame(payload);
      remote::FrameReader request(payload);
      remote::FrameWriter reply;
      Serve(*this, op, request, reply);
      channel_->SendFrame(static_cast<std::uint8_t>(op | remote::kReplyBit), reply);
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
}

}  // namespace server
