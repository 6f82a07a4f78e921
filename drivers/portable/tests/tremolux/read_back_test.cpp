// Expansion modules' EEPROMs read and written over the expansion bus: the
// simulated modules answer as analog levels on the read-back channel, the
// driver takes them through acquisitions its generated program runs on the
// simulated processor. The bring-up then knows each bank's card type.
#include <algorithm>
#include <numeric>

#include "driver_contract/command_codes.h"
#include "drivers/common/host/registry_value.h"
#include "drivers/portable/tremolux/expansion.h"
#include "kernel/caller_buffers.h"
#include "registry/win32_registry.h"
#include "testing/temp_registry.h"
#include "unit_fixture.h"

namespace drivers::portable::tremolux::testing {
namespace {

using driver_contract::Command;
constexpr std::uint32_t kRegBinary = 3;
constexpr char kKeyPath[] = "vorq\\TRMLUX0";

struct UnitKind {
  const char* name;
  sim::TremoluxModel model;
  std::uint32_t identification;  // 0: the model's own
};

class ReadBackTest : public UnitTest, public ::testing::WithParamInterface<UnitKind> {
 protected:
  ReadBackTest() : UnitTest([] {
    sim::TremoluxConfig config;
    config.model = GetParam().model;
    config.identification = GetParam().identification;
    return config;
  }()) {}
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\vorq\\TRMLUX0", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    unit_.identity.keyPath = kKeyPath;
    // A Tqm14 (type 11) in bank 1, a Tqm16 (type 14) in bank 2, bank 3 empty.
    sim_.fitModule({1, 425, 0});
    sim_.fitModule({2, 494, 0});
    ASSERT_TRUE(attach()) << logText();
    // Every category but the ones that make the /516 program store a marker
    // or a count in place of the samples.
    unit_.log().setMask(0xFFFFFFF0u & ~(logcat::kAcqData | logcat::kCalibration));
  }
  std::uint32_t cardTypeAt(std::uint32_t channel, std::uint32_t option) {
    const Record answer = run(Command::ADC_HWINFO, Record::with({{HardwareInfo::selector, 3},
                                                                 {HardwareInfo::position, channel},
                                                                 {HardwareInfo::channel, option}}));
    EXPECT_EQ(answer.errorCode(), 0u);
    return answer[HardwareInfo::value];
  }
  std::vector<std::uint8_t> cache(const char* name) {
    std::vector<std::uint8_t> bytes(image::kBytes);
    bytes.resize(common::accessRegistryValue(kKeyPath, name, kRegBinary, bytes.data(), image::kBytes, false));
    return bytes;
  }
  test_support::TempRegistry registry_{"tremolux-read-back"};
};

TEST_P(ReadBackTest, BringUpReadsEachModuleUpToTheFirstEmptyBank) {
  ASSERT_TRUE(initializeAdc(unit_)) << logText();
  EXPECT_EQ(cardTypeAt(9, 0), 11u);
  EXPECT_EQ(cardTypeAt(16, 0), 11u);
  EXPECT_EQ(cardTypeAt(17, 0), 14u);
  EXPECT_EQ(cardTypeAt(25, 0), 0u) << "bank 3 is empty";
  EXPECT_EQ(cardTypeAt(9, 1), 0u) << "no option card on the module";
  EXPECT_TRUE(imageStore(unit_).present[1]);
  EXPECT_TRUE(imageStore(unit_).present[2]);
  EXPECT_FALSE(imageStore(unit_).present[3]);
  EXPECT_FALSE(imageStore(unit_).expansionBypass);
  EXPECT_FALSE(engineOf(unit_).calibration.raw);
  // The markers read where they belong, so the channel's trim is unity.
  EXPECT_EQ(imageStore(unit_).trims[1].gain, 0x8000);
  EXPECT_EQ(imageStore(unit_).trims[1].offset, 0);
  // The images went to the registry cache whole: header and checksum.
  const std::vector<std::uint8_t> first = cache("EepromImage_1_0");
  ASSERT_EQ(first.size(), image::kHeaderBytes);
  EXPECT_EQ(first[1] | first[2] << 8, 425);
  EXPECT_EQ(byteSum(first), 0);
  EXPECT_EQ(cache("EepromImage_2_0")[1] | cache("EepromImage_2_0")[2] << 8, 494);
  EXPECT_TRUE(cache("EepromImage_3_0").empty());
  // Read-back mode ends by giving every bank its own source again.
  const std::vector<std::uint8_t> bytes = sim_.expansionBusBytes();
  const std::vector<std::uint8_t> last = {0xA7, 0xC8, 1, 0x40 + 8 * 7};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), last.begin(), last.end()), bytes.end());
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

TEST_P(ReadBackTest, BytesWrittenAcrossChunksReadBackAndCompleteTheHeader) {
  ASSERT_TRUE(initializeAdc(unit_)) << logText();
  // 70 bytes: five 16-byte pages going out, two 61-byte chunks coming back.
  std::vector<std::uint8_t> written(70);
  std::iota(written.begin(), written.end(), std::uint8_t{0x80});
  ASSERT_EQ(eepromReadStruct(unit_, 20, 1, false, written, true), 0u) << logText();
  for (std::size_t k = 0; k < written.size(); ++k) ASSERT_EQ(sim_.moduleEepromByte(1, 20 + k), written[k]) << k;
  std::vector<std::uint8_t> back(written.size());
  ASSERT_EQ(eepromReadStruct(unit_, 20, 1, false, back, false), 0u) << logText();
  EXPECT_EQ(back, written);
  // The header the write completed: used length 90, a zero byte sum.
  std::array<std::uint8_t, image::kHeaderBytes> header{};
  ASSERT_EQ(eepromReadStruct(unit_, 0, 1, false, header, false), 0u);
  EXPECT_EQ(header[4] | header[5] << 8, 90);
  std::vector<std::uint8_t> whole(90);
  ASSERT_EQ(eepromReadStruct(unit_, 0, 1, false, whole, false), 0u);
  EXPECT_EQ(byteSum(whole), 0);
  EXPECT_EQ(cardTypeAt(9, 0), 11u) << "the module keeps its identification";
}

// Entering read-back mode loads the program once; the marker and byte
// acquisitions after it re-derive their counts and periods into that
// program. Each generation writes the program's first word once, so a read
// of two chunks writes it once, not once more for each acquisition whose
// count or period changed.
TEST_P(ReadBackTest, AReadLoadsTheProgramOnceAndReArmsItForEachChunk) {
  ASSERT_TRUE(initializeAdc(unit_)) << logText();
  // The bring-up leaves the program's origin in the address field of PM word 3.
  const auto origin = static_cast<std::uint16_t>(sim_.programMemory(3) >> 4 & 0x3FFF);
  const std::size_t writesBefore = sim_.mailboxProgramWrites().size();
  std::vector<std::uint8_t> bytes(100);
  ASSERT_EQ(eepromReadStruct(unit_, 0, 1, false, bytes, false), 0u) << logText();
  const std::vector<std::uint16_t> writes = sim_.mailboxProgramWrites();
  EXPECT_EQ(std::count(writes.begin() + static_cast<std::ptrdiff_t>(writesBefore), writes.end(), origin), 1)
      << "one program for the whole read";
  EXPECT_EQ(bytes[1] | bytes[2] << 8, 425) << "the bytes still read right";
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

TEST_P(ReadBackTest, AnEmptyBankAnswersNothingAndFailsWith120) {
  ASSERT_TRUE(initializeAdc(unit_)) << logText();
  std::array<std::uint8_t, 4> bytes{};
  EXPECT_EQ(eepromReadStruct(unit_, 0, 3, false, bytes, false), image::kEepromFailed);
  EXPECT_EQ(imageStore(unit_).eepromFailure,
            read_back::kLowReference | read_back::kSecondLevel | read_back::kHighReference)
      << "the channel keeps its own level where no module answers";
}

// A Tqm18 module (card type 28) in bank 3 takes its image whole: told to
// expect it (0xD7 0), then the store's first 3,113 bytes with their header
// completed over them, whatever the write's offset and size.
class Tqm18ImageTest : public ReadBackTest {};

TEST_P(Tqm18ImageTest, AWriteSendsTheWholeImageAndItReadsBack) {
  constexpr unsigned kBank = 3;
  constexpr std::size_t kLength = 3113, kAt = 3000;
  sim_.fitModule({kBank, 1065, 0});
  ASSERT_TRUE(initializeAdc(unit_)) << logText();
  ASSERT_EQ(cardTypeAt(25, 0), 28u);
  // 40 bytes at 3,000: beyond an ordinary module's 2,048 EEPROM bytes.
  std::vector<std::uint8_t> written(40);
  std::iota(written.begin(), written.end(), std::uint8_t{0x41});
  const std::size_t commandsBefore = sim_.expansionCommands().size();
  ASSERT_EQ(eepromReadStruct(unit_, kAt, kBank, false, written, true), 0u) << logText();
  const std::vector<sim::TremoluxBusCommand> commands = sim_.expansionCommands();
  const std::vector<sim::TremoluxBusCommand> sent(commands.begin() + static_cast<std::ptrdiff_t>(commandsBefore),
                                                  commands.end());
  EXPECT_EQ(sent, (std::vector<sim::TremoluxBusCommand>{{kBank, 0xD7, {}}}));
  std::vector<std::uint8_t> module(kLength);
  for (std::size_t k = 0; k < kLength; ++k) module[k] = sim_.moduleEepromByte(kBank, static_cast<std::uint16_t>(k));
  EXPECT_EQ(module[1] | module[2] << 8, 1065) << "the module keeps its identification";
  EXPECT_EQ(module[4] | module[5] << 8, static_cast<int>(kLength));
  EXPECT_EQ(byteSum(module), 0) << "the checksum covers the 3,113 bytes";
  EXPECT_TRUE(std::equal(written.begin(), written.end(), module.begin() + kAt));
  EXPECT_TRUE(std::equal(module.begin(), module.end(), imageStore(unit_).images[kBank][0].begin()))
      << "the store holds what the module holds";
  std::vector<std::uint8_t> back(kLength);
  ASSERT_EQ(eepromReadStruct(unit_, 0, kBank, false, back, false), 0u) << logText();
  EXPECT_EQ(back, module);
  EXPECT_EQ(sim_.processorFault(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Model516, Tqm18ImageTest, ::testing::Values(UnitKind{"T516", sim::TremoluxModel::T516, 0}),
                         [](const ::testing::TestParamInfo<UnitKind>& info) { return std::string(info.param.name); });

// Both families, and the /516 with the 4-us card (card type 17), whose
// samples take longer than the markers' usual scan.
constexpr UnitKind kUnits[] = {{"T516", sim::TremoluxModel::T516, 0},
                               {"T512", sim::TremoluxModel::T512, 0},
                               {"T516CardType17", sim::TremoluxModel::T516, 8681}};
INSTANTIATE_TEST_SUITE_P(Models, ReadBackTest, ::testing::ValuesIn(kUnits),
                         [](const ::testing::TestParamInfo<UnitKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace drivers::portable::tremolux::testing
