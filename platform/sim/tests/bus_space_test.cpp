// Port and memory space: claiming, routing, defaults, splitting.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "sim/bus.h"
#include "testing/wait_until.h"

namespace sim {
namespace {

// Records what reaches it; a read answers the port number in every byte.
class Recorder : public PortHandler, public MemoryHandler {
 public:
  struct Seen {
    std::uint64_t address;
    unsigned width;
    std::uint32_t value;
    bool write;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  std::vector<Seen> seen;

  static std::uint32_t pattern(std::uint64_t address, AccessWidth width) {
    const std::uint32_t byte = address & 0xFF;
    const std::uint32_t all = byte * 0x01010101u;
    return width == AccessWidth::Dword ? all : all & ((1u << (8 * static_cast<unsigned>(width))) - 1);
  }
  std::uint32_t readPort(std::uint32_t port, AccessWidth width) override {
    seen.push_back({port, static_cast<unsigned>(width), 0, false});
    return pattern(port, width);
  }
  void writePort(std::uint32_t port, AccessWidth width, std::uint32_t value) override {
    seen.push_back({port, static_cast<unsigned>(width), value, true});
  }
  std::uint32_t readMemory(PhysicalAddress address, AccessWidth width) override {
    seen.push_back({address, static_cast<unsigned>(width), 0, false});
    return pattern(address, width);
  }
  void writeMemory(PhysicalAddress address, AccessWidth width, std::uint32_t value) override {
    seen.push_back({address, static_cast<unsigned>(width), value, true});
  }
};

class ByteDevice : public BytePortHandler {
 public:
  std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;
  std::vector<std::uint32_t> reads;

 protected:
  std::uint8_t readByte(std::uint32_t port) override {
    reads.push_back(port);
    return static_cast<std::uint8_t>(port);
  }
  void writeByte(std::uint32_t port, std::uint8_t value) override { writes.emplace_back(port, value); }
};

TEST(BusSpace, UnclaimedSpaceReadsAllOnesAndDropsWrites) {
  Bus bus;
  const struct {
    AccessWidth width;
    std::uint32_t ones;
  } cases[] = {{AccessWidth::Byte, 0xFF}, {AccessWidth::Word, 0xFFFF}, {AccessWidth::Dword, 0xFFFFFFFF}};
  for (const auto& c : cases) {
    bus.WritePort(0x300, c.width, 0);
    EXPECT_EQ(bus.ReadPort(0x300, c.width), c.ones);
    EXPECT_EQ(bus.ReadPort(0xFFFF, c.width), c.ones) << "past the end of port space";
    bus.WriteMemory(0xFEB00000, c.width, 0);
    EXPECT_EQ(bus.ReadMemory(0xFEB00000, c.width), c.ones);
  }
}

TEST(BusSpace, AccessInsideOneClaimReachesTheDeviceWhole) {
  Bus bus;
  Recorder device;
  Claim claim = bus.claimPorts(0x300, 8, device, "recorder");
  EXPECT_EQ(bus.ReadPort(0x304, AccessWidth::Dword), 0x04040404u);
  bus.WritePort(0x302, AccessWidth::Word, 0xBEEF);
  const std::vector<Recorder::Seen> expected{{0x304, 4, 0, false}, {0x302, 2, 0xBEEF, true}};
  EXPECT_EQ(device.seen, expected);
}

TEST(BusSpace, AccessAcrossAClaimEdgeIsSplitIntoBytes) {
  Bus bus;
  Recorder device;
  Claim claim = bus.claimPorts(0x300, 4, device, "recorder");
  // 0x302 and 0x303 are the device's, 0x304 and 0x305 nobody's.
  EXPECT_EQ(bus.ReadPort(0x302, AccessWidth::Dword), 0xFFFF0302u);
  bus.WritePort(0x2FF, AccessWidth::Word, 0x1234);
  const std::vector<Recorder::Seen> expected{{0x302, 1, 0, false}, {0x303, 1, 0, false}, {0x300, 1, 0x12, true}};
  EXPECT_EQ(device.seen, expected);
}

TEST(BusSpace, BytePortHandlerSeesWideAccessesAsBytesLowFirst) {
  Bus bus;
  ByteDevice device;
  Claim claim = bus.claimPorts(0x3F0, 8, device, "bytes");
  EXPECT_EQ(bus.ReadPort(0x3F4, AccessWidth::Dword), 0xF7F6F5F4u);
  bus.WritePort(0x3F2, AccessWidth::Word, 0xA55A);
  EXPECT_EQ(device.reads, (std::vector<std::uint32_t>{0x3F4, 0x3F5, 0x3F6, 0x3F7}));
  EXPECT_EQ(device.writes, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{0x3F2, 0x5A}, {0x3F3, 0xA5}}));
}

TEST(BusSpace, OverlappingClaimIsRefusedWithBothOwnersNamed) {
  Bus bus;
  Recorder first;
  Recorder second;
  Claim claim = bus.claimPorts(0x378, 8, first, "parallel port");
  try {
    Claim clash = bus.claimPorts(0x37C, 8, second, "sound card");
    FAIL() << "overlap accepted";
  } catch (const BusError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("sound card"), std::string::npos) << text;
    EXPECT_NE(text.find("parallel port"), std::string::npos) << text;
  }
  EXPECT_THROW((void)bus.claimPorts(0xFFFC, 8, second, "beyond"), BusError);
  EXPECT_THROW((void)bus.claimPorts(0x380, 0, second, "empty"), BusError);
  EXPECT_NO_THROW(Claim neighbour = bus.claimPorts(0x380, 8, second, "neighbour"));
}

TEST(BusSpace, ReleasedClaimFreesTheRange) {
  Bus bus;
  Recorder first;
  Recorder second;
  Claim claim = bus.claimPorts(0x300, 4, first, "first");
  claim.release();
  EXPECT_EQ(bus.ReadPort(0x300, AccessWidth::Byte), 0xFFu);
  EXPECT_TRUE(first.seen.empty());
  Claim again = bus.claimPorts(0x300, 4, second, "second");
  EXPECT_EQ(bus.ReadPort(0x301, AccessWidth::Byte), 0x01u);
  EXPECT_EQ(second.seen.size(), 1u);
}

// A device being let go may still be inside an access on another thread: the
// release waits for that access, and no access reaches the device after it.
class HeldDevice : public PortHandler {
 public:
  std::atomic<bool> inside{false}, letGo{false};
  std::atomic<int> heldReads{0};
  // Port 0x302 holds the access until let go; the others answer at once.
  std::uint32_t readPort(std::uint32_t port, AccessWidth) override {
    if (port != 0x302) return 0x11;
    ++heldReads;
    inside = true;
    while (!letGo) std::this_thread::yield();
    return 0x5A;
  }
  void writePort(std::uint32_t, AccessWidth, std::uint32_t) override {}
};

TEST(BusSpace, ReleaseWaitsForAnAccessInFlightAndNoneFollowsIt) {
  Bus bus;
  HeldDevice device;
  Claim claim = bus.claimPorts(0x300, 4, device, "held");
  auto read = std::async(std::launch::async, [&] { return bus.ReadPort(0x302, AccessWidth::Byte); });
  ASSERT_TRUE(test_support::WaitUntil([&] { return device.inside.load(); }));
  auto release = std::async(std::launch::async, [&] { claim.release(); });
  // The lookups no longer find it, but the release is still waiting.
  ASSERT_TRUE(test_support::WaitUntil([&] { return bus.ReadPort(0x300, AccessWidth::Byte) == 0xFFu; }));
  EXPECT_EQ(release.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  device.letGo = true;
  EXPECT_EQ(read.get(), 0x5Au);
  release.get();
  EXPECT_EQ(bus.ReadPort(0x302, AccessWidth::Byte), 0xFFu);
  EXPECT_EQ(device.heldReads.load(), 1);
}

TEST(BusSpace, ClaimOutlivingItsBusIsHarmless) {
  Recorder device;
  Claim claim;
  {
    Bus bus;
    claim = bus.claimPorts(0x300, 4, device, "device");
  }
  claim.release();
  EXPECT_FALSE(claim);
}

TEST(BusSpace, MemoryWindowsRouteLikePorts) {
  Bus bus;
  Recorder device;
  Claim claim = bus.claimMemory(0xFEB00000, 0x1000, device, "window");
  EXPECT_EQ(bus.ReadMemory(0xFEB00010, AccessWidth::Dword), 0x10101010u);
  EXPECT_EQ(bus.ReadMemory(0xFEB00FFE, AccessWidth::Dword), 0xFFFFFFFEu);
  bus.WriteMemory(0xFEB00020, AccessWidth::Word, 0x55AA);
  EXPECT_EQ(device.seen.back(), (Recorder::Seen{0xFEB00020, 2, 0x55AA, true}));
  EXPECT_THROW((void)bus.claimMemory(0xFEB00800, 0x1000, device, "clash"), BusError);
}

}  // namespace
}  // namespace sim
