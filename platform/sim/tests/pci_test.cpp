// PCI configuration space of a plugged device, as the host reads it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "sim/pci_device.h"

namespace sim {
namespace {

constexpr PciIdentity kIdentity{.vendorId = 0x1A2B,
                                .deviceId = 0x3C4D,
                                .revision = 2,
                                .classCode = 0x118000,
                                .subsystemVendorId = 0x1A2B,
                                .subsystemId = 0x0501};

// Answers its I/O BAR with offset-tagged bytes and keeps one memory register.
class Board : public PciDevice {
 public:
  explicit Board(Bus& bus)
      : PciDevice(bus, "board", kIdentity,
                  {PciBar{PciBar::Kind::Memory, 0x1000}, PciBar{PciBar::Kind::Io, 0x20}, PciBar{}, PciBar{}, PciBar{},
                   PciBar{}}) {}
  std::uint32_t reg = 0;

 protected:
  std::uint32_t readRegister(int bar, std::uint64_t offset, AccessWidth) override {
    return bar == 0 ? reg : 0xA0 + static_cast<std::uint32_t>(offset);
  }
  void writeRegister(int bar, std::uint64_t, AccessWidth, std::uint32_t value) override {
    if (bar == 0) reg = value;
  }
};

class Pci : public ::testing::Test {
 protected:
  Pci() : board(bus) { board.plug({0, 5, 0}, {0xFEB00000, 0xE000, 0, 0, 0, 0}, 11); }

  std::uint32_t dword(std::uint32_t offset, std::uint32_t slot = 5) {
    std::uint32_t value = 0;
    EXPECT_EQ(bus.ReadPciConfig(0, slot, offset, &value, 4), 4u);
    return value;
  }
  void write(std::uint32_t offset, std::uint32_t value) { EXPECT_EQ(bus.WritePciConfig(0, 5, offset, &value, 4), 4u); }

  Bus bus;
  Board board;
};

TEST_F(Pci, PluggedDeviceAnswersItsIdentityResourcesAndInterrupt) {
  EXPECT_EQ(dword(kPciVendorId), 0x3C4D1A2Bu);
  EXPECT_EQ(dword(kPciRevision), 0x11800002u);
  EXPECT_EQ(dword(kPciSubsystemVendorId), 0x05011A2Bu);
  EXPECT_EQ(dword(kPciBar0), 0xFEB00000u);
  EXPECT_EQ(dword(kPciBar0 + 4), 0xE001u) << "I/O BAR carries its kind bit";
  EXPECT_EQ(dword(kPciBar0 + 8), 0u);
  EXPECT_EQ(dword(kPciInterruptLine) & 0xFFFF, 0x010Bu) << "pin A, line 11";
  EXPECT_EQ(board.interruptLine(), 11);

  std::array<std::uint8_t, 256> whole{};
  EXPECT_EQ(bus.ReadPciConfig(0, 5, 0, whole.data(), 300), 256u) << "clipped to the configuration space";
  EXPECT_EQ(whole[0], 0x2B);
}

TEST_F(Pci, EmptySlotsAndMissingBusesAnswerAsTheHostExpects) {
  std::uint32_t value = 0;
  EXPECT_EQ(bus.ReadPciConfig(0, 6, 0, &value, 4), 2u);
  EXPECT_EQ(value & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(bus.ReadPciConfig(1, 5, 0, &value, 4), 0u) << "no device on bus 1: no bus 1";
  EXPECT_EQ(bus.ReadPciConfig(0, 5 | 1 << 5, 0, &value, 4), 2u) << "function 1 is empty";
}

TEST_F(Pci, RegistersBehindTheBarsReachTheModel) {
  bus.WriteMemory(0xFEB00010, AccessWidth::Dword, 0x12345678);
  EXPECT_EQ(board.reg, 0x12345678u);
  EXPECT_EQ(bus.ReadPort(0xE004, AccessWidth::Byte), 0xA4u);
}

TEST_F(Pci, BarAnswersSizingAndMovesItsWindowWhenRewritten) {
  const std::uint32_t readOnly = dword(kPciVendorId);
  write(kPciVendorId, 0);
  EXPECT_EQ(dword(kPciVendorId), readOnly) << "identity is read-only";

  write(kPciBar0 + 4, 0xFFFFFFFF);
  EXPECT_EQ(dword(kPciBar0 + 4), 0xFFFFFFE1u) << "32 ports";
  EXPECT_EQ(bus.ReadPort(0xE004, AccessWidth::Byte), 0xFFu) << "no window while being sized";

  write(kPciBar0 + 4, 0xD000);
  EXPECT_EQ(board.barBase(1), 0xD000u);
  EXPECT_EQ(bus.ReadPort(0xD004, AccessWidth::Byte), 0xA4u);
  EXPECT_EQ(bus.ReadPort(0xE004, AccessWidth::Byte), 0xFFu);
}

TEST_F(Pci, UnpluggedSlotIsEmptyAgain) {
  board.unplug();
  std::uint32_t value = 0;
  EXPECT_EQ(bus.ReadPciConfig(0, 5, 0, &value, 4), 2u);
  EXPECT_EQ(bus.ReadMemory(0xFEB00010, AccessWidth::Dword), 0xFFFFFFFFu);
}

TEST(PciPlug, TakenResourceLeavesNothingClaimed) {
  Bus bus;
  Board first(bus);
  Board second(bus);
  first.plug({0, 5, 0}, {0xFEB00000, 0xE000, 0, 0, 0, 0}, 11);
  EXPECT_THROW(second.plug({0, 6, 0}, {0xFEC00000, 0xE000, 0, 0, 0, 0}, 11), BusError);
  std::uint32_t value = 0;
  EXPECT_EQ(bus.ReadPciConfig(0, 6, 0, &value, 4), 2u);
  first.unplug();
  EXPECT_NO_THROW(second.plug({0, 6, 0}, {0xFEC00000, 0xE000, 0, 0, 0, 0}, 11));
}

}  // namespace
}  // namespace sim
