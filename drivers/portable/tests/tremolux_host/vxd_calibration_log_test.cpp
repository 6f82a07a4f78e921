// The calibration routines' further log lines of the 9x build: TRMLUX0 under
// the 9x personality, on a unit whose cards and calibration the machine
// description gives, asked for a channel's constants by CAL_CONFIG; the
// lines are read from the driver's log. The NT build prints the stage lines
// only.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "kernel/os_family.h"
#include "kernel/service.h"

namespace tremolux_host_test {
namespace {

using View = driver_contract::ImageCalConfig;

constexpr std::uint32_t kCalibrationLog = 0x1000100;
constexpr std::uint32_t kStaticDacCard = 277;  // option type 6
constexpr std::uint32_t kFilterCard = 4527;    // option type 7
constexpr std::uint32_t kModule22 = 1057;      // an expansion module of type 22

struct Case {
  const char* what;
  bool vxd;
  bool systemCalibrated, moduleCalibrated;  // the headers copied at the factory
  bool raw, bypass;                          // CAL_CONFIG switches before the question
  unsigned channel, gainCode;
  bool bipolar;
  std::vector<std::string> lines;   // patterns of whole lines, in the order they come
  std::vector<std::string> absent;  // patterns no line may match
};

class VxdCalibrationLog : public TremoluxHostTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    if (GetParam().vxd) kernel::SetOsFamily(kernel::OsFamily::Windows9x);
  }
  void TearDown() override {
    TremoluxHostTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  // A /516 with the static-DAC card, and in bank 1 a type-22 module with a
  // filter card.
  void install(const Case& c) {
    sim::MachineDescription machine;
    machine.name = "tremolux-calibration-log";
    sim::DeviceDescription unit;
    unit.kind = sim::kTremoluxKind;
    unit.settings = {{"model", "516"},
                     {"option", std::to_string(kStaticDacCard)},
                     {"calibratedwithoption", c.systemCalibrated ? "true" : "false"}};
    sim::DeviceDescription module;
    module.kind = "module";
    module.settings = {{"bank", "1"},
                       {"identification", std::to_string(kModule22)},
                       {"option", std::to_string(kFilterCard)},
                       {"calibratedwithoption", c.moduleCalibrated ? "true" : "false"}};
    unit.parts.push_back(module);
    machine.parallelPorts.push_back({sim::ParallelPortConfig{}, unit});
    ASSERT_EQ(rig_.install(machine), "");
    writeUnitKey(kParallelUnit, 3, kLogFlags | kCalibrationLog);
  }
};

TEST_P(VxdCalibrationLog, TheCalibrationRoutinesPrintTheirLines) {
  const Case& c = GetParam();
  install(c);
  if (c.vxd) {
    ASSERT_EQ(kernel::StartDriver("TRMLUX0"), STATUS_SUCCESS);
  } else {
    startDriver();
  }
  const HANDLE handle = open(kParallelUnit);
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  // The bring-up programs the module's filter card with the level-shift
  // DAC values of the module's first channel.
  const std::string bringUp = driverLog(handle);
  const bool levelShiftLogged =
      std::regex_search(bringUp, std::regex("lsDacConstant\\(tqm10A,ch9,r[01],b[01]\\)=[0-9]+\n"));
  EXPECT_EQ(levelShiftLogged, c.vxd) << bringUp;
  if (c.raw) send(handle, Command::CAL_CONFIG, CommandRecord::with({{View::operation, 3}, {View::rawSwitch, 1}}));
  if (c.bypass) send(handle, Command::CAL_CONFIG, CommandRecord::with({{View::operation, 6}, {View::subSelector, 1}}));
  const CommandRecord reply = send(handle, Command::CAL_CONFIG,
                                   CommandRecord::with({{View::operation, 0},
                                                        {View::channel, c.channel},
                                                        {View::gainCode, c.gainCode},
                                                        {View::bipolar, c.bipolar ? 1u : 0u}}));
  EXPECT_EQ(reply.errorCode(), 0u);
  const std::string log = driverLog(handle);
  std::size_t from = 0;
  for (const std::string& pattern : c.lines) {
    std::smatch found;
    const bool there = std::regex_search(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), found,
                                         std::regex(pattern));
    EXPECT_TRUE(there) << "no \"" << pattern << "\" after offset " << from << " in\n" << log;
    if (there) from += static_cast<std::size_t>(found.position(0) + found.length(0));
  }
  for (const std::string& pattern : c.absent) {
    EXPECT_FALSE(std::regex_search(log, std::regex(pattern))) << pattern << " in\n" << log;
  }
}

const std::string kHex13 = "[0-9a-f]{26}";

INSTANTIATE_TEST_SUITE_P(
    Cases, VxdCalibrationLog,
    // Each line the calibration routines print ends with a line end.
    ::testing::Values(
        Case{"the generic chain with a static-DAC card that stores no byte", true, false, false, false, false, 1, 0, true,
             {"getCalConstants: chan=1, gain=0, bipolar=1, flag=0\n", "   1:new adg = 6553\\.6\n",
              "dacConstant\\(tqm11static\\)=not using static dac\n", "dacConstant\\(dynamic\\)=[0-9]+\\(-?[0-9]+\\)\n",
              "   [0-9]+:new dspo = -?[0-9.]+\n"},
             {}},
        Case{"the /516 chain over the boot flash", true, true, false, false, false, 2, 1, false,
             {"getCalConstants: chan=2, gain=1, bipolar=0, flag=0\n", "dacConstant\\(516System\\)=[0-9]+\\(-?[0-9]+\\)\n",
              "   1:new spgcv\\(16-bit\\) = -?[0-9]+\n", "   2:new spocv\\(16-bit\\)= -?[0-9]+\n",
              "   3:new spdac\\(16-bit\\)= [0-9]+\n", "   4:new adg = 6553\\.6\n"},
             {}},
        Case{"an expansion module calibrated with its filter card", true, false, true, false, false, 9, 1, true,
             {"getCalConstants: chan=9, gain=1, bipolar=1, flag=0\n", "sysCalHeader: " + kHex13 + "\n",
              "optCardHeader: " + kHex13 + "\n", "   [0-9]+:new xpgcv\\(16-bit\\) = -?[0-9]+\n",
              "   [0-9]+:new xpocv\\(16-bit\\)= -?[0-9]+\n", "   [0-9]+:new xpg = [0-9.]+\n",
              "dacConstant\\(tqm12static\\)=not using static dac\n"},
             {}},
        Case{"an expansion module whose card is not the one it was calibrated with", true, false, false, false, false,
             9, 0, false,
             {"sysCalHeader: " + kHex13 + "\n", "optCardHeader: " + kHex13 + "\n", "   [0-9]+:new xpg = 1\\.0+\n"},
             {"xpgcv"}},
        Case{"raw constants", true, false, false, true, false, 1, 2, true,
             {"getCalConstants: chan=1, gain=2, bipolar=1, flag=0\n", "   1:new upgcv\\(16-bit\\) = -?[0-9]+\n",
              "   2:new upocv\\(16-bit\\)= -?[0-9]+\n"},
             {":new adg"}},
        Case{"raw constants of a bypassed module", true, false, false, true, true, 9, 0, true,
             {"getCalConstants: chan=9, gain=0, bipolar=1, flag=0\n", "   1:new rdgcv = 32768\n", "   2:new rdocv = 0\n"},
             {"upgcv"}},
        Case{"the NT build prints the stage lines only", false, true, true, false, false, 1, 0, true,
             {"   1:new adg = 6553\\.6\n", "   [0-9]+:new dspo = -?[0-9.]+\n"},
             {"getCalConstants: ", "dacConstant", "16-bit", "sysCalHeader: "}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace tremolux_host_test
