// The register programs of mode 7 word by word, and the frame dump's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/log/log_categories.h"
#include "drivers/common/net/net_dump.h"
#include "drivers/common/net/net_frame.h"
#include "drivers/common/net/net_unit_ops.h"

namespace drivers::common {
namespace {

TEST(NetPrograms, TheLinkTestReadsFourAroundTheMailboxFlush) {
  const NetRegisterProgram program = netTestCommProgram();
  EXPECT_EQ(program.words, (std::vector<std::uint16_t>{0x4C0B, 0x060B, 0x4C0B, 0x6C0B, 0x4C0B}));
  EXPECT_EQ(program.bytes, (std::vector<std::uint8_t>{0, 0xFF, 0, 0, 0}));
  struct Case {
    std::vector<std::uint8_t> results;
    bool passes;
  };
  const Case cases[] = {
      {{0x00, 0xFF, 0x20, 0xFF, 0x00}, true},
      {{0x10, 0xFF, 0x30, 0xFF, 0xDF}, true},   // only bit 5 of register 4 counts
      {{0x00, 0xFF, 0x20, 0xFE, 0x00}, false},  // register 6 did not read back 0xFF
      {{0x20, 0xFF, 0x20, 0xFF, 0x00}, false},  // the mailbox was full before the flush
      {{0x00, 0xFF, 0x00, 0xFF, 0x00}, false},  // the flush was not answered
      {{0x00, 0xFF, 0x20, 0xFF, 0x20}, false},  // reading register 6 did not empty it
      {{0x00, 0xFF, 0x20, 0xFF}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(netTestCommPassed(c.results), c.passes) << ::testing::PrintToString(c.results);
}

TEST(NetPrograms, AnEepromByteIsThirtyFiveStepsOnRegisterSeven) {
  constexpr std::uint16_t W = 0x070B, R = 0x7C0B;
  struct Case {
    std::uint8_t shadow;
    bool acknowledge;
    std::vector<std::uint8_t> bitWrites;  // the three writes of the first bit, then of the others
    std::vector<std::uint8_t> ackWrites;
  };
  const Case cases[] = {
      // Clock low, data low: each bit releases data, raises and lowers the clock; the acknowledge pulls data low.
      {0x03, true, {0x43, 0xC3, 0x43, 0x43, 0xC3, 0x43}, {0x03, 0x83, 0x03}},
      // Clock high at the start; no acknowledge: data stays released through its clock.
      {0x85, false, {0xC5, 0xC5, 0x45, 0x45, 0xC5, 0x45}, {0x45, 0xC5, 0x45}},
  };
  for (const Case& c : cases) {
    const NetRegisterProgram program = netEepromReadProgram(c.shadow, c.acknowledge);
    std::vector<std::uint16_t> words;
    std::vector<std::uint8_t> bytes;
    for (int bit = 0; bit < 8; ++bit) {
      const std::size_t at = bit == 0 ? 0 : 3;
      words.insert(words.end(), {W, W, R, W});
      bytes.insert(bytes.end(), {c.bitWrites[at], c.bitWrites[at + 1], 0, c.bitWrites[at + 2]});
    }
    words.insert(words.end(), {W, W, W});
    bytes.insert(bytes.end(), c.ackWrites.begin(), c.ackWrites.end());
    ASSERT_EQ(program.words.size(), 35u);
    EXPECT_EQ(program.words, words) << int{c.shadow};
    EXPECT_EQ(program.bytes, bytes) << int{c.shadow};
  }
}

// The lines a dump prints, one entry each.
struct Lines {
  DebugLog log;
  std::vector<std::string> lines;
  explicit Lines(std::uint32_t mask) {
    log.setMask(mask);
    log.setDebuggerSink([this](std::string_view line) { lines.emplace_back(line); });
  }
};

constexpr std::uint32_t kDump = logcat::kNetwork | logcat::kMemoryDetail;

TEST(NetDump, FieldsPrintOneLineEachAndBadSizesSayWhich) {
  const std::vector<std::uint8_t> header = {0x40, 0, 0, 24, 0, 0, 1, 7};
  const NetSuperCommand acq = netAcqData(0x012345, 512, 0x21, 0x03);
  const NetSuperCommand commit = netFlash(netcmd::kFlashCommit, 0x02, 123456);
  const NetSuperCommand unknown = netSuper(0x33);
  const NetSubCommand waitingRead = netRegRead(0x5C, 0x08, 0x08, 1000);
  const NetSubCommand write = netRegWrite(0x15, 0xA5);
  const std::vector<std::uint8_t> unknownSub = {0x77, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const std::uint8_t* buffer;
    std::size_t size;
    NetDumpAs as;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {header.data(), 8, NetDumpAs::Header, {"DumpBuffer: transaction field...type=0x40, size=24, number=263"}},
      {acq.bytes.data(), 8, NetDumpAs::SuperCommand,
       {"DumpBuffer: SUP_CMD_ACQ_DATA...bufrem=74565, count=512, intID=0x21, status=0x03"}},
      {commit.bytes.data(), 8, NetDumpAs::SuperCommand,
       {"DumpBuffer: SUP_CMD_FLASH_COMMIT...status=0x00, flags=0x02, checksum=123456"}},
      {unknown.bytes.data(), 8, NetDumpAs::SuperCommand, {"DumpBuffer: Unrecognized super command...ucCommand=0x33"}},
      {waitingRead.bytes.data(), 8, NetDumpAs::SubCommand,
       {"DumpBuffer: SUB_COMMAND_REG_READ...address=0x5c, value=0x00",
        "DumpBuffer: SUB_COMMAND_REG_READ...waiting: count=1000, mask=0x08, value=0x08"}},
      {write.bytes.data(), 8, NetDumpAs::SubCommand,
       {"DumpBuffer: SUB_COMMAND_REG_WRITE...address=0x15, value=0xa5"}},
      {unknownSub.data(), 8, NetDumpAs::SubCommand, {"DumpBuffer: Unrecognized sub command...ucType=0x77"}},
      {nullptr, 8, NetDumpAs::Header, {"DumpBuffer: Warning...Buffer pointer is NULL"}},
      {header.data(), 7, NetDumpAs::Header,
       {"DumpBuffer: ERROR...Buffer size and transaction field structure size do not match"}},
      {acq.bytes.data(), 9, NetDumpAs::SuperCommand,
       {"DumpBuffer: ERROR...Buffer size and super command structure size do not match"}},
      {write.bytes.data(), 4, NetDumpAs::SubCommand,
       {"DumpBuffer: ERROR...Buffer size and sub command structure size do not match"}},
  };
  for (const Case& c : cases) {
    Lines out(kDump);
    DumpBuffer(&out.log, kDump, c.buffer, c.size, c.as);
    EXPECT_EQ(out.lines, c.lines);
  }
  Lines quiet(logcat::kNetwork);  // the category is not enabled
  DumpBuffer(&quiet.log, kDump, header.data(), 8, NetDumpAs::Header);
  EXPECT_TRUE(quiet.lines.empty());
}

TEST(NetDump, BytesGoSixteenToALineUpToTheLimit) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 20; ++i) bytes.push_back(static_cast<std::uint8_t>('A' + i));
  bytes[1] = 0x07;
  const std::string firstHex = "41 07 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50";
  const std::string secondHex = "51 52 53 54";
  struct Case {
    NetDumpAs as;
    std::size_t limit;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {NetDumpAs::Hex, 0, {"DumpBuffer: 00000000   " + firstHex, "DumpBuffer: 00000010   " + secondHex}},
      {NetDumpAs::Text, 0, {"DumpBuffer: 00000000   A.CDEFGHIJKLMNOP", "DumpBuffer: 00000010   QRST"}},
      {NetDumpAs::HexAndText, 16, {"DumpBuffer: 00000000   " + firstHex + " --> A.CDEFGHIJKLMNOP", "DumpBuffer: ..."}},
  };
  for (const Case& c : cases) {
    Lines out(kDump);
    DumpBuffer(&out.log, kDump, bytes.data(), bytes.size(), c.as, c.limit);
    EXPECT_EQ(out.lines, c.lines);
  }
}

}  // namespace
}  // namespace drivers::common
