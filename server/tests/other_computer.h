// "The other computer" of the remote tests: a registry of its own holding
// the default simulated machine's store, its server's settings (loopback, a
// held port, a secret file of its own) and the class registrations, a
// simulated machine of its own (the default one without its network unit,
// whose ports belong to the test process), and the quendo-server daemon
// running on all of it in a process of its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "testing/loopback_ports.h"

namespace remote_test {

class OtherComputer {
 public:
  // Prepares the other computer's registry in `folder`, leaving the registry
  // `clientRegistry` in use again; error() says what failed.
  OtherComputer(const std::filesystem::path& folder, const std::string& clientRegistry);
  // Stops the daemon.
  ~OtherComputer();

  // Starts the daemon and waits until it accepts connections.
  bool Start();
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return ports_.commandPort(); }
  // A copy of its secret, as an administrator would hand it to a client
  // (only there once the daemon has made it on its first start).
  const std::filesystem::path& secretFile() const { return secret_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path secret_;
  test_support::LoopbackPortPair ports_;
  pid_t daemon_ = -1;
  std::string error_;
};

// Records `computer` under the configured remote computers of the registry
// in use: its address, port and secret file.
void ConfigureComputer(const std::string& computer, std::uint16_t port, const std::filesystem::path& secretFile);

// Runs qvnregsvr on `module` against the registry file `registryFile`.
bool RegisterModule(const std::string& registryFile, const std::string& module);

}  // namespace remote_test
