// The external TTL trigger end to end on the engine, on the /512 (its
// trigger-mode register) and the /516 (its first trigger event): the run
// starts at the chosen edge of the simulated TTL input and at no other.
// Channel 1 ramps, one step a conversion, so the first scan tells which
// look of the trigger hardware fired.
#include <string>

#include "trigger_source_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;

// The input is high at the arm, falls 300 us later and rises again at 700 us.
constexpr std::int64_t kFallNs = 300'000, kRiseNs = 700'000;
constexpr std::uint16_t kRampStart = 0x0100;

struct TtlCase {
  const char* name;
  sim::TremoluxModel model;
  bool rising;
  bool fallsOnly;  // the input never rises again
  bool fires;
};

const TtlCase kCases[] = {
    {"T512RisingStartsAtTheRise", sim::TremoluxModel::T512, true, false, true},
    {"T512FallingStartsAtTheFall", sim::TremoluxModel::T512, false, false, true},
    {"T516RisingStartsAtTheRise", sim::TremoluxModel::T516, true, false, true},
    {"T516FallingStartsAtTheFall", sim::TremoluxModel::T516, false, false, true},
    {"T516RisingNeverStartsWithoutARise", sim::TremoluxModel::T516, true, true, false},
    {"T512RisingNeverStartsWithoutARise", sim::TremoluxModel::T512, true, true, false},
};

class TtlTriggerTest : public TriggerSourceTest, public ::testing::WithParamInterface<TtlCase> {
 protected:
  TtlTriggerTest() : TriggerSourceTest(GetParam().model) {}
  // Looks come at the sample clock's rate: on the /516 register 0's count
  // plus two in 50-ns steps; the /512's count 79 is its 1-us count.
  std::int64_t lookNs() const {
    const std::uint8_t count = sim_.registerValue(0);
    if (GetParam().model == sim::TremoluxModel::T516) return (count + 2) * 50;
    EXPECT_EQ(count, 79);
    return 1000;
  }
};

TEST_P(TtlTriggerTest, TheRunStartsAtTheChosenEdge) {
  const TtlCase& c = GetParam();
  sim_.setInputSignal(1, sim::InputSignal{.kind = sim::InputSignal::Kind::Ramp, .level = kRampStart, .step = kStep});
  sim::TremoluxTtlSignal ttl{.high = true, .edgesNs = {kFallNs}};
  if (!c.fallsOnly) ttl.edgesNs.push_back(kRiseNs);
  sim_.setTtlInput(ttl);
  ASSERT_EQ(configure({{DspAdcConfig::triggerSource, 4u | (c.rising ? 1u << 16 : 0u)}}).errorCode(), 0u) << logText();
  if (!c.fires) {
    expectNoStart();
    return;
  }
  armAndStart();
  if (c.model == sim::TremoluxModel::T512) {
    // The trigger-mode register: TTL rising 1, falling 5, with the halt bits.
    EXPECT_EQ(sim_.registerValue(7), c.rising ? 0xC1 : 0xC5);
  }
  Record status;
  awaitWholeRun(status);
  // The edge fires the first look at or after it.
  const std::int64_t edgeNs = c.rising ? kRiseNs : kFallNs, look = (edgeNs + lookNs() - 1) / lookNs();
  for (std::uint32_t k = 0; k < kScans; ++k)
    ASSERT_EQ(buffer_[kChannels * k], static_cast<std::uint16_t>(kRampStart + kStep * (look + k))) << "scan " << k << ", look " << look;
}

INSTANTIATE_TEST_SUITE_P(Cases, TtlTriggerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TtlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing
