// One client's connection: its requests, answered in order, and the device
// handles it opened, which are released when it ends however it ends.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "remote/frame.h"
#include "remote/secure_channel.h"
#include "vorq/vorq.h"

namespace server {

class Session {
 public:
  explicit Session(std::unique_ptr<remote::SecureChannel> channel) : channel_(std::move(channel)) {}
  ~Session();
  // Serves until the client leaves, the connection fails, a frame breaks
  // the protocol, a request or its reply takes longer than `exchange`, or
  // nothing comes for `idle` while no acquisition of this connection runs.
  void Run(std::chrono::milliseconds idle, std::chrono::milliseconds exchange);
  // Ends the connection from another thread.
  void Stop() noexcept { channel_->Shutdown(); }

  // What the calls need of the connection.
  bool Owns(LONG handle) const { return handles_.contains(handle); }
  void Opened(LONG handle) { handles_[handle] = 0; }
  void Closed(LONG handle) {
    handles_.erase(handle);
    running_.erase(handle);
  }
  // An armed device or a running transfer keeps the connection from idling.
  void SetRunning(LONG handle, bool running) {
    if (running) {
      running_.insert(handle);
    } else {
      running_.erase(handle);
    }
  }
  void SetScanLength(LONG handle, DWORD length) { handles_[handle] = length; }
  DWORD ScanLength(LONG handle) const;

 private:
  void ReleaseDevices() noexcept;

  std::unique_ptr<remote::SecureChannel> channel_;
  std::map<LONG, DWORD> handles_;  // opened here -> samples per scan
  std::set<LONG> running_;
};

// Answers one request of kind `op` into `reply`; throws remote::MalformedFrame.
void Serve(Session& session, std::uint8_t op, remote::FrameReader& request, remote::FrameWriter& reply);

}  // namespace server
