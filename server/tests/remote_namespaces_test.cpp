// The other computer behind a real network link: this test process runs in a
// network namespace of its own (a user namespace makes that possible without
// privileges), the other computer's server in a second one, the two joined by
// a veth pair with an address at each end. The client reaches the server only
// across that link: the server's address is not this namespace's, and nothing
// answers on this namespace's loopback at its port.
//
// Across the same link, peers without the key from more origins than the
// server's handshake stage has places (249 IPv4 addresses and 40 IPv6 /64s)
// flood it with each kind of ClientHello, while a keyed client of another
// origin tries to be served; so do keyed hellos sent and left, and recorded
// ones sent again; and TLS 1.2 keyed clients from many origins arrive
// together, as do the project's own clients of 200 and 2,000 hosts, and of
// 1,000 hosts with packets lost on the way, or every reset (and then every
// FIN) the server sends dropped (as a firewall may). A computer given by a
// name whose name server never answers frees its caller at the call bound.
//
// ctest runs the outer test, which runs the inner ones in namespaces of
// their own (test_namespaces.h); those that lose packets need nft.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client_hellos.h"
#include "devices/remote_client/remote_link.h"
#include "greeted_client.h"
#include "origin_flood.h"
#include "raw_peers.h"
#include "remote/greeting.h"
#include "remote/secure_channel.h"
#include "remote_road_fixture.h"
#include "test_namespaces.h"
#include "testing/command_run.h"
#include "testing/wait_until.h"

namespace {

namespace fs = std::filesystem;

using devices_test::Missing;
using remote_test::RemoteRoadTest;
using remote_test::Text;

constexpr const char* kClientAddress = "10.231.7.1";
constexpr const char* kServerAddress = "10.231.7.2";
constexpr const char* kPrefix = "/24";
// The flood's origins: 10.231.8.1 to .249, and fd31:7:0:1::1 to fd31:7:0:40::1
// (a /64 each); the server's IPv6 address.
constexpr int kFloodV4 = 249, kFloodV6 = 40;
constexpr const char* kServerV6 = "fd31:7::2";
// Hosts starting together: the i-th of them connects from 10.233.a.b to the
// server's 10.232.a.b (a = i / 250, b = i % 250 + 1), a route of its own
// giving each its source address.
constexpr int kMostHosts = 2000;
std::string HostAddress(const char* net, int host) {
  return std::string(net) + "." + std::to_string(host / 250) + "." + std::to_string(host % 250 + 1);
}

constexpr auto* Run = &remote_test::RunInNamespace;

std::string NetNamespaceOf(const std::string& pid) {
  std::error_code ignored;
  return fs::read_symlink("/proc/" + pid + "/ns/net", ignored).string();
}

// The client's namespace (this process's) with the veth pair, and a second
// namespace held by a sleeping process, with the pair's other end.
class NamespacePair {
 public:
  bool Make(std::string* error) {
    if (!Run("ip link set lo up", error) || !Run("ip link add qv-client type veth peer name qv-server", error) ||
        !Run(std::string("ip addr add ") + kClientAddress + kPrefix + " dev qv-client", error) ||
        !Run("ip link set qv-client up", error)) {
      return false;
    }
    // unshare runs the sleeper in the process it made the namespace for.
    char unshare[] = "/usr/bin/unshare", net[] = "-n", sleep[] = "sleep", seconds[] = "3600";
    char* argv[] = {unshare, net, sleep, seconds, nullptr};
    if (::posix_spawn(&holder_, unshare, nullptr, nullptr, argv, environ) != 0) {
      holder_ = -1;
      *error = "unshare -n did not start";
      return false;
    }
    const std::string own = NetNamespaceOf("self");
    if (!test_support::WaitUntil([&] {
          const std::string held = NetNamespaceOf(pid());
          return !held.empty() && held != own;
        })) {
      *error = "the second namespace did not come up";
      return false;
    }
    const std::string inside = "nsenter -t " + pid() + " -n ";
    return Run("ip link set qv-server netns " + pid(), error) && Run(inside + "ip link set lo up", error) &&
           Run(inside + "ip addr add " + kServerAddress + kPrefix + " dev qv-server", error) &&
           Run(inside + "ip link set qv-server up", error);
  }
  ~NamespacePair() {
    // The pair goes with its namespace only some time after that ends: the
    // next test makes it again.
    std::string ignored;
    Run("ip link del qv-client", &ignored);
    if (holder_ > 0) {
      ::kill(holder_, SIGKILL);
      int status = 0;
      ::waitpid(holder_, &status, 0);
    }
  }
  std::string pid() const { return std::to_string(holder_); }
  // How many hosts AddHosts sets up.
  void SetHosts(int hosts) { hosts_ = hosts; }

  // The flood's origins on the client's end, and the server's IPv6 address
  // and routes back to them on its end.
  bool AddFloodOrigins(std::string* error) {
    std::string here = "printf '%s\\n'", there = here;
    for (int i = 1; i <= kFloodV4; ++i) here += " 'addr add 10.231.8." + std::to_string(i) + "/24 dev qv-client'";
    here += " 'addr add fd31:7::1/64 dev qv-client nodad'";
    for (int i = 1; i <= kFloodV6; ++i) {
      here += " 'addr add fd31:7:0:" + std::to_string(i) + "::1/64 dev qv-client nodad'";
    }
    there += " 'route add 10.231.8.0/24 dev qv-server' 'addr add " + std::string(kServerV6) +
             "/64 dev qv-server nodad' 'route add fd31:7::/48 dev qv-server'";
    return Run(here + " | ip -batch -", error) && Run(there + " | nsenter -t " + pid() + " -n ip -batch -", error);
  }

  // The hosts' addresses and routes on the client's end; on the server's,
  // every 10.232 address its own and the way back to the hosts.
  bool AddHosts(std::string* error) {
    // Too many for one command's arguments: ip reads them from a file.
    const fs::path batch = fs::temp_directory_path() / ("qv-hosts-" + std::to_string(::getpid()));
    {
      std::FILE* file = std::fopen(batch.c_str(), "w");
      if (!file) {
        *error = "no file for the hosts' addresses";
        return false;
      }
      for (int i = 0; i < hosts_; ++i) {
        const std::string from = HostAddress("10.233", i), to = HostAddress("10.232", i);
        std::fprintf(file, "addr add %s/32 dev qv-client\nroute add %s/32 via %s src %s\n", from.c_str(), to.c_str(),
                     kServerAddress, from.c_str());
      }
      std::fclose(file);
    }
    const bool added = Run("ip -batch " + batch.string(), error);
    std::error_code ignored;
    fs::remove(batch, ignored);
    if (!added) return false;
    const std::string there = std::string("printf '%s\\n' 'route add local 10.232.0.0/16 dev lo' ") +
                              "'route add 10.233.0.0/16 via " + kClientAddress + "'";
    return Run(there + " | nsenter -t " + pid() + " -n ip -batch -", error);
  }

 private:
  pid_t holder_ = -1;
  int hosts_ = kMostHosts;
};

class RemoteAcrossNamespacesTest : public RemoteRoadTest {
 protected:
  void SetUp() override {
    if (!remote_test::InsideTestNamespace()) GTEST_SKIP() << "runs only in the namespaces the outer test makes";
    // Before anything listens: this namespace's loopback, the link, the
    // server's namespace.
    std::string error;
    ASSERT_TRUE(pair_.Make(&error)) << error;
    ASSERT_TRUE(!floodOrigins_ || pair_.AddFloodOrigins(&error)) << error;
    ASSERT_TRUE(!manyHosts_ || pair_.AddHosts(&error)) << error;
    otherAddress_ = kServerAddress;
    launcher_ = {"/usr/bin/nsenter", "-t", pair_.pid(), "-n", "--"};
    RemoteRoadTest::SetUp();
  }

  NamespacePair pair_;
  bool floodOrigins_ = false;  // whether the flood's origins and the server's IPv6 address are set up
  bool manyHosts_ = false;     // whether the hosts' addresses and routes are set up
};

TEST_F(RemoteAcrossNamespacesTest, DISABLED_TheOtherComputersRunCrossesTheLinkAndEqualsALocalRun) {
  EXPECT_FALSE(remote_test::Accepts("127.0.0.1", other_->port())) << "the server is not in this namespace";
  EXPECT_FALSE(remote_test::Accepts(kClientAddress, other_->port()));
  EXPECT_EQ(InstalledNames(Text(u"\\\\OTHER")), InstalledNames(Missing()));
  const std::vector<float> local = RunTwoInputs(Missing());
  const std::vector<float> remote = RunTwoInputs(Text(u"\\\\OTHER"));
  ASSERT_EQ(remote.size(), 2000u);
  EXPECT_NEAR(remote[0], 5.0f, 0.01f);
  EXPECT_EQ(remote, local);
}

// The flood's origins, IPv4 ones first.
std::vector<sockaddr_storage> FloodOrigins() {
  std::vector<sockaddr_storage> origins;
  for (int i = 1; i <= kFloodV4; ++i) origins.push_back(remote_test::SocketAddress("10.231.8." + std::to_string(i), 0));
  for (int i = 1; i <= kFloodV6; ++i) {
    origins.push_back(remote_test::SocketAddress("fd31:7:0:" + std::to_string(i) + "::1", 0));
  }
  return origins;
}

using Clock = std::chrono::steady_clock;

// A keyed client of another origin (the client's end of the link), as this
// system's own, tried 10 times one after another during a flood, with the
// server's CPU and threads meanwhile.
struct Tries {
  static constexpr int kTries = 10;
  int served = 0;
  int servedOnATryAgain = 0;  // of those served, after a refusal for want of room
  double medianMs = 0, worstMs = 0, cores = 0;
  int threads = 0;
  std::string failures;
};

// A handshake refused for want of room, which the project's client tries
// again.
bool RefusedForRoom(remote::Failure failure) {
  return failure == remote::Failure::kClosedInHandshake || failure == remote::Failure::kUnansweredHandshake;
}

// Ten keyed clients one after another; with `againWhenRefused`, each one
// refused for want of room tries again after a pause, as the project's
// client does, up to three times.
Tries TryKeyedClient(const remote_test::OtherComputer& server, double cpuBefore, Clock::time_point measured,
                     bool againWhenRefused = false) {
  const remote::Secret secret = remote_test::SecretOf(server.secretFile());
  Tries tries;
  std::vector<double> ms;
  for (int t = 0; t < Tries::kTries; ++t) {
    const Clock::time_point tried = Clock::now();
    std::string error;
    bool served = false;
    remote::ConnectReport report;
    for (int attempt = 0; attempt < (againWhenRefused ? 3 : 1) && !served; ++attempt) {
      if (attempt > 0) {
        if (!RefusedForRoom(report.failure)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      error.clear();
      report = {};
      auto channel = remote::SecureChannel::Connect(kServerAddress, server.port(), secret, remote::Strictness::kStandard,
                                                    &error, remote::kClientConnectTime, std::nullopt, &report);
      served = channel && remote::ReceiveGreeting(*channel, std::chrono::seconds(10), &error);
      if (served && attempt > 0) ++tries.servedOnATryAgain;
    }
    if (served) {
      ++tries.served;
    } else {
      tries.failures += error + "\n";
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tried).count());
    tries.threads = std::max(tries.threads, server.Threads());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - measured).count();
  tries.cores = (server.CpuSeconds() - cpuBefore) / seconds;
  std::sort(ms.begin(), ms.end());
  tries.medianMs = (ms[Tries::kTries / 2 - 1] + ms[Tries::kTries / 2]) / 2;
  tries.worstMs = ms.back();
  return tries;
}

// The kinds of flood, each from every origin: two connections from each
// that send one ClientHello offering a made-up pre-shared key and hold, or
// 16 threads of whole TLS 1.2 handshakes with a made-up identity (whose
// ClientKeyExchange makes a server derive the 2048-bit secret before it
// can tell the key is wrong).
struct FloodKind {
  const char* name;
  std::vector<std::uint8_t> (*hello)();
  const char* handshakes = nullptr;  // instead of hellos held
};

std::vector<std::uint8_t> MalformedWithoutModes() {
  return remote_test::WithExtension(remote_test::GnutlsClientHello(remote_test::kTls13X25519Psk),
                                    remote_test::kPskModes, std::nullopt);
}
std::vector<std::uint8_t> MalformedJunkPsk() {
  return remote_test::WithExtension(remote_test::GnutlsClientHello(remote_test::kTls13X25519Psk),
                                    remote_test::kPreSharedKey, std::vector<std::uint8_t>{0x00, 0x00});
}

const FloodKind kFloodKinds[] = {
    {"X25519", [] { return remote_test::GnutlsClientHello(remote_test::kTls13X25519Psk); }},
    {"P256", [] { return remote_test::GnutlsClientHello(remote_test::kTls13P256Psk); }},
    {"Ffdhe2048", [] { return remote_test::GnutlsClientHello(remote_test::kTls13Ffdhe2048Psk); }},
    {"Tls12DhePskHeld", [] { return remote_test::GnutlsClientHello(remote_test::kTls12DhePsk); }},
    {"Tls12ClientKeyExchange", nullptr, remote_test::kTls12DhePsk},
    {"PskWithoutModes", &MalformedWithoutModes},
    {"JunkPsk", &MalformedJunkPsk},
};

class ManyOriginsTest : public RemoteAcrossNamespacesTest, public testing::WithParamInterface<FloodKind> {
 protected:
  void SetUp() override {
    otherAddresses_ = {kServerAddress, kServerV6};
    floodOrigins_ = true;
    RemoteAcrossNamespacesTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(EachHello, ManyOriginsTest, testing::ValuesIn(kFloodKinds),
                         [](const testing::TestParamInfo<FloodKind>& kind) { return std::string(kind.param.name); });

TEST_P(ManyOriginsTest, DISABLED_AKeyedClientOfAnotherOriginIsServed) {
  const std::vector<sockaddr_storage> origins = FloodOrigins();
  const sockaddr_storage v4 = remote_test::SocketAddress(kServerAddress, other_->port());
  const sockaddr_storage v6 = remote_test::SocketAddress(kServerV6, other_->port());
  // Every origin reaches the server.
  for (const sockaddr_storage& from : {origins.front(), origins.back()}) {
    const int fd = remote_test::ConnectionFrom(from, from.ss_family == AF_INET ? v4 : v6, true);
    EXPECT_GE(fd, 0) << "no connection from an origin: " << std::strerror(errno);
    if (fd >= 0) ::close(fd);
  }
  const FloodKind& kind = GetParam();
  std::unique_ptr<remote_test::OriginFlood> flood =
      kind.handshakes ? std::make_unique<remote_test::OriginFlood>(origins, v4, v6, kind.handshakes, 16)
                      : std::make_unique<remote_test::OriginFlood>(origins, v4, v6, kind.hello(), 2);
  // The flood has filled the stage and keeps it full; the server's CPU and
  // the connections opened are measured from a second in to the last try.
  const Clock::time_point start = Clock::now();
  while (Clock::now() < start + std::chrono::seconds(1)) ::usleep(50000);
  const double cpuBefore = other_->CpuSeconds();
  const std::uint64_t openedBefore = flood->opened();
  const Clock::time_point measured = Clock::now();
  while (Clock::now() < start + std::chrono::seconds(2)) ::usleep(50000);
  const Tries tries = TryKeyedClient(*other_, cpuBefore, measured);
  const double seconds = std::chrono::duration<double>(Clock::now() - measured).count();
  const double churn = static_cast<double>(flood->opened() - openedBefore) / seconds;
  flood.reset();
  std::printf("%s from %d origins: keyed client served %d of %d, median %.1f ms, worst %.1f ms; server %.2f cores, "
              "%d threads; %.0f connections a second\n",
              kind.name, kFloodV4 + kFloodV6, tries.served, Tries::kTries, tries.medianMs, tries.worstMs, tries.cores,
              tries.threads, churn);
  // A healthy server serves 9 of 10 within 100 ms each, under one core; the
  // bounds leave room for a slow, loaded machine with sanitizers.
  EXPECT_GE(tries.served, 8) << tries.failures << other_->Log();
  EXPECT_LT(tries.medianMs, 1000.0);
  EXPECT_LT(tries.cores, 1.5);
}

// Floods of keyed hellos, and keyed clients arriving together, from the
// flood's origins.
class KeyedFloodTest : public RemoteAcrossNamespacesTest {
 protected:
  void SetUp() override {
    otherAddresses_ = {kServerAddress, kServerV6};
    floodOrigins_ = true;
    RemoteAcrossNamespacesTest::SetUp();
  }
  sockaddr_storage V4() const { return remote_test::SocketAddress(kServerAddress, other_->port()); }
  sockaddr_storage V6() const { return remote_test::SocketAddress(kServerV6, other_->port()); }
  void Report(const char* what, const Tries& tries) {
    std::printf("%s: keyed client of another origin served %d of %d (%d on a try again), median %.1f ms, worst %.1f "
                "ms; server %.2f cores, at most %d threads\n",
                what, tries.served, Tries::kTries, tries.servedOnATryAgain, tries.medianMs, tries.worstMs, tries.cores,
                tries.threads);
    EXPECT_GE(tries.served, 9) << what << "\n" << tries.failures << other_->Log();
  }
};

// A client holding the key that sends keyed hellos (each new, each proving
// the key) and then nothing, four at a time from each of 64 origins: only a
// handshake ended with the client's Finished keeps a place, so these hold
// none against a keyed client of another origin.
TEST_F(KeyedFloodTest, DISABLED_KeyedHellosSentAndLeftFromManyOriginsKeepNoPlace) {
  constexpr int kOrigins = 64, kEach = 4;
  std::vector<sockaddr_storage> origins = FloodOrigins();
  origins.resize(kOrigins);
  const remote::Secret secret = remote_test::SecretOf(other_->secretFile());
  remote_test::OriginFlood flood(
      origins, V4(), V6(), [&] { return remote_test::KeyedClientHello(remote_test::kTls13X25519Psk, secret); }, kEach);
  // Every connection of the flood has been let go once, and the flood's
  // handshakes, begun and awaiting a Finished that never comes, hold half
  // the stage or more (each on a thread of the server's).
  ASSERT_TRUE(remote_test::WaitFor([&] { return flood.opened() >= 2 * kOrigins * kEach; })) << flood.opened();
  ASSERT_TRUE(remote_test::WaitFor([&] { return other_->Threads() >= 64; })) << other_->Threads();
  const Tries tries = TryKeyedClient(*other_, other_->CpuSeconds(), Clock::now());
  Report("keyed hellos sent and left, 4 from each of 64 origins", tries);
}

// 1,500 keyed hellos recorded once (by a stand-in listener a client was
// pointed at, never sent to the server), then sent four at a time from each
// of 64 origins, each once and then again. Their first time is what a recorded hello is once the
// server has forgotten its binder (after a minute): each costs one key
// exchange and holds no place; their second, within that minute, is refused
// at once.
TEST_F(KeyedFloodTest, DISABLED_RecordedKeyedHellosSentAgainFromManyOriginsBuyNoPlace) {
  constexpr std::size_t kRecorded = 1500, kOrigins = 64;
  constexpr int kEach = 4;
  const remote::Secret secret = remote_test::SecretOf(other_->secretFile());
  std::vector<std::vector<std::uint8_t>> recorded;
  for (std::size_t i = 0; i < kRecorded; ++i) {
    recorded.push_back(remote_test::KeyedClientHello(remote_test::kTls13X25519Psk, secret));
  }
  std::vector<sockaddr_storage> origins = FloodOrigins();
  origins.resize(kOrigins);
  std::atomic<std::size_t> sent{0};
  // Each hello of the flood, its key exchange under way or refused at once,
  // fills the stage for moments: a keyed client that meets it full is told
  // so and, as the project's client does, tries again; they hold no place
  // that try cannot have.
  remote_test::OriginFlood flood(origins, V4(), V6(), [&] { return recorded[sent++ % kRecorded]; }, kEach);
  Report("1,500 recorded keyed hellos, sent the first time from 64 origins",
         TryKeyedClient(*other_, other_->CpuSeconds(), Clock::now(), true));
  ASSERT_TRUE(remote_test::WaitFor([&] { return sent >= kRecorded + kRecorded / 2; })) << sent;
  Report("the same sent again", TryKeyedClient(*other_, other_->CpuSeconds(), Clock::now(), true));
}

// Keyed TLS 1.2 clients from 64 origins (the most whole TLS 1.2 hellos that
// wait at once) released together, each offering only DHE-PSK with the
// 2048-bit group, the costliest key exchange the server agrees to: its
// handshakes run 32 at once within a quarter of a core, and each hello
// waits for its turn; each client is served, or told the server is busy
// (sessions) and served when it tries again.
TEST_F(KeyedFloodTest, DISABLED_Tls12KeyedClientsFromManyOriginsReleasedTogetherAreAllServed) {
  constexpr std::size_t kClients = 64;
  const char* const priority =
      "NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+DHE-PSK:-GROUP-ALL:+GROUP-FFDHE2048:-CIPHER-ALL:+AES-128-GCM";
  const remote::Secret secret = remote_test::SecretOf(other_->secretFile());
  const std::vector<sockaddr_storage> origins = FloodOrigins();
  std::atomic<bool> go{false};
  std::atomic<int> served{0}, busy{0}, cut{0};
  const double cpuBefore = other_->CpuSeconds();
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> clients;
  for (std::size_t c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      while (!go) std::this_thread::yield();
      for (;;) {
        const remote_test::Greeted greeted = remote_test::GreetedClient(origins[c], V4(), secret, priority);
        if (greeted != remote_test::Greeted::kBusy) {
          ++(greeted == remote_test::Greeted::kServed ? served : cut);
          return;
        }
        ++busy;
      }
    });
  }
  go = true;
  int threads = 0;
  // Each client ends within its handshake's and its greeting's time, however
  // often it is told the server is busy.
  EXPECT_TRUE(test_support::WaitUntil([&] {
    threads = std::max(threads, other_->Threads());
    return served + cut == static_cast<int>(kClients);
  }, std::chrono::seconds(60)));
  for (std::thread& client : clients) client.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%zu TLS 1.2 DHE-PSK (2048-bit group) keyed clients from %zu origins released together: %d served, "
              "told busy %d times, cut %d; in %.2f s, server %.2f cores, at most %d threads\n",
              kClients, kClients, served.load(), busy.load(), cut.load(), seconds,
              (other_->CpuSeconds() - cpuBefore) / seconds, threads);
  EXPECT_EQ(served, static_cast<int>(kClients)) << other_->Log();
}

// The project's own clients of many hosts starting together, each from an
// address of its own (more origins than the server's handshake stage has
// places), released at once: each is served at once or when it tries again
// (its place in the stage taken by another host's newcomer, or the server
// busy for a moment). Each ends its session as soon as it is served.
class ManyHostsTest : public RemoteAcrossNamespacesTest {
 protected:
  void SetUp() override {
    otherAddresses_ = {"0.0.0.0"};
    manyHosts_ = true;
    RemoteAcrossNamespacesTest::SetUp();
  }
};

// What the project's clients of `hosts` hosts released together came to.
struct HostsServed {
  int served = 0;
  int toldBusy = 0;  // not served, their error beginning "the server is busy"
  double seconds = 0;
  double slowestSeconds = 0;  // the longest call, served or not
  double quickestNotServedSeconds = 0;  // the shortest call not served (0: none)
  int threads = 0;
  std::string failures;  // those neither served nor told busy
  std::string early;     // those not served half a second or more before their bound
};

HostsServed ServeHosts(const remote_test::OtherComputer& server, int hosts, std::uint32_t callSeconds) {
  const auto settings = remote::ReadComputerSettings("OTHER");
  HostsServed result;
  if (!settings) {
    result.failures = "no settings of the other computer";
    return result;
  }
  std::atomic<bool> go{false};
  std::atomic<int> served{0}, busy{0}, ended{0};
  // Told busy this long into the call at the earliest: the client tries till
  // its bound.
  const double lastTry = callSeconds - 0.5;
  std::mutex lock;
  std::vector<std::thread> clients;
  const Clock::time_point start = Clock::now();
  for (int c = 0; c < hosts; ++c) {
    clients.emplace_back([&, c] {
      remote::ComputerSettings computer = *settings;
      computer.address = HostAddress("10.232", c);
      computer.callSeconds = callSeconds;
      while (!go) std::this_thread::yield();
      const Clock::time_point called = Clock::now();
      std::string error;
      const bool ok = quendo::RemoteLink::Connect(computer, remote::Strictness::kStandard, &error) != nullptr;
      const double took = std::chrono::duration<double>(Clock::now() - called).count();
      {
        const std::lock_guard guard(lock);
        result.slowestSeconds = std::max(result.slowestSeconds, took);
        if (!ok && (result.quickestNotServedSeconds == 0 || took < result.quickestNotServedSeconds)) {
          result.quickestNotServedSeconds = took;
        }
        if (!ok && took < lastTry) {
          result.early += computer.address + " after " + std::to_string(took) + " s: " + error + "\n";
        }
        if (!ok && error.rfind("the server is busy", 0) != 0) {
          result.failures += computer.address + ": " + error + "\n";
        }
      }
      if (ok) {
        ++served;
      } else if (error.rfind("the server is busy", 0) == 0) {
        ++busy;
      }
      ++ended;
    });
  }
  go = true;
  // Each client ends within its call bound.
  test_support::WaitUntil([&] {
    result.threads = std::max(result.threads, server.Threads());
    return ended == hosts;
  }, std::chrono::seconds(callSeconds + 30));
  for (std::thread& client : clients) client.join();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.served = served;
  result.toldBusy = busy;
  return result;
}

void Report(const char* what, int hosts, const HostsServed& result) {
  std::printf("%s, %d project clients of as many hosts released together: %d served, %d told busy, in %.2f s "
              "(the slowest call %.2f s, the quickest not served %.2f s), server at most %d threads\n",
              what, hosts, result.served, result.toldBusy, result.seconds, result.slowestSeconds,
              result.quickestNotServedSeconds, result.threads);
}

// Drops packets in the server's namespace with nft: `rules`, each added to
// a chain on the way in or out ("in ..." / "out ...").
bool Drop(const std::string& pid, const std::vector<std::string>& rules, std::string* error) {
  const std::string nft = "nsenter -t " + pid + " -n nft ";
  if (!Run(nft + "add table inet qv-drop", error) ||
      !Run(nft + "'add chain inet qv-drop in { type filter hook input priority 0; }'", error) ||
      !Run(nft + "'add chain inet qv-drop out { type filter hook output priority 0; }'", error)) {
    return false;
  }
  for (const std::string& rule : rules) {
    if (!Run(nft + "'add rule inet qv-drop " + rule + "'", error)) return false;
  }
  return true;
}

// A sanitized build does its TLS work several times slower, server and
// clients alike, on the same cores: there the server cannot begin 2,000
// handshakes within 30 s, and a client thread busy in its handshake's
// arithmetic meets its bound late. What still holds there: each client is
// served or told busy, none told so before its bound (it tries till then,
// whatever refused it for want of room), and no call outlasts its bound by
// more than moments.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

TEST_F(ManyHostsTest, DISABLED_ProjectClientsOfManyHostsStartingTogetherAreAllServed) {
  // 200 (the healthy case), then ten times as many as the server begins
  // handshakes in a second: served while CallSeconds lasts.
  for (const int hosts : {200, kMostHosts}) {
    const HostsServed result = ServeHosts(*other_, hosts, 30);
    Report("CallSeconds 30", hosts, result);
    if (kSanitizedBuild && hosts == kMostHosts) {
      EXPECT_EQ(result.served + result.toldBusy, hosts) << result.failures << other_->Log();
      EXPECT_TRUE(result.early.empty()) << result.early;
      EXPECT_LT(result.slowestSeconds, 35.0);
    } else {
      EXPECT_EQ(result.served, hosts) << result.failures << other_->Log();
      EXPECT_LT(result.slowestSeconds, 30.5);
    }
  }
}

// Packets lost both ways on the server's port, 2 % of them (one in 50 at
// random): a refusal or an eviction the server ends with an orderly close
// reaches its client however the packets fall, and a handshake that heard
// nothing back is tried again within CallSeconds.
class LossyHostsTest : public ManyHostsTest {
 protected:
  void SetUp() override {
    pair_.SetHosts(1000);
    ManyHostsTest::SetUp();
  }
  bool DropRules(const std::vector<std::string>& rules) {
    std::string error;
    if (Drop(pair_.pid(), rules, &error)) return true;
    ADD_FAILURE() << "nft could not drop packets: " << error;
    return false;
  }
  std::string Port() const { return std::to_string(other_->port()); }
};

TEST_F(LossyHostsTest, DISABLED_ProjectClientsOfManyHostsAreAllServedWithPacketsLost) {
  ASSERT_TRUE(DropRules({"in tcp dport " + Port() + " numgen random mod 50 0 drop",
                         "out tcp sport " + Port() + " numgen random mod 50 0 drop"}));
  const HostsServed result = ServeHosts(*other_, 1000, 30);
  Report("2 % of packets lost both ways, CallSeconds 30", 1000, result);
  EXPECT_EQ(result.served, 1000) << result.failures << other_->Log();
  EXPECT_LT(result.slowestSeconds, 30.5);
}

// Every reset the server sends dropped, then every FIN too (as a firewall
// may): a refusal or an eviction that never reaches its client leaves it a
// silence, in its handshake or before its greeting, which it tries again.
TEST_F(LossyHostsTest, DISABLED_ProjectClientsOfManyHostsAreServedOrToldBusyWithEveryResetOrFinDropped) {
  struct Row {
    const char* what;
    std::vector<std::string> rules;
  };
  const std::string resets = "out tcp sport " + Port() + " tcp flags rst drop";
  const Row rows[] = {
      {"every reset from the server dropped, CallSeconds 30", {resets}},
      {"every reset and FIN from the server dropped, CallSeconds 30",
       {resets, "out tcp sport " + Port() + " tcp flags & fin == fin drop"}},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(DropRules(row.rules));
    const HostsServed result = ServeHosts(*other_, 1000, 30);
    Report(row.what, 1000, result);
    EXPECT_EQ(result.served + result.toldBusy, 1000) << row.what << "\n" << result.failures << other_->Log();
    EXPECT_TRUE(result.early.empty()) << row.what << "\n" << result.early;
    // A sanitized server starved of CPU ends a call begun in time a little
    // past the bound, as with the most hosts.
    EXPECT_LT(result.slowestSeconds, kSanitizedBuild ? 35.0 : 30.5) << row.what;
    std::string error;
    ASSERT_TRUE(remote_test::RunInNamespace("nsenter -t " + pair_.pid() + " -n nft delete table inet qv-drop", &error))
        << error;
  }
}

// A computer given by a name, the resolver pointed at a name server that
// never answers, and for the healthy case a name the private hosts file
// gives the server's address.
class NamedComputerTest : public RemoteAcrossNamespacesTest {
 protected:
  void SetUp() override {
    RemoteAcrossNamespacesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    ASSERT_TRUE(resolver_.Make(1, "timeout:5 attempts:2", {std::string(kServerAddress) + " other-by-name.quendo-test"},
                               &error))
        << error;
  }

  remote_test::SilentResolver resolver_;
};

TEST_F(NamedComputerTest, DISABLED_ANameWhoseNameServerNeverAnswersFreesTheCallerAtTheBound) {
  auto settings = remote::ReadComputerSettings("OTHER");
  ASSERT_TRUE(settings);
  settings->callSeconds = 2;
  struct Named {
    const char* address;
    bool served;
  };
  for (const Named named : {Named{"other-by-name.quendo-test", true}, Named{"silent.quendo-test", false}}) {
    settings->address = named.address;
    std::string error;
    const Clock::time_point start = Clock::now();
    const bool served = quendo::RemoteLink::Connect(*settings, remote::Strictness::kStandard, &error) != nullptr;
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s, CallSeconds 2: %s after %.2f s%s%s\n", named.address, served ? "served" : "not served", took,
                served ? "" : ": ", error.c_str());
    EXPECT_EQ(served, named.served) << named.address << ": " << error;
    EXPECT_LT(took, 3.0) << named.address;
    if (!named.served) {
      EXPECT_EQ(error, "no answer within the call bound of 2 s (CallSeconds): cannot resolve silent.quendo-test: "
                       "the name lookup did not end in time");
    }
  }
}

TEST(RemoteNamespaces, TheRoadBetweenTwoNetworkNamespaces) {
  constexpr std::size_t kKeyedFloods = 3, kManyHosts = 3, kNamed = 1;
  remote_test::RunInnerTests(
      "RemoteAcrossNamespacesTest.*:EachHello/ManyOriginsTest.*:KeyedFloodTest.*:ManyHostsTest.*:LossyHostsTest.*:"
      "NamedComputerTest.*",
      1 + std::size(kFloodKinds) + kKeyedFloods + kManyHosts + kNamed);
}

}  // namespace
