// Where the simulated network lies on this host. The drivers and the
// simulated units keep the port numbers of a real network (a unit's port
// pair n is 50001 + 2n and 50002 + 2n); on this host the whole network is
// moved by one shift, the same for every process of a user and different
// between users, so that one user's acquisitions never reach another user's
// simulated units. kernel::SimulatedNetworkPort (kernel/tcp.h) applies it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "kernel/nt_types.h"
#include "kernel/private_folder.h"

namespace kernel {

// Port pair 0's command port as the drivers number it.
inline constexpr USHORT kSimulatedNetworkBase = 50001;
// The ports a user's network is checked on when it is chosen: port pairs 0
// to 7, the default machine's pair 1 among them.
inline constexpr USHORT kSimulatedNetworkBlock = 16;

// Where user uid's network lies when no record can be kept.
USHORT UserNetworkFallbackPort(uid_t uid);

// The block of loopback ports a user's simulated network lies on, as
// recorded in the user's runtime folder (sim-network-ports): chosen at first
// use, kept while any process of the user holds it, and chosen again by the
// next process when none does and its ports are taken (a record left from
// before a reboot, a port another program took meanwhile). Choosing is one
// process at a time; a process holds the block for the object's life.
class UserNetworkBlock {
 public:
  // folder: the user's private runtime folder (none: the fallback).
  UserNetworkBlock(const PrivateFolder& folder, uid_t uid);
  ~UserNetworkBlock();
  UserNetworkBlock(const UserNetworkBlock&) = delete;
  UserNetworkBlock& operator=(const UserNetworkBlock&) = delete;

  // Where the network's port kSimulatedNetworkBase lies.
  USHORT firstPort() const { return firstPort_; }
  // Why the block is the fallback; empty when it was recorded.
  const std::string& problem() const { return problem_; }

 private:
  USHORT firstPort_;
  std::string problem_;
  int fd_ = -1;
};

}  // namespace kernel
