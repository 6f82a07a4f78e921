// The link test of the bring-up (mailbox echo, then the FIFO's data path),
// VYX_TEST with its firmware-capability queries, and DDVER.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "driver_contract/error_numbers.h"
#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_unit_ops.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/common/requests/version_text.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;

constexpr std::uint32_t kTestLog = logcat::kUnitBringUp;  // 0x10800
constexpr std::uint8_t kForHost = dsp::kMailboxForHost;
constexpr std::uint8_t kFifoNotEmpty = 0x08;
constexpr std::uint64_t kEchoPhase = 20'000'000;  // 2 s in getElapsedTime units
constexpr int kConfirmRounds = 10;
constexpr std::uint32_t kEchoWaitUs = 1000, kConfirmWaitUs = 100;
constexpr std::uint16_t kWaitStateWord = 0x3FFE;
constexpr std::uint16_t kFifoPort = 0x3100;
constexpr int kFifoTestWords = 100;

constexpr std::uint32_t kDriverVersion = 0x40002;
constexpr std::string_view kReleaseText = "Tremolux Release of Apr 22 2003";

bool online(const Unit& unit) { return unit.link.online != 0; }

// Status bit `bit` must read as `expected`; logs when it does not.
bool statusShows(Unit& unit, std::uint8_t bit, std::uint8_t expected) {
  const std::uint8_t seen = readRegister(unit, reg::kStatus) & bit;
  if (seen != expected) unit.log().print(kTestLog, "test: es=0x%02x, expected=0x%02x\n", seen, expected);
  // A matching bit is not enough: if the unit has gone offline by now, the value just read proves
  // nothing and the check fails.
  return seen == expected && online(unit);
}

// One echo of the flush byte through the mailbox.
bool echoRound(Unit& unit, std::uint32_t waitUs) {
  // A network unit is checked by the TCP test instead of the mailbox, so waitUs has no effect
  // there. A unit without a network link fails.
  if (unit.link.protocol == common::protocol::kNetwork) {
    return unit.link.netLink != nullptr && common::tcpTestComm(*unit.link.netLink) == 0 && online(unit);
  }
  // The mailbox has to be empty before the byte is written; otherwise a leftover byte could be
  // taken for the echo.
  if (!statusShows(unit, kForHost, 0)) return false;
  writeRegister(unit, reg::kMailbox, dsp::kFlush);
  common::delayExecution(unit.link.os, waitUs);
  if (!statusShows(unit, kForHost, kForHost)) return false;
  const std::uint8_t byte = readRegister(unit, reg::kMailbox);
  if (byte != dsp::kFlush) {
    unit.log().print(kTestLog, "test: dd=0x%04x, expected=0x%04x\n", byte, dsp::kFlush);
    return false;
  }
  // Reading the byte must have emptied the mailbox again. A second waiting byte fails the round,
  // and the next round can rely on a clear bit.
  return statusShows(unit, kForHost, 0);
}

bool is516(Unit& unit) { return engineOf(unit).family516(); }

struct FirmwareVersion {
  std::uint32_t major, minor, build;
  // Packs the version into one comparable number: 2.3.2 becomes 2'003'002. The order holds as long
  // as minor and build stay below 1000.
  std::uint32_t number() const { return major * 1'000'000 + minor * 1'000 + build; }
};
FirmwareVersion firmwareVersion(Unit& unit) {
  return {dspReadDM(unit, 0x39D6), dspReadDM(unit, 0x39D7), dspReadDM(unit, 0x39D8)};
}

constexpr std::uint32_t kFirmwareFieldLimit = 512;

// VYX_TEST queries: d3 = 1 and d4 = the answer.
std::uint32_t firmwareFieldAbove512(Unit& unit) {
  // The conditional applies to the whole "or" expression. A unit outside the /516 family answers 1
  // without its field being read; on a /516 a field of exactly 512 answers 0 and 513 answers 1.
  return !is516(unit) || firmwareField(unit) > kFirmwareFieldLimit ? 1 : 0;
}

std::uint32_t firmwareRecentEnough(Unit& unit) {
  if (!is516(unit)) return 1;
  // The field is tested before the version, so a /516 with a field of 512 or less answers 0
  // whatever version it reports.
  if (firmwareField(unit) <= kFirmwareFieldLimit) return 0;
  const std::uint32_t type = engineOf(unit).mainCardType;
  // Main card types 26 and 27 need 2.6.1, the others 2.3.2. Version 2.5.9 gives 2'005'009, which
  // is enough for type 25 but not for type 26.
  const std::uint32_t threshold = type == 26 || type == 27 ? 2'006'001 : 2'003'002;
  return firmwareVersion(unit).number() >= threshold ? 1 : 0;
}

constexpr std::uint8_t kType25 = 25;
constexpr unsigned kFirstExpansionBank = 1;

bool holdsType25(Unit& unit, unsigned bank) { return cardType(unit, bank, false) == kType25; }

// Test 11: a type-25 module behind a /512, which cannot serve it, fails.
std::uint32_t type25Served(Unit& unit) {
  // Bank 0 is left out; the search covers the expansion banks alone.
  for (unsigned bank = kFirstExpansionBank; bank < image::kBanks; ++bank) {
    if (holdsType25(unit, bank) && !is516(unit)) return 0;
  }
  return 1;
}

// What a test answers: whether it ran (d3) and its result (d4).
struct Answer {
  std::uint32_t ran = 1, result = 0;
};

// Test 12: the first type-25 module decides; a /516's firmware must be 2.6 or later.
Answer type25Firmware(Unit& unit) {
  for (unsigned bank = kFirstExpansionBank; bank < image::kBanks; ++bank) {
    if (!holdsType25(unit, bank)) continue;
    // Here the test reports that it did not run (d3 = 0), whereas test 11 runs and answers 0 for
    // the same hardware.
    if (!is516(unit)) return {0, 0};
    const FirmwareVersion version = firmwareVersion(unit);
    // The build number plays no part: 2.5 is too old, while 2.6 and 3.0 pass.
    const bool tooOld = version.major < 2 || (version.major == 2 && version.minor < 6);
    return {1, tooOld ? 0u : 1u};
  }
  // With no type-25 module in the expansion banks there is nothing to object to, so the test
  // counts as run and passed.
  return {1, 1};
}

Answer ran(std::uint32_t result) { return {1, result}; }

// vyxTest searches by number, so a row's position carries no meaning. A nullptr row is still a
// known test: it ends without an error and with both answers 0, while a number without a row is an
// error.
struct TestRow {
  std::uint32_t number;
  Answer (*run)(Unit&, std::uint32_t argument);  // nullptr: the test does nothing
};
constexpr TestRow kTests[] = {
    {0, [](Unit& unit, std::uint32_t runs) { return ran(testcommRepeat(unit, runs)); }},
    {1, nullptr},
    {2, nullptr},
    {3, [](Unit& unit, std::uint32_t) { return ran(adcTestFifoInputSpeed(unit)); }},
    {4, nullptr},
    {5, nullptr},
    {6, nullptr},
    {7, [](Unit& unit, std::uint32_t) { return ran(adcTestFifoAddrDataBusTest(unit)); }},
    {8, [](Unit& unit, std::uint32_t) { return ran(adcTestFifoMemCellTest(unit)); }},
    {9, [](Unit& unit, std::uint32_t) { return ran(firmwareFieldAbove512(unit)); }},
    {10, [](Unit& unit, std::uint32_t) { return ran(firmwareRecentEnough(unit)); }},
    {11, [](Unit& unit, std::uint32_t) { return ran(type25Served(unit)); }},
    {12, [](Unit& unit, std::uint32_t) { return type25Firmware(unit); }},
};

}  // namespace

// Takes bits 4 to 17 of program word 2, a 14-bit field. A word of 0x1C2003 shifts to 0x1C200 and
// masks to 0x200, that is 512, the highest value that still fails the limit above.
std::uint32_t firmwareField(Unit& unit) { return (dspReadPM(unit, 2) >> 4) & 0x3FFF; }

// Returns 0 for a pass and 1 for a failure. A failed check does not end the test, so one run logs
// every mismatch it meets.
int fifoDataTest(Unit& unit) {
  DspSequence sequence(unit);
  bool failed = false;
  // Clears bits 9 to 11 of the word and keeps the others.
  const std::uint16_t waitStates = dspReadDM(unit, kWaitStateWord) & 0xF1FF;
  dspWriteDM(unit, kWaitStateWord, waitStates, false);
  fifoWrCmd(unit, 0);
  failed |= !statusShows(unit, kFifoNotEmpty, 0);
  // A walking one: word 0 is 0x0001, word 15 is 0x8000 and word 16 is 0x0001 again, so each of the
  // 16 data lines is driven alone at least six times. All the words go to the same address, the
  // FIFO port.
  for (int i = 0; i < kFifoTestWords; ++i) dspWriteDM(unit, kFifoPort, static_cast<std::uint16_t>(1u << (i % 16)), true);
  failed |= !statusShows(unit, kFifoNotEmpty, kFifoNotEmpty);
  std::vector<std::uint16_t> words(kFifoTestWords);
  common::linkReadFifo(unit.link, words);
  for (int i = 0; i < kFifoTestWords; ++i) {
    const auto expected = static_cast<std::uint16_t>(1u << (i % 16));
    if (words[i] != expected) {
      unit.log().print(kTestLog, "test: af=0x%04x, expected=0x%04x\n", words[i], expected);
      failed = true;
    }
  }
  // The FIFO must be empty after exactly kFifoTestWords reads; a word too many shows up here and
  // not in the comparison.
  failed |= !statusShows(unit, kFifoNotEmpty, 0);
  return failed || !online(unit) ? 1 : 0;
}

// Returns 0 when the link works and 1 otherwise. The echo is tried for up to 2 s until it succeeds
// once, then must succeed in every confirming round, and only then is the FIFO tested.
int testcomm(Unit& unit, bool reset) {
  DspSequence sequence(unit);
  haltUnit(unit);
  if (reset) {
    constexpr std::uint8_t kRestart = 5, kRun = 4;
    // Both control writes are flushed before the shadows are cleared, so the shadows are dropped
    // after the restart has been sent.
    writeRegister(unit, reg::kControl, kRestart);
    writeRegister(unit, reg::kControl, kRun);
    flushingRead(unit);
    dspClearShadows(unit);
  }
  const std::uint64_t start = common::getElapsedTime(0);
  // The first round runs outside the loop, so there is one attempt whatever the clock says.
  bool passed = echoRound(unit, kEchoWaitUs);
  while (!passed && online(unit) && common::getElapsedTime(start) < kEchoPhase) passed = echoRound(unit, kEchoWaitUs);
  // No retries here: the first failed round ends the loop and the test. These rounds also wait a
  // tenth of the time of the first phase.
  for (int round = 0; passed && round < kConfirmRounds && online(unit); ++round) {
    passed = echoRound(unit, kConfirmWaitUs);
  }
  int result = passed ? fifoDataTest(unit) : 1;
  // Both loops also stop when the unit goes offline, which can leave passed true; a lost unit must
  // still count as a failure.
  if (!online(unit)) result = 1;
  return result;
}

// Goes on after a failed run, so the result is the number of failures, from 0 to runs. No run
// resets the processor, and runs = 0 gives 0.
std::uint32_t testcommRepeat(Unit& unit, std::uint32_t runs) {
  std::uint32_t failed = 0;
  for (std::uint32_t i = 0; i < runs; ++i) failed += testcomm(unit, false) != 0 ? 1 : 0;
  return failed;
}

void vyxTest(Unit& unit, Record& record) {
  const std::uint32_t number = record[VyxTest::test];
  // Cleared first, so that the early returns below leave defined answers. The argument is read
  // later, from its own field.
  record[VyxTest::ran] = 0;
  record[VyxTest::result] = 0;
  const auto row = std::find_if(std::begin(kTests), std::end(kTests), [number](const TestRow& r) { return r.number == number; });
  if (row == std::end(kTests)) {
    record.errorCode() = cerr::kBadSubCode;
    return;
  }
  if (row->run == nullptr) return;
  const Answer answer = row->run(unit, record[VyxTest::argument]);
  record[VyxTest::ran] = answer.ran;
  record[VyxTest::result] = answer.result;
}

void ddver(Unit&, Record& record) {
  record[DriverVersion::version] = kDriverVersion;
  common::copyVersionText(record, kReleaseText);
}

}  // namespace drivers::portable::tremolux
