// The sample FIFO through the driver against the simulated unit: type and
// size, SET_OPTION by FIFO type, the half-full measurement that runs the
// uploaded fill routine on the unit's processor, and the address and data
// bus test that a simulated acquisition feeds.
#include "unit_fixture.h"

#include <vector>

#include "driver_contract/command_codes.h"
#include "drivers/portable/tremolux/fifo.h"
#include "kernel/clock.h"
#include "kernel/pool.h"

namespace drivers::portable::tremolux::testing {
namespace {

// Runs the driver's FIFO code against a simulated /512 with a type-1 FIFO and a /516 with a type-2
// one. Each test calls bringUp() first, which starts the processor and then finds the FIFO's type
// and size, on which the options and tests depend. Results are read from the command records, the
// engine's FIFO state and the simulated hardware. Where a routine is uploaded, the count of
// executed instructions shows whether the unit's processor did the work.
sim::TremoluxConfig model(sim::TremoluxModel m, std::size_t halfFull = 4096) {
  sim::TremoluxConfig config;
  config.model = m;
  config.fifoHalfFull = halfFull;
  return config;
}

class FifoTest : public UnitTest {
 protected:
  explicit FifoTest(const sim::TremoluxConfig& config) : UnitTest(config) {}
  void bringUp() {
    bringUpProcessor();
    // A fatal assertion leaves only the function it stands in, so without this check the FIFO
    // would be sized on a processor that did not come up.
    if (HasFatalFailure()) return;
    adcFifoTypeAndSize(unit_);
  }
  Record setOptionCommand(std::uint32_t option, std::uint32_t value) {
    Record record{};
    record[SetOption::option] = option;
    record[SetOption::value] = value;
    return run(driver_contract::Command::SET_OPTION, record);
  }
  // Returns a reference to the engine's own state, so each call sees what the latest command
  // changed.
  FifoState& state() { return engineOf(unit_).fifo; }
};

constexpr double kCellTestTimeFactor = 16.0;

class Fifo512 : public FifoTest {
 protected:
  Fifo512() : FifoTest(model(sim::TremoluxModel::T512)) {}
};
class Fifo516 : public FifoTest {
 protected:
  // 2,600 is no multiple of 512, so the measured level has to differ from the configured one by
  // the rounding to whole runs.
  Fifo516() : FifoTest(model(sim::TremoluxModel::T516, 2600)) {}
};

TEST_F(Fifo512, TypeOneRefusesTheType2Options) {
  bringUp();
  EXPECT_EQ(state().type, fifo::kType1);
  EXPECT_EQ(state().size, 65536u);
  // Set beforehand so that the check after the loop can see it cleared, although option 2 itself
  // is answered with 67.
  state().finiteMode = true;
  struct Case {
    std::uint32_t option, value, result;
  };
  for (const Case c : {Case{1, 1, 67}, Case{2, 1, 67}, Case{3, 100, 67}, Case{4, 0, 0}, Case{5, 1, 0}, Case{6, 0, 67}})
    EXPECT_EQ(setOptionCommand(c.option, c.value).errorCode(), c.result) << "option " << c.option;
  EXPECT_FALSE(state().finiteMode) << "option 2 clears the finite flag";
  EXPECT_TRUE(state().keepOnDisarm);
}

TEST_F(Fifo516, TypeTwoTakesFiniteSizesBoundedByItsSize) {
  bringUp();
  EXPECT_EQ(state().type, fifo::kType2);
  EXPECT_EQ(state().size, 0x800000u);
  EXPECT_EQ(setOptionCommand(3, 0).errorCode(), 0u);
  // The hardware holds the size less one, so 0 wraps round to all ones in 26 bits, and 1,000 below
  // is held as 999.
  EXPECT_EQ(sim_.fifoFiniteSize(), 0x3FFFFFFu) << "a finite size of 0 is all ones";
  EXPECT_EQ(setOptionCommand(3, 1000).errorCode(), 0u);
  EXPECT_EQ(sim_.fifoFiniteSize(), 999u);
  // One word more than the FIFO holds is cut down to 0x800000 and still applied, as 0x7FFFFF; the
  // code tells the caller that the size was limited.
  EXPECT_EQ(setOptionCommand(3, 0x800001).errorCode(), fifo::kSizeLimited);
  EXPECT_EQ(sim_.fifoFiniteSize(), 0x7FFFFFu);
  EXPECT_EQ(setOptionCommand(2, 1).errorCode(), 0u);
  EXPECT_TRUE(state().finiteMode);
  // Option 1 drives the overflow bit directly: 0 takes it away and 1 sets it.
  EXPECT_EQ(setOptionCommand(1, 0).errorCode(), 0u);
  EXPECT_EQ(sim_.fifoStandingBits() & fifo::kOverflow, 0);
  EXPECT_EQ(setOptionCommand(1, 1).errorCode(), 0u);
  EXPECT_EQ(sim_.fifoStandingBits() & fifo::kOverflow, fifo::kOverflow);
}

TEST_F(Fifo516, HardwareInfoCountsTheWordsInTheFifo) {
  bringUp();
  // Each write to 0x3100 adds one word to the FIFO. The writes are forced so that the data-memory
  // shadow cannot hold one back.
  for (int k = 0; k < 5; ++k) dspWriteDM(unit_, 0x3100, static_cast<std::uint16_t>(k), true);
  Record record = run(driver_contract::Command::ADC_HWINFO, Record::with({{HardwareInfo::selector, 6}}));
  EXPECT_EQ(record.errorCode(), 0u);
  EXPECT_EQ(record[HardwareInfo::value], 5u);
}

TEST_F(Fifo512, HardwareInfoFillIsAType2Item) {
  bringUp();
  EXPECT_EQ(run(driver_contract::Command::ADC_HWINFO, Record::with({{HardwareInfo::selector, 6}})).errorCode(), 43u);
}

TEST_F(Fifo516, HalfFullLevelIsMeasuredByTheUploadedFillRoutine) {
  bringUp();
  const std::uint64_t before = sim_.instructionsExecuted();
  EXPECT_EQ(armInitFifoHalfFull(unit_, false, false), 0u) << logText();
  // Six priming words, then 512 a run: half full (2,600) shows after six runs.
  EXPECT_EQ(state().halfFullLevel, 3072u);
  // Even at one instruction a word, six runs need this many, so a smaller count would mean the
  // processor did not fill the FIFO.
  EXPECT_GE(sim_.instructionsExecuted() - before, 6u * 512u);
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
  // The word at program address 3 carries the routine's start in the 14 bits from bit 4 up, the
  // same place the loop instruction keeps its end address.
  const auto origin = static_cast<std::uint16_t>((sim_.programMemory(3) >> 4) & 0x3FFF);
  EXPECT_EQ(sim_.programMemory(origin), 0x371003u);
  EXPECT_EQ(sim_.programMemory(origin + 4), 0x14000Eu | std::uint32_t(origin + 16) << 4) << "the loop ends at label 0";
  EXPECT_EQ(sim_.fifoLevel(), 0u) << "reset after the measurement";
}

TEST_F(Fifo512, HalfFullLevelOfThe512IsFixed) {
  bringUp();
  EXPECT_EQ(armInitFifoHalfFull(unit_, false, false), 0u) << logText();
  // The simulated FIFO is configured to show half full at 4,096, so 2,048 cannot have come from a
  // measurement.
  EXPECT_EQ(state().halfFullLevel, 2048u);
}

TEST_F(Fifo512, AddressAndDataBusTestPassesThroughVyxTest) {
  bringUp();
  Record record{};
  record[VyxTest::test] = 7;
  record = run(driver_contract::Command::VYX_TEST, record);
  EXPECT_EQ(record.errorCode(), 0u);
  // The record starts zeroed, so a result of 0 means a pass only together with this flag.
  EXPECT_EQ(record[VyxTest::ran], 1u);
  EXPECT_EQ(record[VyxTest::result], 0u) << logText();
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
  EXPECT_EQ(sim_.fifoLevel(), 0u);
}

TEST_F(Fifo516, AddressAndDataBusTestPassesOnTheLargeFifo) {
  bringUp();
  EXPECT_EQ(adcTestFifoAddrDataBusTest(unit_), 0u) << logText();
  EXPECT_EQ(logText().find("t:FAIL"), std::string::npos);
}

// The memory-cell test fills the 8 Mi-word FIFO eleven times through the
// unit's processor and checks the CRC the FIFO kept. The unit's clock runs
// faster than real time here so that its 92 million samples take seconds.
class HardwareTimeFactor {
 public:
  explicit HardwareTimeFactor(double factor) { kernel::SetHardwareTimeFactor(factor); }
  // Goes back to 1.0 and not to the factor found before, so two of these objects must not be
  // nested.
  ~HardwareTimeFactor() { kernel::SetHardwareTimeFactor(1.0); }
  // A copy would reset the factor when it was destroyed, while the first object was still meant to
  // hold it.
  HardwareTimeFactor(const HardwareTimeFactor&) = delete;
  HardwareTimeFactor& operator=(const HardwareTimeFactor&) = delete;
};

TEST_F(Fifo516, MemoryCellTestPassesThroughVyxTest) {
  bringUp();
  ASSERT_EQ(state().size, 0x800000u);
  const std::uint64_t before = sim_.instructionsExecuted();
  Record record{};
  record[VyxTest::test] = 8;
  {
    // The block ends the speed-up right after the request, so the factor is back at 1.0 before the
    // results are checked.
    const HardwareTimeFactor fast(kCellTestTimeFactor);
    record = run(driver_contract::Command::VYX_TEST, record);
  }
  EXPECT_EQ(record.errorCode(), 0u);
  EXPECT_EQ(record[VyxTest::result], 0u) << logText();
  // Eleven fills of 8,388,608 words make 92,274,688, which still fits the 32-bit unsigned product.
  EXPECT_GE(sim_.instructionsExecuted() - before, 11u * 0x800000u) << "the processor wrote every word";
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

// The input-speed test's two ways in: the processor sub-command and
// VYX_TEST 3; each answers the samples per second.
struct SpeedRoad {
  const char* name;
  driver_contract::Command command;
  Record request;
  // The two commands answer in different words of the record, so each case names the one that
  // holds its speed.
  driver_contract::RecordWord resultWord;
};
class InputSpeed512 : public Fifo512, public ::testing::WithParamInterface<SpeedRoad> {};

// The /512's type-1 FIFO on the parallel port: 65,536 samples.
TEST_P(InputSpeed512, TimesTheReadOfWhatTheSpeedRoutineWrote) {
  bringUp();
  const std::uint64_t before = sim_.instructionsExecuted();
  const Record record = run(GetParam().command, GetParam().request);
  EXPECT_EQ(record.errorCode(), 0u);
  // The word that says the test ran belongs to VYX_TEST's record, so it is not looked at for the
  // processor sub-command.
  if (GetParam().command == driver_contract::Command::VYX_TEST) {
    EXPECT_EQ(record[VyxTest::ran], 1u);
  }
  EXPECT_GT(record[GetParam().resultWord], 0u) << logText();
  const std::string log = logText();
  // The blocks must add up to the whole FIFO: 8 * 8,192 = 65,536.
  EXPECT_NE(log.find("TotalCount=65536, BlockSize=8192, LoopCount=8"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_GE(sim_.instructionsExecuted() - before, 65'536u) << "the processor wrote every sample";
  EXPECT_EQ(sim_.fifoLevel(), 0u);
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, InputSpeed512,
    ::testing::Values(SpeedRoad{"DspCommand", driver_contract::Command::DEV_DSP_CMDS,
                                Record::with({{DspMemoryCommand::subCommand, 17}, {DspMemoryCommand::value, 0}}),
                                DspMemoryCommand::value},
                      SpeedRoad{"VyxTest", driver_contract::Command::VYX_TEST,
                                Record::with({{VyxTest::test, 3}, {VyxTest::argument, 10'000}}), VyxTest::result}),
    [](const ::testing::TestParamInfo<SpeedRoad>& info) { return std::string(info.param.name); });

// The test's block must be contiguous memory in the first 16 MB: with none
// left there the test says so and answers 0, the unit left as it was.
TEST_F(Fifo512, InputSpeedWithNoTestBlockSaysSoAndAnswersZero) {
  bringUp();
  PHYSICAL_ADDRESS first16Mb;
  // The limit is the highest acceptable address and is inclusive, so this is the last byte of the
  // first 16 MB.
  first16Mb.QuadPart = 0x00FFFFFF;
  // Pages are taken one by one until the allocator returns null, and are held so that the test
  // finds no block left. This comes after bringUp(), which therefore still had the memory
  // available.
  std::vector<PVOID> taken;
  while (PVOID page = MmAllocateContiguousMemory(PAGE_SIZE, first16Mb)) taken.push_back(page);
  const std::uint64_t before = sim_.instructionsExecuted();
  const Record record = run(driver_contract::Command::VYX_TEST, Record::with({{VyxTest::test, 3}, {VyxTest::argument, 0}}));
  // Given back before the checks, so the memory is free again whatever they find.
  for (PVOID page : taken) MmFreeContiguousMemory(page);
  // A missing block is not an error of the command: the code stays 0, and only the result of 0 and
  // the log line tell of it.
  EXPECT_EQ(record.errorCode(), 0u);
  EXPECT_EQ(record[VyxTest::result], 0u);
  const std::string log = logText();
  EXPECT_NE(log.find("adcTestFifoInputSpeed: ERROR...unable to allocate test fifo buffer"), std::string::npos) << log;
  EXPECT_EQ(sim_.instructionsExecuted(), before) << "no routine ran";
}

}  // namespace
}  // namespace drivers::portable::tremolux::testing
