// Expansion-bus bytes with their bounded handshake, bank selects, card
// commands, and the option-card serial packets of the main unit.
#include "drivers/common/host/elapsed_time.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/memories.h"

namespace drivers::portable::tremolux {
namespace {

// Sends bytes to the expansion cards and bit streams to the main unit's own option card. Bus
// traffic passes through devExpWrite, which paces each byte by the ready bit, or by a read on a
// network unit; bank selects and counted commands are built on it. For bank 0, optionSerialWrite
// instead clocks the packet out as words written to a data-memory port of the signal processor. A
// command goes to whichever bank was selected last, so selectBank must come first.
constexpr std::uint32_t kBusRegister = 3;
constexpr std::uint8_t kBusReady = 0x40;
constexpr int kHandshakePolls = 2000;
constexpr std::uint32_t kEntryLog = logcat::kAcquisition | logcat::kEntryExit;  // 0x100080
constexpr std::uint32_t kParamLog = logcat::kAcquisition | logcat::kParams;     // 0x100100

bool ready(Unit& unit) { return (readRegister(unit, reg::kStatus) & kBusReady) != 0; }

// Polls until the handshake shows, at most 2,000 reads while online; the
// number of reads it took.
int awaitReady(Unit& unit) {
  // Counts the reads that found the bus not ready, so a bus that is ready at once gives 0.
  // Reaching the limit is logged and the caller carries on.
  int polls = 0;
  while (polls < kHandshakePolls && unit.link.online != 0 && !ready(unit)) ++polls;
  if (polls == kHandshakePolls) unit.log().print(kParamLog, "count reached\r\n");
  return polls;
}

// The words one packet takes on a family's serial lines.
struct SerialLines {
  // In the first set, bit 0x0400 carries the data and bit 0x0100 rises in the second word of each
  // pair: a one is 0x7CFF, 0x7DFF and a zero is 0x78FF, 0x79FF. Bit 0x0200 is low from the last
  // start word until the final end word.
  std::uint16_t port;
  std::uint16_t start[3];
  std::uint16_t one[2], zero[2];
  std::uint16_t end[2], filterEnd[2];
};
constexpr SerialLines k512Lines = {0x3000, {0x7EFF, 0x7EFF, 0x7CFF}, {0x7CFF, 0x7DFF}, {0x78FF, 0x79FF},
                                   {0x7CFF, 0x7EFF}, {0x7DFF, 0x7FFF}};
constexpr SerialLines k516Lines[2] = {
    {0x3700, {0xFE, 0xFE, 0xFA}, {0xFA, 0xFB}, {0xF2, 0xF3}, {0xFA, 0xFE}, {0xFB, 0xFF}},
    {0x3700, {0xFE, 0xFE, 0xFFC}, {0xFFC, 0xFFD}, {0xFF4, 0xFF5}, {0xFFC, 0xFE}, {0xFFD, 0xFF}},
};

bool filterCard(std::uint8_t optionType) {
  return optionType == 7 || optionType == 8 || optionType == 23 || optionType == 24;
}

void clockOut(Unit& unit, const SerialLines& lines, std::span<const std::uint8_t> data, bool filter) {
  // Held for the whole packet so that no other processor request falls between its words. Two
  // bytes take 3 + 2 x 8 x 2 + 2 = 37 writes.
  DspSequence sequence(unit);
  auto send = [&](std::span<const std::uint16_t> words) {
    // Forced, because repeated words are separate steps on the lines and the shadow test would
    // swallow them.
    for (std::uint16_t word : words) dspWriteDM(unit, lines.port, word, true);
  };
  send(lines.start);
  for (std::uint8_t byte : data)
    for (int bit = 7; bit >= 0; --bit) send((byte >> bit) & 1 ? lines.one : lines.zero);
  send(filter ? lines.filterEnd : lines.end);
}

}  // namespace

void devExpWrite(Unit& unit, std::uint8_t byte) {
  unit.log().print(kEntryLog, "devExpWrite: Entry...\n");
  unit.log().print(kParamLog, "devExpWrite: Param...ch=0x%02x\n", byte);
  if (unit.link.configuredProtocol == common::protocol::kNetwork) {
    writeRegister(unit, kBusRegister, byte);
    flushingRead(unit);
  } else {
    awaitReady(unit);
    writeRegister(unit, kBusRegister, byte);
    const int k = awaitReady(unit);
    // Watches for the ready bit to drop, for at most half the reads the last wait took: 40 polls
    // allow 20 more, while 0 or 1 allow none.
    for (int polls = 0; polls < k / 2 && ready(unit); ++polls) {
    }
  }
  unit.log().print(kEntryLog, "devExpWrite: Exit...\n");
}

void resetExpansionBus(Unit& unit) {
  constexpr std::uint8_t kResetOn = 0x0B, kResetOff = 0x0A, kResetByte = 0xC0;
  constexpr std::uint32_t kSettleMs = 200;
  for (int pulse = 0; pulse < 2 && unit.link.online != 0; ++pulse) {
    writeRegister(unit, reg::kControl, kResetOn);
    for (int i = 0; i < 3; ++i) devExpWrite(unit, kResetByte);
    writeRegister(unit, reg::kControl, kResetOff);
    flushingRead(unit);
    common::settleMilliseconds(unit.link.os, kSettleMs);
  }
}

// A bank outside 1 to kLastBank sends nothing, which leaves the earlier selection in force.
void selectBank(Unit& unit, unsigned bank) {
  if (bank >= 1 && bank <= expansion::kLastBank) devExpWrite(unit, static_cast<std::uint8_t>(expansion::kSelectBase + bank));
}

void expansionCommand(Unit& unit, std::uint8_t command, std::span<const std::uint8_t> data) {
  devExpWrite(unit, command);
  // The count travels as one byte, so data must not exceed 255 bytes.
  devExpWrite(unit, static_cast<std::uint8_t>(data.size()));
  for (std::uint8_t byte : data) devExpWrite(unit, byte);
}

void optionSerialWrite(Unit& unit, unsigned bank, std::span<const std::uint8_t> data, unsigned lineSet) {
  if (data.empty() || bank > expansion::kLastBank) return;
  if (bank != 0) {
    selectBank(unit, bank);
    expansionCommand(unit, expansion::kOptionPacket, data);
    return;
  }
  // The line set matters for the 516 family alone, and its lowest bit picks one of two tables.
  const SerialLines& lines = engineOf(unit).family516() ? k516Lines[lineSet & 1] : k512Lines;
  clockOut(unit, lines, data, filterCard(cardType(unit, 0, true)));
}

}  // namespace drivers::portable::tremolux
