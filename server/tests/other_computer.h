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
#include <vector>

#include "testing/loopback_ports.h"

namespace remote_test {

class OtherComputer {
 public:
  // Prepares the other computer's registry in `folder`, its server
  // listening on `address`, leaving the registry `clientRegistry` in use
  // again; error() says what failed.
  OtherComputer(const std::filesystem::path& folder, const std::string& clientRegistry,
                std::string address = "127.0.0.1");
  // Stops the daemon.
  ~OtherComputer();
  void Stop();
  // Sets a number among its server's settings, read when the daemon starts.
  void SetServerNumber(const char* name, std::uint32_t value);
  // Sets the addresses its server listens on (the first IPv4 one, or the
  // address given at construction, is where Start looks whether it listens).
  void SetServerAddresses(const std::vector<std::string>& addresses);
  // A computer whose server stops in its tracks (a machine swapping, a
  // debugger's break): its daemon is stopped, connections still queue at its
  // port; false lets it go on.
  void Freeze(bool frozen);
  // What the daemon wrote to its standard error.
  std::string Log() const;

  // Starts the daemon, through `launcher` when given (a program and its
  // arguments that end by running the daemon in the same process, such as
  // nsenter into another network namespace), and waits until it accepts
  // connections on its address.
  bool Start(const std::vector<std::string>& launcher = {});
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return ports_.commandPort(); }
  const std::string& address() const { return address_; }
  // The CPU time its daemon has used so far, in seconds.
  double CpuSeconds() const;
  // The threads its daemon runs now.
  int Threads() const;
  // A copy of its secret, as an administrator would hand it to a client
  // (only there once the daemon has made it on its first start).
  const std::filesystem::path& secretFile() const { return secret_; }

 private:
  std::filesystem::path folder_;
  std::string clientRegistry_;
  std::filesystem::path secret_;
  std::string address_;
  test_support::LoopbackPortPair ports_;
  pid_t daemon_ = -1;
  std::string error_;
};

// Records `computer` under the configured remote computers of the registry
// in use: its address, port and secret file.
void ConfigureComputer(const std::string& computer, std::uint16_t port, const std::filesystem::path& secretFile,
                       const std::string& address = "127.0.0.1");

// Whether something accepts TCP connections on address:port (IPv4).
bool Accepts(const std::string& address, std::uint16_t port);

// Runs qvnregsvr on `module` against the registry file `registryFile`.
bool RegisterModule(const std::string& registryFile, const std::string& module);

}  // namespace remote_test
