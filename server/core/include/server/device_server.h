// The remote-device server: serves this computer's installed devices to the
// models of other computers. It listens on the configured addresses
// (loopback unless configured), authenticates every connection with the
// installation's secret, and runs each connection's hardware-API calls
// against this computer's library, so a device opened remotely is locked
// against local openers like any other open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "remote/settings.h"

namespace server {

class DeviceServer {
 public:
  // Reads (or on first start makes) the secret and listens; nullptr with the
  // reason in `error` when either fails.
  static std::unique_ptr<DeviceServer> Start(const remote::ServerSettings& settings, std::string* error);
  // Stops listening, ends every connection (releasing the devices they hold)
  // and waits for them.
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  std::uint16_t port() const;

 private:
  struct State;
  explicit DeviceServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace server
