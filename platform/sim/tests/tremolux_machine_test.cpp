// Tremolux units named by a machine description: one on a parallel port's
// cable and one as a network peer, reached through the drivers' network
// link whose signal-processor requests land in the unit's own memories.
#include <gtest/gtest.h>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/net/net_link.h"
#include "drivers/common/net/net_unit_ops.h"
#include "kernel/dispatcher.h"
#include "sim/machine.h"
#include "sim/tremolux.h"
#include "testing/loopback_ports.h"
#include "testing/temp_folder.h"

namespace sim {
namespace {

namespace dc = drivers::common;

// Builds simulated machines from XML text and checks that the settings reach the units, or that a
// bad setting is refused with a message naming the problem. A description passes through two
// stages, parsing and then building, and the refusals tested here come from the second. Units
// found in a machine belong to it, so the pointers taken from a result are valid only while that
// result lives. The network test also drives its unit through the drivers' link and compares the
// answers with the unit's own state.
class TremoluxMachine : public ::testing::Test {
 protected:
  MachineResult build(const std::string& xml) {
    // A parse error fails the test here, even in the cases that expect a refusal, so their XML
    // must be well formed as a description and be turned down by the build. The checks are
    // non-fatal because GoogleTest's fatal assertions cannot be used in a function that returns a
    // value; hence the explicit early return before the description is dereferenced.
    const DescriptionResult parsed = parseMachineDescription(xml);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    if (!parsed.ok()) return {};
    return Machine::build(*parsed.description, MachineOptions{folder_.path()});
  }
  // Fixture members outlive the locals of a test body, so the folder and the held port pair are
  // still there while a built machine is being destroyed.
  test_support::TempFolder folder_;
  test_support::LoopbackPortPair ports_;
};

TEST_F(TremoluxMachine, DescribedUnitsTakeTheirModelsAndServeTheNetworkLink) {
  const MachineResult built = build(
      "<machine><parallelPort base=\"0x278\" irq=\"5\" epp=\"true\" ecp=\"false\">"
      "<unit kind=\"tremolux\" model=\"512H\" firmware=\"513\">"
      "<device kind=\"module\" bank=\"3\" identification=\"1057\" option=\"4585\"/></unit></parallelPort>"
      "<device kind=\"tremoluxnet\" model=\"516E\" pair=\"" +
      std::to_string(ports_.pair()) + "\"/></machine>");
  ASSERT_TRUE(built.ok()) << built.error;
  auto* cabled = dynamic_cast<Tremolux*>(built.machine->unitOn(0));
  ASSERT_NE(cabled, nullptr);
  EXPECT_EQ(cabled->config().model, TremoluxModel::T512H);
  EXPECT_EQ((cabled->programMemory(2) >> 4) & 0x3FFF, 513u);
  // The EEPROM holds 16-bit values low byte first: 1057 is 0x0421, so byte 1 is 0x21 and byte 2 is
  // 0x04. The option 4585, 0x11E9, is stored the same way at 1025 and 1026.
  EXPECT_EQ(cabled->moduleEepromByte(3, 1) | cabled->moduleEepromByte(3, 2) << 8, 1057);
  EXPECT_EQ(cabled->moduleEepromByte(3, 1025) | cabled->moduleEepromByte(3, 1026) << 8, 4585);
  // The unit on the cable is reached through its port and is not counted among the devices.
  ASSERT_EQ(built.machine->devices().size(), 1u);
  auto* networked = dynamic_cast<Tremolux*>(built.machine->devices()[0].get());
  ASSERT_NE(networked, nullptr);
  ASSERT_NE(networked->network(), nullptr) << "the held pair lets the unit listen";

  KMUTEX mutex{};
  KeInitializeMutex(&mutex, 0);
  dc::DebugLog log;
  dc::NetLink link{mutex, &log};
  ASSERT_TRUE(dc::zntTcpAttach(link, kernel::kLoopback, ports_.pair()));
  dc::zntTcpDspWriteDM(link, 0x3800, 0x1234);
  for (std::uint16_t k = 0; k < 5; ++k) dc::zntTcpDspWriteDM(link, 0x3100, k);
  // This read has to come before the direct looks at the unit's memory and FIFO below, because it
  // carries the pending writes with it.
  EXPECT_EQ(dc::zntTcpDspReadDM(link, 0x3800), 0x1234) << "writes travel with the next read";
  EXPECT_EQ(networked->dataMemory(0x3800), 0x1234);
  EXPECT_EQ(networked->fifoLevel(), 5u) << "the FIFO port is the same port on either link";
  EXPECT_EQ(dc::zntTcpDspReadDM(link, 0x39D6), networked->config().firmwareMajor);
  EXPECT_EQ((dc::zntTcpDspReadPM(link, 3) >> 4) & 0x3FFF, networked->config().programOrigin);
  dc::zntTcpDetach(link);
}

TEST_F(TremoluxMachine, ABridgeModuleTakesItsLevelsFromTheDescription) {
  const std::string unit = "<machine><parallelPort base=\"0x278\" irq=\"5\"><unit kind=\"tremolux\">";
  const MachineResult built =
      build(unit + "<device kind=\"module\" bank=\"1\" identification=\"494\" level=\"-1200\" offset=\"300\"/>"
                   "</unit></parallelPort></machine>");
  ASSERT_TRUE(built.ok()) << built.error;
  const auto* cabled = dynamic_cast<Tremolux*>(built.machine->unitOn(0));
  ASSERT_NE(cabled, nullptr);
  ASSERT_TRUE(cabled->bridgeModule(1).has_value());
  EXPECT_EQ(cabled->bridgeModule(1)->level, -1200);
  EXPECT_EQ(cabled->bridgeModule(1)->offset, 300);
  // The first two lie one step outside the signed 16-bit range at either end; the third is not a
  // whole number.
  for (const char* level : {"32768", "-32769", "1.5"}) {
    const MachineResult refused = build(unit + "<device kind=\"module\" bank=\"1\" identification=\"494\" level=\"" +
                                        level + "\"/></unit></parallelPort></machine>");
    EXPECT_FALSE(refused.ok()) << level;
    EXPECT_NE(refused.error.find("is not a converter code from -32768 to 32767"), std::string::npos) << refused.error;
  }
}

TEST_F(TremoluxMachine, TheTtlInputTakesItsEdgesFromTheDescription) {
  const std::string unit = "<machine><parallelPort base=\"0x278\" irq=\"5\"><unit kind=\"tremolux\" ";
  const std::string end = "/></parallelPort></machine>";
  // The list mixes a comma with a space, a space alone and a comma alone, and all three separate
  // the times. Four edges satisfy the even count that a period demands, and the last one, 6000,
  // lies inside the period of 10000.
  const MachineResult built = build(unit + "ttlhigh=\"true\" ttledges=\"1000, 2500 4000,6000\" ttlperiod=\"10000\"" + end);
  ASSERT_TRUE(built.ok()) << built.error;
  const auto* cabled = dynamic_cast<Tremolux*>(built.machine->unitOn(0));
  ASSERT_NE(cabled, nullptr);
  EXPECT_EQ(cabled->ttlInput(), (TremoluxTtlSignal{.high = true, .edgesNs = {1000, 2500, 4000, 6000}, .periodNs = 10000}));
  const MachineResult plain = build(unit + end);
  ASSERT_TRUE(plain.ok()) << plain.error;
  EXPECT_EQ(dynamic_cast<Tremolux*>(plain.machine->unitOn(0))->ttlInput(), TremoluxTtlSignal{}) << "low, no edges";
  struct Refused {
    const char* settings;
    const char* error;
  };
  // The first two fail as text, so a negative time is reported as a bad list and not as an edge
  // before 0. The next two parse as numbers and break the signal's own rules: with a single edge
  // per period the input would end each period at the opposite level from its start.
  const Refused refused[] = {
      {"ttledges=\"1000 x\"", "setting ttledges \"1000 x\" is not a list of times in ns"},
      {"ttledges=\"-5\"", "setting ttledges \"-5\" is not a list of times in ns"},
      {"ttledges=\"2000 1000\"", "the TTL edges are not in ascending order"},
      {"ttledges=\"100\" ttlperiod=\"1000\"", "a repeating TTL signal needs an even number of edges"},
      {"ttlhigh=\"maybe\"", "setting ttlhigh \"maybe\" is not true or false"},
  };
  for (const Refused& r : refused) {
    const MachineResult result = build(unit + r.settings + end);
    EXPECT_FALSE(result.ok()) << r.settings;
    // The expected text is searched for within the error, so the message may carry more around it.
    EXPECT_NE(result.error.find(r.error), std::string::npos) << result.error;
  }
}

TEST_F(TremoluxMachine, AnUnknownModelIsRefusedWithTheSettingNamed) {
  const MachineResult built = build("<machine><device kind=\"tremoluxnet\" model=\"518\"/></machine>");
  EXPECT_FALSE(built.ok());
  EXPECT_NE(built.error.find("setting model \"518\" is not one of 512, 512H, 516, 516E"), std::string::npos)
      << built.error;
}

}  // namespace
}  // namespace sim
