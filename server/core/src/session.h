// One client's connection: its requests, answered in order, and the device
// handles it opened, which are released when it ends however it ends.
#pragma once

#include <map>
#include <memory>

#include "remote/frame.h"
#include "remote/secure_channel.h"
#include "vorq/vorq.h"

namespace server {

class Session {
 public:
  explicit Session(std::unique_ptr<remote::SecureChannel> channel) : channel_(std::move(channel)) {}
  ~Session();
  // Serves until the client leaves, the connection fails or a frame breaks
  // the protocol.
  void Run();
  // Ends the connection from another thread.
  void Stop() noexcept { channel_->Shutdown(); }

  // What the calls need of the connection.
  bool Owns(LONG handle) const { return handles_.contains(handle); }
  void Opened(LONG handle) { handles_[handle] = 0; }
  void Closed(LONG handle) { handles_.erase(handle); }
  void SetScanLength(LONG handle, DWORD length) { handles_[handle] = length; }
  DWORD ScanLength(LONG handle) const;

 private:
  void ReleaseDevices() noexcept;

  std::unique_ptr<remote::SecureChannel> channel_;
  std::map<LONG, DWORD> handles_;  // opened here -> samples per scan
};

// Answers one request of kind `op` into `reply`; throws remote::MalformedFrame.
void Serve(Session& session, std::uint8_t op, remote::FrameReader& request, remote::FrameWriter& reply);

}  // namespace server
