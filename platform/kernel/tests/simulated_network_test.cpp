// The block of loopback ports a user's simulated network lies on.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "kernel/simulated_network.h"
#include "testing/temp_folder.h"

namespace {

using kernel::UserNetworkBlock;

constexpr uid_t kUid = 4711;

// A listener on 127.0.0.1:port, as a unit's.
class Listener {
 public:
  explicit Listener(USHORT port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening_ = bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 && listen(fd_, 1) == 0;
  }
  ~Listener() { close(fd_); }
  bool listening() const { return listening_; }

 private:
  int fd_;
  bool listening_ = false;
};

class UserNetwork : public ::testing::Test {
 protected:
  std::string record() const {
    std::ifstream in(record_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void writeRecord(const std::string& text) const { std::ofstream(record_) << text; }

  test_support::TempFolder temp_{"kernel-network"};
  kernel::PrivateFolder folder_ = kernel::PrivateFolder::Open(temp_.path());
  std::filesystem::path record_ = temp_ / "sim-network-ports";
};

TEST_F(UserNetwork, ProcessesOfOneUserTakeOneBlockKeptInAPrivateRecord) {
  const UserNetworkBlock first(folder_, kUid);
  const UserNetworkBlock second(folder_, kUid);
  EXPECT_EQ(first.problem(), "");
  EXPECT_EQ(second.firstPort(), first.firstPort());
  EXPECT_EQ(record(), std::to_string(first.firstPort()) + "\n");
  struct stat status {};
  ASSERT_EQ(stat(record_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_GE(first.firstPort(), 20001u);
  EXPECT_LE(first.firstPort() + kernel::kSimulatedNetworkBlock, 32768u) << "below the ports of outgoing connections";
}

TEST_F(UserNetwork, ABlockInUseStaysThoughItsUnitListens) {
  const UserNetworkBlock holder(folder_, kUid);
  const Listener unit(static_cast<USHORT>(holder.firstPort() + 2));
  ASSERT_TRUE(unit.listening());
  const UserNetworkBlock next(folder_, kUid);
  EXPECT_EQ(next.firstPort(), holder.firstPort()) << "the unit and the drivers of one user agree";
}

TEST_F(UserNetwork, ARecordNobodyHoldsIsCheckedAgain) {
  USHORT recorded = 0;
  {
    const UserNetworkBlock earlier(folder_, kUid);
    recorded = earlier.firstPort();
  }
  // A record that is no block is replaced by the first free block from the
  // user's start, which is the earlier one again.
  struct Case {
    const char* what;
    std::optional<std::string> record;  // nullopt: as the earlier process left it
    bool taken;                         // another program listens on a port of the block
    bool sameBlock;
  };
  const Case cases[] = {
      {"a free block", std::nullopt, false, true},
      {"a block taken meanwhile (a record from before a reboot)", std::nullopt, true, false},
      {"no number", "fifty\n", false, true},
      {"a port below 1024", "80\n", false, true},
      {"a block beyond the last port", "65530\n", false, true},
  };
  for (const Case& c : cases) {
    writeRecord(c.record.value_or(std::to_string(recorded) + "\n"));
    std::optional<Listener> other;
    if (c.taken) other.emplace(static_cast<USHORT>(recorded + 3));
    ASSERT_TRUE(!c.taken || other->listening()) << c.what;
    const UserNetworkBlock block(folder_, kUid);
    EXPECT_EQ(block.problem(), "") << c.what;
    EXPECT_EQ(block.firstPort() == recorded, c.sameBlock) << c.what;
    EXPECT_EQ(record(), std::to_string(block.firstPort()) + "\n") << c.what;
  }
}

TEST_F(UserNetwork, WithoutAUsableRecordTheUserIdAloneChooses) {
  std::filesystem::create_symlink(temp_ / "elsewhere", record_);
  const UserNetworkBlock linked(folder_, kUid);
  const UserNetworkBlock none({}, kUid);
  for (const UserNetworkBlock* block : {&linked, &none}) {
    EXPECT_NE(block->problem(), "");
    EXPECT_EQ(block->firstPort(), kernel::UserNetworkFallbackPort(kUid));
  }
  EXPECT_FALSE(std::filesystem::exists(temp_ / "elsewhere")) << "a link is not followed";
  EXPECT_NE(kernel::UserNetworkFallbackPort(kUid + 1), kernel::UserNetworkFallbackPort(kUid))
      << "users apart even then";
}

}  // namespace
