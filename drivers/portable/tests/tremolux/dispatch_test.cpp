// The command table's edges: which commands end with the flushing read of
// the status register, and how a code that names no command is logged and
// answered.
#include "unit_fixture.h"

#include <string>

#include "driver_contract/command_codes.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;

class DispatchTest : public UnitTest {
 protected:
  void SetUp() override { ASSERT_TRUE(attach()) << logText(); }
};

// Requests the handler answers without touching the unit, so that the only
// status read left is the dispatcher's own.
struct FlushCase {
  const char* name;
  Command command;
  Record request;
  std::uint64_t statusReads;
};

class FlushingReadTest : public DispatchTest, public ::testing::WithParamInterface<FlushCase> {};

TEST_P(FlushingReadTest, FollowsOnlyTheCommandsThatWriteToTheUnit) {
  const std::uint64_t before = sim_.registerReads(reg::kStatus);
  run(GetParam().command, GetParam().request);
  EXPECT_EQ(sim_.registerReads(reg::kStatus) - before, GetParam().statusReads);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FlushingReadTest,
    ::testing::Values(
        FlushCase{"RegWriteOfNoSpace", Command::REG_WRITE, Record::with({{RegisterAccess::space, 4}}), 1},
        FlushCase{"DspCommandRefused", Command::DEV_DSP_CMDS, Record::with({{DspMemoryCommand::subCommand, 7}}), 1},
        FlushCase{
            "ChannelOptionWithoutCard", Command::ADC_CHAN_OPT,
            Record::with({{driver_contract::ChannelOption::first, 30}, {driver_contract::ChannelOption::last, 30}}), 0},
        FlushCase{"CalConfigUnknownOperation", Command::CAL_CONFIG,
                  Record::with({{driver_contract::ImageCalConfig::operation, 99}}), 0},
        FlushCase{"SetOptionRefused", Command::SET_OPTION, Record::with({{SetOption::option, 99}}), 0},
        FlushCase{"BlockMemIoUnknownClass", Command::BLOCK_MEM_IO,
                  Record::with({{driver_contract::BlockMemIo::kind, 7}}), 0}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, CodesOutsideTheTableAreLoggedUnknownAndRefused) {
  logText();
  for (const std::uint32_t code :
       {driver_contract::kFirstCommandCode + 1, driver_contract::kFirstCommandCode - 4,
        driver_contract::commandCode(Command::DEBUG_LOG) + 4, driver_contract::kFirstCommandCode + 0x100}) {
    Record record{};
    entryIoctl(unit_, code, record);
    EXPECT_EQ(record.errorCode(), 67u) << std::hex << code;
    const std::string log = logText();
    // "io(p%u,i%u): Unknown", the processor and level the request ran at.
    const std::size_t line = log.find("io(p");
    ASSERT_NE(line, std::string::npos) << std::hex << code << "\n" << log;
    EXPECT_EQ(log.substr(log.find("): ", line), 10), "): Unknown") << std::hex << code << "\n" << log;
    EXPECT_EQ(log.find("REG_READ"), std::string::npos) << std::hex << code << "\n" << log;
  }
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
