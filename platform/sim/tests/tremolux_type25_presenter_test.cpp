// The type-25 module on the expansion bus: asked for a level or its status
// it drives the byte on its group's read-back channel as an EEPROM byte's
// level, until the measurement is over or the bus is reset.
#include <gtest/gtest.h>

#include "tremolux/expansion_bus.h"

namespace sim::tremolux {
namespace {

class Type25Presenting : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_.fit(2, {});
    bus_.fitCounter(2, Type25Presenter({0x12, 0x34}, 0x56));
    bus_.fit(3, {});
  }
  void send(std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) bus_.host(b);
  }
  std::optional<std::int16_t> onChannel(unsigned channel) const { return bus_.driven(channel, 0); }

  ExpansionBus bus_;
};

TEST_F(Type25Presenting, EachAskDrivesItsByteUntilTheMeasurementIsOver) {
  constexpr unsigned kGroup1Channel = 17;
  send({0xA1, 0xC8, 1, 0x48});  // bank 2 answers on group 1
  EXPECT_EQ(onChannel(kGroup1Channel), std::nullopt) << "nothing asked yet";
  struct Case {
    std::initializer_list<std::uint8_t> ask;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {{0xDB, 3, 2, 0, 0, 0xDE, 1, 1}, 0x34},
      {{0xDB, 3, 1, 0, 0, 0xDE, 1, 1}, 0x12},
      {{0xD4, 0}, 0x56},
      {{0xDB, 3, 9, 0, 0, 0xDE, 1, 1}, 0x12},  // no level 9: the chosen one stays
  };
  for (const Case& c : cases) {
    send(c.ask);
    EXPECT_EQ(onChannel(kGroup1Channel), ExpansionBus::byteLevel(c.byte)) << int{c.byte};
    EXPECT_EQ(onChannel(ExpansionBus::kReadBackChannel), std::nullopt) << "another group's channel";
    send({0xC5, 0});
    EXPECT_EQ(onChannel(kGroup1Channel), std::nullopt) << "the measurement is over";
  }
  send({0xD4, 0});
  bus_.reset();
  EXPECT_EQ(onChannel(kGroup1Channel), std::nullopt) << "a bus reset";
  send({0xA2, 0xD4, 0});
  EXPECT_EQ(onChannel(kGroup1Channel), std::nullopt) << "asked of another bank";
  send({0xA1, 0xDE, 1, 1});
  bus_.breakControlLine(1, true);
  EXPECT_EQ(onChannel(kGroup1Channel), std::nullopt) << "a broken control line";
}

}  // namespace
}  // namespace sim::tremolux
