// The addresses of a computer given by name or number, within a caller's
// bound whatever the name servers do.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace remote {

struct FoundAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = 0;
  int socktype = 0;
  int protocol = 0;
};

// The stream addresses of `host` with `port`, by `deadline`; empty with the
// reason in `error`. A name is looked up on a thread of its own, at most
// one at a time for each name: callers that come while it runs wait on it,
// each no longer than its own deadline. A lookup its callers gave up ends
// in the resolver's own time (a name server that never answers holds it far
// longer than a call), and only then may the name be looked up again, so
// callers freed at their bound leave one thread and its socket per name,
// however many they are.
std::vector<FoundAddress> LookUp(const std::string& host, std::uint16_t port,
                                 std::chrono::steady_clock::time_point deadline, std::string* error);

}  // namespace remote
