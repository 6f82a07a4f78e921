#include "name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace remote {

namespace {

using Clock = std::chrono::steady_clock;

struct Lookup {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  int rc = 0;
  std::vector<FoundAddress> found;
};

// The lookups under way, one per name. Never destroyed: a lookup given up
// may end after the program's end has begun.
struct UnderWay {
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<Lookup>> lookups;
};
UnderWay& Lookups() {
  static auto* underWay = new UnderWay;
  return *underWay;
}

// getaddrinfo's IPv4 and IPv6 answers as addresses of our own, their port
// not set.
std::vector<FoundAddress> Copied(const addrinfo* list) {
  std::vector<FoundAddress> found;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    FoundAddress one;
    std::memcpy(&one.address, a->ai_addr, a->ai_addrlen);
    one.length = a->ai_addrlen;
    one.family = a->ai_family;
    one.socktype = a->ai_socktype;
    one.protocol = a->ai_protocol;
    if (one.family == AF_INET || one.family == AF_INET6) found.push_back(one);
  }
  return found;
}

// `found` with `port`, or the reason there is none in `error`.
std::vector<FoundAddress> WithPort(std::vector<FoundAddress> found, std::uint16_t port, const std::string& host,
                                   std::string* error) {
  if (found.empty()) *error = "cannot resolve " + host + ": no IPv4 or IPv6 address";
  for (FoundAddress& one : found) {
    if (one.family == AF_INET) {
      reinterpret_cast<sockaddr_in&>(one.address).sin_port = htons(port);
    } else {
      reinterpret_cast<sockaddr_in6&>(one.address).sin6_port = htons(port);
    }
  }
  return found;
}

// Resolves `host` and tells the lookup's callers; the name may then be
// looked up anew.
void Resolve(const std::shared_ptr<Lookup>& lookup, const std::string& host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &result);
  std::vector<FoundAddress> found = rc == 0 ? Copied(result) : std::vector<FoundAddress>{};
  if (result) ::freeaddrinfo(result);
  {
    UnderWay& underWay = Lookups();
    const std::lock_guard guard(underWay.lock);
    if (const auto it = underWay.lookups.find(host); it != underWay.lookups.end() && it->second == lookup) {
      underWay.lookups.erase(it);
    }
  }
  const std::lock_guard guard(lookup->lock);
  lookup->rc = rc;
  lookup->found = std::move(found);
  lookup->done = true;
  lookup->ended.notify_all();
}

// The lookup of `host` under way, begun now when there is none; nullptr
// with the reason in `error` when no thread could run it.
std::shared_ptr<Lookup> Joined(const std::string& host, std::string* error) {
  UnderWay& underWay = Lookups();
  const std::lock_guard guard(underWay.lock);
  std::shared_ptr<Lookup>& lookup = underWay.lookups[host];
  if (lookup) return lookup;
  lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host] { Resolve(lookup, host); }).detach();
  } catch (const std::system_error& e) {
    underWay.lookups.erase(host);
    *error = "cannot resolve " + host + ": no thread for the name lookup: " + e.what();
    return nullptr;
  }
  return lookup;
}

}  // namespace

std::vector<FoundAddress> LookUp(const std::string& host, std::uint16_t port, Clock::time_point deadline,
                                 std::string* error) {
  // A numeric address needs no name server: no thread for it.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* numeric = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &numeric);
  if (rc == 0) {
    std::vector<FoundAddress> found = WithPort(Copied(numeric), port, host, error);
    ::freeaddrinfo(numeric);
    return found;
  }
  if (rc == EAI_NONAME) {
    const std::shared_ptr<Lookup> lookup = Joined(host, error);
    if (!lookup) return {};
    std::unique_lock guard(lookup->lock);
    if (!lookup->ended.wait_until(guard, deadline, [&] { return lookup->done; })) {
      *error = "cannot resolve " + host + ": the name lookup did not end in time";
      return {};
    }
    rc = lookup->rc;
    if (rc == 0) return WithPort(lookup->found, port, host, error);
  }
  *error = "cannot resolve " + host + ": " + gai_strerror(rc);
  return {};
}

}  // namespace remote
