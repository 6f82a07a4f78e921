// The default machine's older units and ISA board through the library:
// each opens by its AliasName, its driver having proved the link and read
// the identification, and answers the link test; the board also runs its
// DMA self-test on the channel the store names.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "api_fixture.h"
#include "sim/isa_board.h"
#include "sim/machine.h"
#include "sim/parallel_acq_unit.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

struct OlderDevice {
  const char* name;
  std::optional<std::size_t> port;  // the unit's parallel port; none for the board
  sim::UnitLinkMode link;           // the mode the store's Protocol selects
};

const OlderDevice kOlderDevices[] = {
    {"Pelmora1", 2, sim::UnitLinkMode::Epp},   // protocol 3 on LPT3
    {"Kelthorn1", 3, sim::UnitLinkMode::Byte},  // protocol 2 on LPT4
    {"IsaBoard", std::nullopt, sim::UnitLinkMode::Asleep},
};

sim::OstraneIsaBoard& isaBoard() {
  for (const auto& model : sim::runningMachine()->devices()) {
    if (auto* board = dynamic_cast<sim::OstraneIsaBoard*>(model.get())) return *board;
  }
  throw std::runtime_error("no ISA board in the machine");
}

class OlderRouteTest : public ApiTest, public ::testing::WithParamInterface<OlderDevice> {};

TEST_P(OlderRouteTest, OpensByNameAndPassesTheLinkTest) {
  const OlderDevice& device = GetParam();
  const long handle = open(device.name);
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  if (device.port) {
    auto& unit = dynamic_cast<sim::ParallelAcqUnit&>(*sim::runningMachine()->unitOn(*device.port));
    EXPECT_EQ(unit.link(), device.link) << "the open brought the unit's link up in the stored protocol";
  }
  DWORD available = 99;
  DWORD result = 99;
  ASSERT_EQ(vyxTest(handle, 0, 5, &available, &result), VYX_ERROR_NONE);
  EXPECT_EQ(available, 1u) << "the link test ran (the unit drivers leave their \"ran\" word at 0)";
  EXPECT_EQ(result, 0u) << "no run of the link test failed";
}

INSTANTIATE_TEST_SUITE_P(DefaultMachine, OlderRouteTest, ::testing::ValuesIn(kOlderDevices),
                         [](const auto& info) { return std::string(info.param.name); });

class IsaBoardRouteTest : public ApiTest {};

TEST_F(IsaBoardRouteTest, PassesItsDmaTestOnTheStoredChannel) {
  const long handle = open("IsaBoard");
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  const std::uint64_t before = isaBoard().samplesMovedByDma();
  DWORD available = 0;
  DWORD result = 99;
  ASSERT_EQ(vyxTest(handle, 2, 1, &available, &result), VYX_ERROR_NONE);
  EXPECT_EQ(available, 1u) << "the board ran the test";
  EXPECT_EQ(result, 0u);
  EXPECT_GT(isaBoard().samplesMovedByDma(), before) << "samples moved through DMA channel 5";
}

}  // namespace
}  // namespace vorq::api::testing
