// The main EEPROM on the unit's two-wire bus (register 7: 0x80 clock, 0x40
// data), read bit by bit through the link as the driver does: the image
// identifies the model, sums to zero and carries its bring-up bytes; a busy
// device acknowledges nothing.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>

#include "tremolux_fixture.h"

namespace sim::testing {
namespace {

constexpr std::uint8_t kClock = 0x80, kData = 0x40;

// The host's side of the bus, one line change per register write.
class TwoWireMaster {
 public:
  explicit TwoWireMaster(dc::LinkContext& link) : link_(link) {}

  void start() {
    set(true, true);
    set(true, false);
    set(false, false);
  }
  void stop() {
    set(false, false);
    set(true, false);
    set(true, true);
  }
  bool sendByte(std::uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) clockBit((byte >> bit) & 1);
    return !readBit();  // acknowledged: the device pulls the line low
  }
  std::uint8_t receiveByte(bool acknowledge) {
    std::uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) byte = static_cast<std::uint8_t>(byte << 1 | readBit());
    clockBit(!acknowledge);
    return byte;
  }
  // n bytes from address a, or nullopt when the device does not answer.
  std::optional<std::vector<std::uint8_t>> read(std::uint16_t a, std::size_t n) {
    const auto block = static_cast<std::uint8_t>((a >> 7) & 0x0E);
    start();
    if (!sendByte(0xA0 | block) || !sendByte(static_cast<std::uint8_t>(a))) {
      stop();
      return std::nullopt;
    }
    start();
    if (!sendByte(0xA1 | block)) {
      stop();
      return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = 0; k < n; ++k) bytes.push_back(receiveByte(k + 1 < n));
    stop();
    return bytes;
  }

 private:
  void set(bool clock, bool data) {
    dc::linkWriteRegister(link_, TremoluxFixture::kTwoWire,
                          static_cast<std::uint8_t>((clock ? kClock : 0) | (data ? kData : 0)));
  }
  void clockBit(bool bit) {
    set(false, bit);
    set(true, bit);
    set(false, bit);
  }
  bool readBit() {
    set(false, true);
    set(true, true);
    const bool bit = dc::linkReadRegister(link_, TremoluxFixture::kTwoWire) & kData;
    set(false, true);
    return bit;
  }

  dc::LinkContext& link_;
};

struct ImageCase {
  TremoluxModel model;
  std::uint32_t identification;
};

class MainImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(MainImage, IdentifiesTheModelAndSumsToZero) {
  TremoluxConfig config;
  config.model = GetParam().model;
  TremoluxFixture f(config);
  ASSERT_EQ(dc::vyxProtocol(f.link(), dc::protocol::kByte), dc::protocol::kByte);
  TwoWireMaster bus(f.link());
  const std::optional<std::vector<std::uint8_t>> header = bus.read(0, 13);
  ASSERT_TRUE(header);
  const std::vector<std::uint8_t>& h = *header;
  EXPECT_EQ(h[1] | h[2] << 8 | h[3] << 16, GetParam().identification);
  const std::size_t length = h[4] | h[5] << 8;
  const bool family516 = Tremolux::is516(config.model);
  // The /516 family's serial-line and front-end bytes end at 66; a /512's
  // image holds nothing past its header (bytes 45.. are the /512H's offset
  // calibration, and a blank one holds none).
  ASSERT_EQ(length, family516 ? 67u : 13u);
  const std::optional<std::vector<std::uint8_t>> image = bus.read(0, 67);
  ASSERT_TRUE(image);
  EXPECT_EQ(std::accumulate(image->begin(), image->begin() + static_cast<std::ptrdiff_t>(length), 0u) % 256, 0u);
  EXPECT_EQ((*image)[58], family516 ? config.serialLineBytes[0] : 0);
  EXPECT_EQ((*image)[66], family516 ? config.frontEndBytes[2] : 0);
  const std::optional<std::vector<std::uint8_t>> option = bus.read(1024, 13);
  ASSERT_TRUE(option);
  EXPECT_EQ(std::accumulate(option->begin(), option->end(), 0u), 0u) << "no option card";
}

INSTANTIATE_TEST_SUITE_P(Models, MainImage,
                         ::testing::Values(ImageCase{TremoluxModel::T512, 476}, ImageCase{TremoluxModel::T512H, 262},
                                           ImageCase{TremoluxModel::T516, 489},
                                           ImageCase{TremoluxModel::T516E, 1104}));

TEST(TremoluxEeprom, BusyDeviceAcknowledgesNothingUntilItIsDone) {
  TremoluxFixture f;
  ASSERT_EQ(dc::vyxProtocol(f.link(), dc::protocol::kEpp), dc::protocol::kEpp);
  TwoWireMaster bus(f.link());
  f.unit().setFault(TremoluxFault::EepromBusy, true);
  EXPECT_FALSE(bus.read(0, 1));
  f.unit().setFault(TremoluxFault::EepromBusy, false);
  EXPECT_TRUE(bus.read(0, 1));
}

}  // namespace
}  // namespace sim::testing
