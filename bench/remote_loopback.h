// The benches' "other computer": this process's simulated machine served by
// the remote-device server on an ephemeral loopback port, from a thread of
// its own, and "LOOP" configured as the computer it serves. Made once.
//
// Needs QVN_REGSVR and QUENDO_SERVER_MODULE defined as the paths of the
// registration tool and the server's class module.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "registry/reg_helpers.h"
#include "remote/secret.h"
#include "remote/settings.h"
#include "road_machine.h"
#include "server/device_server.h"

namespace road_bench {

struct Loopback {
  SimulatedMachine machine;
  Apartment apartment;
  std::unique_ptr<server::DeviceServer> server;
  remote::Secret secret{};  // the server's, as its keyed clients hold it
  std::string error;

  Loopback() {
    if (!machine.error().empty()) {
      error = machine.error();
      return;
    }
    const std::string registry = std::getenv("VORQ_REGISTRY");
    const std::string command =
        "VORQ_REGISTRY='" + registry + "' '" + QVN_REGSVR + "' '" + QUENDO_SERVER_MODULE + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
      error = "the server's class was not registered";
      return;
    }
    remote::ServerSettings settings;
    settings.addresses = {"127.0.0.1"};
    settings.port = 0;
    settings.secretFile = machine.folder() / "server.key";
    server = server::DeviceServer::Start(settings, &error);
    if (!server) return;
    const remote::SecretResult read = remote::ReadSecret(settings.secretFile);
    if (!read.secret) {
      error = read.error;
      return;
    }
    secret = *read.secret;
    const std::string key = std::string(remote::kComputersKey) + "\\LOOP";
    registry::WriteString(HKEY_LOCAL_MACHINE, key, "Address", "127.0.0.1");
    registry::WriteDword(HKEY_LOCAL_MACHINE, key, "Port", server->port());
    registry::WriteString(HKEY_LOCAL_MACHINE, key, "SecretFile", settings.secretFile.string());
  }
};

inline Loopback& Shared() {
  static Loopback loopback;
  return loopback;
}

}  // namespace road_bench
