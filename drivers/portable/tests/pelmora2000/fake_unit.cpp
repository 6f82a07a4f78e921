/*
 * Turns the engine's byte accesses into register values, a few of which drive models of the sample
 * FIFO, the calibration memory and the option flash. Registers up to 119 take two byte accesses
 * for one word, higher ones take one. read and write hold lock_ while the private helpers update
 * the models, and tests inspect the recorded writes, the trace and the memories.
 */
#include "fake_unit.h"

#include <algorithm>

#include "drivers/common/link/register_command.h"
#include "drivers/portable/pelmora2000/engine.h"

namespace drivers::portable::pelmora2000::testing {

namespace {
// The link operations are plain functions without a pointer to the fake, so they reach it here;
// one FakeUnit at a time can be in use.
FakeUnit* current = nullptr;
constexpr std::uint32_t kLastWide = 119;
}  // namespace

struct FakeOps {
  static bool attach(common::LinkContext&) { return true; }
  static void detach(common::LinkContext&) {}
  static void write(common::LinkContext&, std::uint16_t word, std::uint8_t value) { current->write(word, value); }
  static std::uint8_t read(common::LinkContext&, std::uint16_t word) { return current->read(word); }
  static void command(common::LinkContext&, std::uint8_t) {}
  static void readFifo(common::LinkContext&, std::span<std::uint16_t> samples) { current->readFifo(samples); }
  static bool onlineTest(common::LinkContext& link, bool) { return link.online != 0; }
  static void event(common::LinkContext&, bool) {}
};

namespace {
constexpr common::LinkOps kOps = {&FakeOps::attach,  &FakeOps::detach,   &FakeOps::write,      &FakeOps::read,
                                  &FakeOps::command, &FakeOps::readFifo, &FakeOps::onlineTest, &FakeOps::event};
}  // namespace

FakeUnit::FakeUnit() { current = this; }
FakeUnit::~FakeUnit() { current = nullptr; }

const common::LinkOps& FakeUnit::ops() { return kOps; }

void FakeUnit::pushSamples(const std::vector<std::uint16_t>& samples) {
  std::lock_guard guard(lock_);
  fifo_.insert(fifo_.end(), samples.begin(), samples.end());
}

std::size_t FakeUnit::fifoSize() {
  std::lock_guard guard(lock_);
  return fifo_.size();
}

std::vector<LinkCall> FakeUnit::trace() {
  std::lock_guard guard(lock_);
  return trace_;
}

void FakeUnit::clearTrace() {
  std::lock_guard guard(lock_);
  trace_.clear();
  writes_.clear();
}

std::vector<std::uint16_t> FakeUnit::writesTo(std::uint32_t reg) {
  std::lock_guard guard(lock_);
  return writes_[reg];
}

std::uint16_t FakeUnit::registerValue(std::uint32_t reg) {
  std::lock_guard guard(lock_);
  return registers_[reg & 127];
}

void FakeUnit::write(std::uint16_t word, std::uint8_t value) {
  std::lock_guard guard(lock_);
  trace_.push_back({LinkCall::Write, word, value});
  const std::uint32_t reg = common::registerOfWriteWord(word);
  if (reg > kLastWide) {
    commitByte(reg, value);
  } else if (phase_ == 0) {
    // The low byte waits here for its partner: 0x34 and then 0x12 commit 0x1234. Reads share
    // latch_ and phase_, so a word must be finished before the next wide access starts.
    latch_ = value;
    phase_ = 1;
  } else {
    commitWord(reg, static_cast<std::uint16_t>(latch_ | value << 8));
    phase_ = 0;
  }
}

std::uint8_t FakeUnit::read(std::uint16_t word) {
  std::lock_guard guard(lock_);
  const std::uint32_t reg = common::registerOfReadWord(word);
  std::uint8_t byte = 0;
  if (reg > kLastWide) {
    byte = static_cast<std::uint8_t>(readValue(reg));
  } else if (phase_ == 0) {
    // The value is fetched once for both bytes, because a fetch may advance the memory's read
    // address; the high byte waits in the latch.
    const std::uint16_t v = readValue(reg);
    latch_ = static_cast<std::uint8_t>(v >> 8);
    byte = static_cast<std::uint8_t>(v);
    phase_ = 1;
  } else {
    byte = latch_;
    phase_ = 0;
  }
  trace_.push_back({LinkCall::Read, word, byte});
  return byte;
}

void FakeUnit::readFifo(std::span<std::uint16_t> samples) {
  std::lock_guard guard(lock_);
  for (std::uint16_t& s : samples) {
    if (fifo_.empty()) {
      s = 0;
      continue;
    }
    s = fifo_.front();
    fifo_.pop_front();
  }
}

std::uint16_t FakeUnit::readValue(std::uint32_t reg) {
  switch (reg) {
    case 0:
      return static_cast<std::uint16_t>(registers_[0] | 0x10);  // ready
    case 16:
      return 0;  // nothing busy
    case 89:
      return 8;  // trigger seen
    case 92: {
      if (eepromPhase_ != 6 && eepromPhase_ != 2) return 0;
      return eeprom[eepromRead_++ % eeprom.size()];
    }
    case 121:
      if (optionCommand_ == 8) return pxm46Fitted ? 0x46 : 0xFF;
      if (optionCommand_ == 2) return fpgaVersion;
      if (optionCommand_ == 4) {
        // After a command 4 that carried an address, this returns the flash byte there, 0xFF where
        // none was stored; otherwise it returns the last byte written, or 0xFF after an erase.
        if (!readingFlash_) return lastWritten_;
        const auto it = flash.find(readAddress_);
        return it == flash.end() ? 0xFF : it->second;
      }
      return 0;
    case 122: {
      std::uint16_t status = 0;
      if (fifo_.size() >= 2048) status |= 0x04;
      if (!fifo_.empty()) status |= 0x08;
      return status;
    }
    default:
      return registers_[reg & 127];
  }
}

void FakeUnit::commitWord(std::uint32_t reg, std::uint16_t value) {
  writes_[reg].push_back(value);
  registers_[reg] = value;
  if (reg == 27) {
    // A write here makes the next word to register 92 the first of its phase, which in phases 6
    // and 7 is an address.
    eepromPhase_ = value;
    eepromFirstData_ = true;
  } else if (reg == 92) {
    eepromData(value);
  } else if (reg == 119) {
    // Once the whole sequence has been seen, words go to the FIFO instead of the matcher until
    // 0xFFFF ends the mode; that word itself is not queued.
    if (testInput_) {
      if (value == 0xFFFF) {
        testInput_ = false;
      } else {
        fifo_.push_back(value);
      }
      return;
    }
    const auto& sequence = kFifoTestInputSequence;
    // A wrong word drops the match, yet if it equals the sequence's first word it counts as a new
    // start, so the index becomes 1 and not 0.
    sequenceIndex_ = value == sequence[sequenceIndex_] ? sequenceIndex_ + 1 : (value == sequence[0] ? 1 : 0);
    if (sequenceIndex_ == sequence.size()) {
      testInput_ = true;
      sequenceIndex_ = 0;
    }
  }
}

// A save, traced: a word in phase 1 enables the final store, 0x800 then 0x123 in phase 7 put 0x123
// at 0x800, and 0x456 in phase 3 goes to 0x801 and ends the save.
void FakeUnit::eepromData(std::uint16_t value) {
  const bool first = eepromFirstData_;
  eepromFirstData_ = false;
  switch (eepromPhase_) {
    case 1:
      eepromWriting_ = true;
      break;
    case 6:
      if (first) eepromRead_ = value;
      break;
    case 7:
      if (first) {
        eepromWrite_ = value;
      } else {
        eeprom[eepromWrite_++ % eeprom.size()] = value;
        ++eepromWordsWritten;
      }
      break;
    case 3:
      if (first && eepromWriting_) {
        eeprom[eepromWrite_++ % eeprom.size()] = value;
        ++eepromWordsWritten;
        eepromWriting_ = false;
      }
      break;
    default:
      break;
  }
}

void FakeUnit::commitByte(std::uint32_t reg, std::uint8_t value) {
  writes_[reg].push_back(value);
  registers_[reg] = value;
  if (reg == 127 && value == 0x80) fifo_.clear();
  if (reg == 121) optionData_.push_back(value);
  if (reg != 120) return;
  auto address = [this] {
    return static_cast<std::uint32_t>(optionData_[0] | optionData_[1] << 8 | optionData_[2] << 16);
  };
  if (value == 9 && optionCommand_ == 8 && optionData_.size() > 6) {
    optionMemory.clear();
    // The first six bytes are skipped and the rest pair up low byte first: ten bytes give two
    // words.
    for (std::size_t i = 6; i + 1 < optionData_.size(); i += 2) {
      optionMemory.push_back(static_cast<std::uint16_t>(optionData_[i] | optionData_[i + 1] << 8));
    }
  }
  if (value == 4) {
    readingFlash_ = optionData_.size() == 3;
    if (readingFlash_) readAddress_ = address();
  }
  if (value == 5 && optionData_.size() == 4) {
    const std::uint32_t at = address();
    const std::uint8_t byte = optionData_[3];
    // Bytes to 0x555 and 0x2AA are the flash's command cycles and are not stored; 0x30 elsewhere
    // changes only lastWritten_.
    if (byte == 0x30 && at != 0x555 && at != 0x2AA) {
      lastWritten_ = 0xFF;  // sector erased
    } else if (at != 0x555 && at != 0x2AA) {
      flash[at] = byte;
      lastWritten_ = byte;
    }
  }
  // Set last, because the branch for 9 above needs the command that came before it.
  optionCommand_ = value;
  optionData_.clear();
}

}  // namespace drivers::portable::pelmora2000::testing
