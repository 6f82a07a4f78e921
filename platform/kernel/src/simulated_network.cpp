#include "kernel/simulated_network.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "kernel/file_lock.h"
#include "kernel/tcp.h"

namespace kernel {
namespace {

// Blocks start here and end below 32768: clear of the ports Linux hands to
// outgoing connections, which could take a port of the block between two
// acquisitions.
constexpr unsigned kFirstBlockPort = 20001;
constexpr unsigned kBlockCount = (32768 - kFirstBlockPort) / kSimulatedNetworkBlock;
constexpr char kRecordName[] = "sim-network-ports";
constexpr auto kChoosingWait = std::chrono::seconds(10);

USHORT BlockPort(unsigned index) {
  return static_cast<USHORT>(kFirstBlockPort + kSimulatedNetworkBlock * (index % kBlockCount));
}

// Whether a unit or a driver could listen on every port of the block now,
// on any address: nobody listens there and no other socket holds the port.
bool BlockFree(USHORT first) {
  const unsigned end = first + kSimulatedNetworkBlock;
  for (unsigned port = first; port < end; ++port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // as the listeners do
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<USHORT>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    close(fd);
    if (!bound) return false;
  }
  return true;
}

// Where the search starts: a place of the user's own and their folder's, so
// that first processes of different users (or of one user's separate
// folders) seldom try the same block at the same time.
unsigned SearchStart(const PrivateFolder& folder, uid_t uid) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : folder.path().string()) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return static_cast<unsigned>((hash ^ uid) % kBlockCount);
}

// The first free block from the search's start on.
std::optional<USHORT> ChooseBlock(unsigned start) {
  for (unsigned i = 0; i < kBlockCount; ++i) {
    const USHORT first = BlockPort(start + i);
    if (BlockFree(first)) return first;
  }
  return std::nullopt;
}

// The record: the first port in decimal. Anything else is no record.
std::optional<USHORT> ReadRecord(int fd) {
  char text[16] = {};
  const ssize_t length = pread(fd, text, sizeof text - 1, 0);
  if (length <= 0) return std::nullopt;
  char* end = nullptr;
  const unsigned long port = std::strtoul(text, &end, 10);
  if (end == text || (*end != '\n' && *end != '\0') || port < 1024 || port > 65536 - kSimulatedNetworkBlock) {
    return std::nullopt;
  }
  return static_cast<USHORT>(port);
}

bool WriteRecord(int fd, USHORT first) {
  const std::string text = std::to_string(first) + "\n";
  return ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

// This process's block, taken on first use; a fallback is said once.
struct ProcessNetwork {
  UserNetworkBlock block{RuntimeFolder(), getuid()};
  ProcessNetwork() {
    if (block.problem().empty()) return;
    std::fprintf(stderr,
                 "quendo: the simulated network lies on loopback ports %u to %u, taken from the user id alone "
                 "(%s): another user's may lie there too\n",
                 block.firstPort(), block.firstPort() + kSimulatedNetworkBlock - 1U, block.problem().c_str());
  }
};

const UserNetworkBlock& UserNetwork() {
  // Never destroyed: a unit or driver thread may still ask while the
  // process exits, and the block is held until the process ends.
  static const ProcessNetwork* const network = new ProcessNetwork;
  return network->block;
}

}  // namespace

USHORT UserNetworkFallbackPort(uid_t uid) { return BlockPort(static_cast<unsigned>(uid % kBlockCount)); }

UserNetworkBlock::UserNetworkBlock(const PrivateFolder& folder, uid_t uid)
    : firstPort_(UserNetworkFallbackPort(uid)) {
  if (!folder.usable()) {
    problem_ = folder.why().empty() ? "no private runtime folder to keep them in" : folder.why();
    return;
  }
  // One chooser at a time: two first processes of a user take one block.
  CrossProcessLock choosing("sim-network-choice", folder);
  if (!choosing.TryAcquire(kChoosingWait)) {
    problem_ = "the choice in " + folder.path().string() + " could not be made";
    return;
  }
  const std::filesystem::path path = folder.path() / kRecordName;
  const int fd = folder.OpenFile(kRecordName, 0, &problem_);
  if (fd < 0) return;
  std::optional<USHORT> first = ReadRecord(fd);
  // Each process of the user holds the record shared while it runs: a block
  // in use stays, one nobody uses is checked again.
  const bool inUse = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!first || (!inUse && !BlockFree(*first))) {
    first = ChooseBlock(SearchStart(folder, uid));
    if (!first) problem_ = "no free block of ports";
    if (first && !WriteRecord(fd, *first)) {
      first.reset();
      problem_ = path.string() + " cannot be written";
    }
  }
  if (first && flock(fd, LOCK_SH | LOCK_NB) != 0) {
    first.reset();
    problem_ = path.string() + " cannot be held";
  }
  if (!first) {
    close(fd);
    return;
  }
  firstPort_ = *first;
  fd_ = fd;
}

UserNetworkBlock::~UserNetworkBlock() {
  if (fd_ >= 0) close(fd_);
}

USHORT SimulatedNetworkPort(USHORT port) {
  if (const char* shift = std::getenv("QUENDO_PORT_SHIFT")) {
    return static_cast<USHORT>(port + std::strtoul(shift, nullptr, 10));
  }
  return static_cast<USHORT>(port + UserNetwork().firstPort() - kSimulatedNetworkBase);
}

}  // namespace kernel
