// Sample-FIFO command words: sent through the FIFO port of the signal
// processor's data memory and strobed with register 5; the standing bits
// (packed, overflow, finite) live in the engine's command shadow.
#include <string>

#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

// Builds FIFO command words from a shadow of standing bits and sends them to the unit.
// adcFifoSetCommand changes the shadow, passes it to fifoWrCmd and then settles it, which removes
// the one-time parts. adcFifoSetCmdShadow does the same without sending, so its change goes out
// with the next command. Both hold the DSP sequence throughout, keeping shadow and hardware in
// step between threads.
constexpr std::uint16_t kFifoPort = 0x3100;
constexpr std::uint8_t kStrobeOn = 7, kStrobeOff = 6;
constexpr std::uint32_t kCommandLog = logcat::kSampleFifo | logcat::kByteCounts;  // 0x800400
constexpr std::uint32_t kShadowLog = logcat::kSampleFifo | logcat::kMemoryDetail;  // 0x800200
constexpr std::uint16_t kParameter = 0x8000;
constexpr std::uint16_t kResetBit = 0x4000;

struct BitName {
  std::uint16_t bit;
  const char* name;
};
constexpr BitName kBits[] = {{0x0001, "FifoCmdPacked"}, {0x0002, "FifoCmdOverflow"}, {0x0004, "FifoCmdFinite"},
                             {0x0008, "FifoCmdCommand"}, {0x2000, "FifoCmdFlush"},   {0x4000, "FifoCmdReset"}};
constexpr const char* kReadSelects[16] = {
    "FifoCmdReadFifoData",  "FifoCmdReadUnknown",    "FifoCmdReadUnknown",    "FifoCmdReadUnknown",
    "FifoCmdReadCfg",       "FifoCmdReadScanPos",    "FifoCmdReadCrcLow",     "FifoCmdReadCrcHigh",
    "FifoCmdReadRdAddrLow", "FifoCmdReadRdAddrHigh", "FifoCmdReadWrAddrLow",  "FifoCmdReadWrAddrHigh",
    "FifoCmdReadUnknown",   "FifoCmdReadUnknown",    "FifoCmdReadUnknown",    "FifoCmdReadUnknown"};

std::string commandText(std::uint16_t command) {
  char field[40];
  if (command & kParameter) {
    // Bits 8 to 12 choose the parameter: 0x8120 has selector 1 and prints as FifoFiniteSize1=0x20.
    const unsigned selector = (command >> 8) & 0x1F;
    if (selector <= 3) {
      std::snprintf(field, sizeof field, "FifoFiniteSize%u=0x%02x ", selector, command & 0xFF);
    } else if (selector == 4) {
      std::snprintf(field, sizeof field, "FifoScanPosition=0x%04x ", command & 0x3FF);
    } else {
      std::snprintf(field, sizeof field, "FifoFiniteSize? ");
    }
    return field;
  }
  std::string text;
  for (const BitName& b : kBits) {
    if (command & b.bit) text.append(b.name).append(" ");
  }
  // The read select is a four-bit number and no flag, so one name is appended even for 0. Command
  // 0x4051 reads FifoCmdPacked FifoCmdReset FifoCmdReadScanPos.
  return text.append(kReadSelects[(command >> 4) & 0xF]).append(" ");
}

void changeShadow(Unit& unit, bool set, std::uint16_t bits) {
  std::uint16_t& shadow = engineOf(unit).fifo.commandShadow;
  if (set) {
    shadow |= bits;
    // A reset request goes out with this bit cleared, while ordinary commands carry it set. With a
    // shadow of 0x4001, a reset sends 0x0001.
    if (bits & kResetBit) shadow &= static_cast<std::uint16_t>(~kResetBit);
  } else {
    shadow &= static_cast<std::uint16_t>(~bits);
  }
}

void settleShadow(Unit& unit) {
  std::uint16_t& shadow = engineOf(unit).fifo.commandShadow;
  // Drops the read select in bits 4 to 7, which applies to one command, and raises the reset bit
  // again: 0x0061 becomes 0x4001. The other bits stay until they are changed.
  shadow = static_cast<std::uint16_t>((shadow & 0xFF0F) | kResetBit);
}

}  // namespace

void fifoWrCmd(Unit& unit, std::uint16_t command, std::uint16_t* response) {
  DspSequence sequence(unit);
  flushingRead(unit);
  // Forced, because the same command may be sent twice in a row and the shadow test would skip the
  // second. The word has to be at the port before the strobe below.
  dspWriteDM(unit, kFifoPort, command, true);
  writeRegister(unit, reg::kControl, kStrobeOn);
  writeRegister(unit, reg::kControl, kStrobeOff);
  if (response != nullptr) {
    std::uint16_t word = 0;
    // Taken under the same sequence as the strobe, so no other command can slip in before its
    // answer is read.
    common::linkReadFifo(unit.link, std::span<std::uint16_t>(&word, 1));
    *response = word;
  }
  // Tested first so that the text is not assembled when the log is off.
  if (unit.log().enabled(kCommandLog)) {
    unit.log().print(kCommandLog, "\tfifoWrCmd: Info...cmd=0x%04x ( %s)", command, commandText(command).c_str());
    if (response != nullptr) unit.log().print(kCommandLog, "\tfifoWrCmd: Info...response=0x%04x", *response);
  }
}

void adcFifoSetCmdShadow(Unit& unit, bool set, std::uint16_t bits) {
  DspSequence sequence(unit);
  changeShadow(unit, set, bits);
  settleShadow(unit);
}

void adcFifoSetCommand(Unit& unit, bool set, std::uint16_t bits, std::uint16_t* response) {
  DspSequence sequence(unit);
  changeShadow(unit, set, bits);
  const std::uint16_t shadow = engineOf(unit).fifo.commandShadow;
  unit.log().print(kShadowLog, "\tadcFifoSetCommand:%04x", shadow);
  fifoWrCmd(unit, shadow, response);
  settleShadow(unit);
}

void adcFifoReset(Unit& unit, std::uint16_t bits) {
  adcFifoSetCommand(unit, true, static_cast<std::uint16_t>(bits | kResetBit));
  // The interrupt-id bits and AcqDataPresent belong to the run's state; the
  // run clears them when it starts.
}

}  // namespace drivers::portable::tremolux
