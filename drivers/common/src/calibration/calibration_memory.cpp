// Loading, storing and changing the calibration image and board
// information; the CAL_CONFIG sub-commands as a table.
#include "drivers/common/calibration/calibration_memory.h"

#include <array>
#include <cstdio>
#include <string>

#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "kernel/os_family.h"
#include "kernel/timing.h"
#include "vmm/vtd.h"

namespace drivers::common::calibration {

using driver_contract::CommandRecord;
namespace err = driver_contract::err;
using namespace driver_contract::record_views;

namespace {

constexpr std::uint32_t kNoSerialNumber = 0xFFFFFFFF;
constexpr std::size_t kTableBlocks = 44;  // 44 x 16 words cover the 700-word image

std::uint16_t tableAddress(StoredTable table) {
  return table == StoredTable::Factory ? kFactoryTableAddress : kUserTableAddress;
}

// A 9x build stamps its tables with the manager's date and time.
std::uint64_t systemTime() {
  if (kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x) return vmm::SystemTimeOf(vmm::VtdGetDateAndTime());
  LARGE_INTEGER now{};
  KeQuerySystemTime(&now);
  return static_cast<std::uint64_t>(now.QuadPart);
}

std::uint32_t signExtend(std::uint16_t value) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(value)));
}

// CoGetTrigDacConstants' DAC selection -> the image's trigger-DAC entry.
constexpr std::array<TrigDac, 4> kTrigDacSelection = {TrigDac::ThresholdPolarity1, TrigDac::HysteresisPolarity1,
                                                      TrigDac::ThresholdPolarity0, TrigDac::HysteresisPolarity0};

struct EntrySelection {
  ChannelTable table;
  unsigned polarity;
};
// The table selection of CoGetConstants / CoSetConstants.
constexpr std::array<EntrySelection, 4> kEntrySelection = {{{ChannelTable::Differential, 0},
                                                            {ChannelTable::Differential, 1},
                                                            {ChannelTable::SingleEnded, 0},
                                                            {ChannelTable::SingleEnded, 1}}};

}  // namespace

CalibrationMemory::CalibrationMemory(CalibrationHardware& hardware, std::uint32_t deviceType, Log log)
    : hardware_(hardware), deviceType_(deviceType), log_(std::move(log)) {}

void CalibrationMemory::initCalConstants() {
  image.loadDefaults();
  log("initCalConstants -- Initialize all SE/DE offset values to 0x800 and gains to 0xc00\r\n");
  log("initCalConstants -- Initialize reference DACs to 0x80\r\n");
  log("initCalConstants -- Initialize trigger DAC offsets to 0x000 and gains to 0xfff\r\n");
}

bool CalibrationMemory::readCalConstants(StoredTable table) {
  log(table == StoredTable::Factory ? "readCalConstants -- factory table\r\n" : "readCalConstants -- user table\r\n");
  log("readCalConstants -- Send the read command to the eeprom\r\n");
  log("readCalConstants -- Write the source address to the eeprom\r\n");
  log("readCalConstants -- Read in the requested cal table\r\n");
  std::array<std::uint16_t, kImageWords> words{};
  readEepromWords(hardware_, tableAddress(table), words);
  for (std::size_t i = 0; i < kImageWords; ++i) image.setWord(i, words[i]);
  tableValid = calTableValid();
  if (!tableValid) {
    log("readCalConstants -- bad cal table -- corrupt\r\n");
    initCalConstants();
    return false;
  }
  log("readCalConstants -- Cal table successfully read \r\n");
  return true;
}

bool CalibrationMemory::writeCalConstants(StoredTable table) {
  image.seal(systemTime());
  const std::uint32_t stamp = image.timeStamp();
  log("writeCalConstants -- computed cal constant Checksum = " +
      std::to_string(image.bytes[CalibrationImage::kChecksumOffset]) + "\r\n");
  enterUpdateMode(hardware_, table);
  log("writeCalConstants -- Start writing in 32 byte chunks...\r\n");
  const std::uint16_t base = tableAddress(table);
  bool written = true;
  for (std::size_t block = 0; block < kTableBlocks && written; ++block) {
    std::array<std::uint16_t, kBlockWords> words{};
    // The last block runs 8 bytes past the image; they are never read back.
    for (std::size_t i = 0; i < kBlockWords; ++i) words[i] = image.word(block * kBlockWords + i);
    written = writeEepromBlock(hardware_, static_cast<std::uint16_t>(base + block * kBlockWords), words);
    if (!written) log("writeCalConstants -- 32 byte write FAILED...\r\n");
  }
  log("writeCalConstants -- Complete -- Take us out of Cal table update mode\r\n");
  leaveUpdateMode(hardware_);
  if (!written) return false;
  if (!readCalConstants(table)) {
    log("writeCalConstants -- Could not read back calibration table\r\n");
    return false;
  }
  if (!calTableValid()) {
    log("writeCalConstants -- Could not verify calibration table\r\n");
    return false;
  }
  if (image.timeStamp() != stamp) {
    log("writeCalConstants -- Could not write calibration table\r\n");
    return false;
  }
  return true;
}

bool CalibrationMemory::readBoardInfo() {
  log("readBoardInfo \r\n");
  std::array<std::uint16_t, BoardInfoBlock::kBytes / 2> words{};
  readEepromWords(hardware_, kBoardInfoAddress, words);
  for (std::size_t i = 0; i < words.size(); ++i) boardInfo.setWord(i, words[i]);
  if (!boardInfo.valid()) {
    log("readBoardInfo -- FAILED Bad CheckSum \r\n");
    return false;
  }
  return true;
}

bool CalibrationMemory::writeBoardInfo() {
  log("writeBoardInfo \r\n");
  boardInfo.seal();
  enterUpdateMode(hardware_, StoredTable::Factory);
  std::array<std::uint16_t, kBlockWords> words{};
  for (std::size_t i = 0; i < kBlockWords; ++i) words[i] = boardInfo.word(i);
  const bool written = writeEepromBlock(hardware_, kBoardInfoAddress, words);
  if (!written) log("writeBoardInfo: FAILED to write Block \r\n");
  leaveUpdateMode(hardware_);
  return written && readBoardInfo();
}

void CalibrationMemory::activateReferenceDacs() {
  char text[96];
  std::snprintf(text, sizeof text, "activateReferenceDacs -- write pos = %x and neg ref = %x \r\n",
                image.positiveReference(), image.negativeReference());
  log(text);
  hardware_.writePositiveReference(image.positiveReference());
  hardware_.writeNegativeReference(image.negativeReference());
}

std::uint32_t CalibrationMemory::serialNumber() const {
  return boardInfo.valid() ? boardInfo.serialNumber() : kNoSerialNumber;
}

namespace {

using Handler = void (*)(CalibrationMemory&, CalibrationHardware&, CommandRecord&, std::uint32_t deviceType);

void getOrSetConstants(CalibrationMemory& memory, CommandRecord& record, bool set) {
  if (record[CalConfig::tableSelection] >= kEntrySelection.size()) {
    record.errorCode() = calerr::kBadTableSelection;
    return;
  }
  const EntrySelection selection = kEntrySelection[record[CalConfig::tableSelection]];
  const unsigned channels =
      selection.table == ChannelTable::Differential ? kDifferentialChannels : kSingleEndedChannels;
  if (record[CalConfig::channel] >= channels) {
    record.errorCode() = err::kBadParameter;
    return;
  }
  if (record[CalConfig::gainCode] >= kGainCodes) {
    record.errorCode() = err::kBadGain;
    return;
  }
  if (set) {
    memory.image.setEntry(selection.table, record[CalConfig::channel], record[CalConfig::gainCode], selection.polarity,
                          {static_cast<std::uint16_t>(record[CalConfig::offsetConstant]),
                           static_cast<std::uint16_t>(record[CalConfig::gainConstant])});
    return;
  }
  const CalEntry entry =
      memory.image.entry(selection.table, record[CalConfig::channel], record[CalConfig::gainCode], selection.polarity);
  record[CalConfig::offsetConstant] = signExtend(entry.offset);
  record[CalConfig::gainConstant] = signExtend(entry.gain);
}

void getConstants(CalibrationMemory& m, CalibrationHardware&, CommandRecord& r, std::uint32_t) {
  getOrSetConstants(m, r, false);
}
void setConstants(CalibrationMemory& m, CalibrationHardware&, CommandRecord& r, std::uint32_t) {
  getOrSetConstants(m, r, true);
}

void selectTable(CalibrationMemory& memory, CalibrationHardware&, CommandRecord& record, std::uint32_t) {
  switch (record[CalConfig::table]) {
    case 0:
    case 1:
      if (!memory.readCalConstants(record[CalConfig::table] == 0 ? StoredTable::Factory : StoredTable::User)) {
        record.errorCode() = calerr::kTableReadFailed;
      }
      memory.activateReferenceDacs();
      return;
    case 2:
      memory.initCalConstants();
      memory.activateReferenceDacs();
      return;
    default:
      record.errorCode() = err::kGuardWordMissing;
  }
}

void saveTable(CalibrationMemory& memory, CalibrationHardware&, CommandRecord& record, std::uint32_t deviceType) {
  switch (record[CalConfig::table]) {
    case 0:
      // The factory table and the serial number need the guard word, so a
      // slip of the caller cannot overwrite them.
      if (record[CalConfig::guard] != kBoardInfoGuard) {
        record.errorCode() = err::kGuardWordMissing;
        return;
      }
      memory.boardInfo.set(kBoardInfoGuard, record[CalConfig::serialNumber], deviceType);
      if (!memory.writeBoardInfo() || !memory.writeCalConstants(StoredTable::Factory)) {
        record.errorCode() = err::kMemoryWriteFailed;
      }
      return;
    case 1:
      if (!memory.writeCalConstants(StoredTable::User)) record.errorCode() = err::kMemoryWriteFailed;
      return;
    default:
      record.errorCode() = err::kGuardWordMissing;
  }
}

void getRefDac(CalibrationMemory& memory, CalibrationHardware&, CommandRecord& record, std::uint32_t) {
  if (record[CalConfig::dacSelection] > 1) {
    record.errorCode() = err::kBadParameter;
    return;
  }
  record[CalConfig::referenceValue] =
      record[CalConfig::dacSelection] == 0 ? memory.image.positiveReference() : memory.image.negativeReference();
}

void setRefDac(CalibrationMemory& memory, CalibrationHardware& hardware, CommandRecord& record, std::uint32_t) {
  const auto value = static_cast<std::uint8_t>(record[CalConfig::referenceValue]);
  if (record[CalConfig::dacSelection] == 0) {
    memory.image.setPositiveReference(value);
    hardware.writePositiveReference(value);
  } else if (record[CalConfig::dacSelection] == 1) {
    memory.image.setNegativeReference(value);
    hardware.writeNegativeReference(value);
  } else {
    record.errorCode() = err::kBadParameter;
  }
}

void getTrigDac(CalibrationMemory& memory, CalibrationHardware&, CommandRecord& record, std::uint32_t) {
  if (record[CalConfig::dacSelection] >= kTrigDacSelection.size()) {
    record.errorCode() = err::kBadParameter;
    return;
  }
  const CalEntry entry = memory.image.trigDac(kTrigDacSelection[record[CalConfig::dacSelection]]);
  record[CalConfig::offsetConstant] = signExtend(entry.offset);
  record[CalConfig::gainConstant] = signExtend(entry.gain);
}

void setTrigDac(CalibrationMemory& memory, CalibrationHardware&, CommandRecord& record, std::uint32_t) {
  if (record[CalConfig::dacSelection] >= kTrigDacSelection.size()) {
    record.errorCode() = err::kBadParameter;
    return;
  }
  memory.image.setTrigDac(kTrigDacSelection[record[CalConfig::dacSelection]],
                          {static_cast<std::uint16_t>(record[CalConfig::offsetConstant]),
                           static_cast<std::uint16_t>(record[CalConfig::gainConstant])});
}

struct SubCommand {
  std::uint32_t number;
  const char* logName;
  Handler handler;
};
constexpr SubCommand kSubCommands[] = {
    {0, "CoGetConstants", getConstants},          {1, "CoSetConstants", setConstants},
    {3, "CoSelectTable", selectTable},            {7, "CoSaveTable", saveTable},
    {8, "CoGetRefDacConstants", getRefDac},       {9, "CoSetRefDacConstants", setRefDac},
    {10, "CoGetTrigDacConstants", getTrigDac},    {11, "CoSetRefDacConstants", setTrigDac},
};

}  // namespace

void CalibrationMemory::calConfigure(CommandRecord& record) {
  log("calConfigure -- configure calibration \r\n");
  for (const SubCommand& sub : kSubCommands) {
    if (sub.number != record[CalConfig::operation]) continue;
    log(std::string("calConfigure -- ") + sub.logName + " \r\n");
    sub.handler(*this, hardware_, record, deviceType_);
    return;
  }
  log("calConfigure -- Invalid Cal Configuration Command \r\n");
  record.errorCode() = err::kBadSubCode;
}

void CalibrationMemory::calSetConstant(const CommandRecord& record) {
  unsigned gain = record[DspCommand::channelGain] & 0x1F;
  unsigned channel = record[DspCommand::channelGain] >> 16;
  // An expansion channel is calibrated through its main channel.
  if (channel > 15) {
    channel = (channel >> 4) - 1;
    gain >>= 2;
  }
  const ChannelTable table =
      (record[DspCommand::polarityTable] & 0xFFFF) != 0 ? ChannelTable::Differential : ChannelTable::SingleEnded;
  const unsigned polarity = record[DspCommand::polarityTable] >> 16;
  const auto value = static_cast<std::uint16_t>(record[DspCommand::value]);
  CalEntry entry = image.entry(table, channel, gain, polarity);
  switch (record[DspCommand::operation]) {
    case 0:
      entry.offset = value;
      image.setEntry(table, channel, gain, polarity, entry);
      break;
    case 1:
      entry.gain = value;
      image.setEntry(table, channel, gain, polarity, entry);
      break;
    case 2:
      image.setNegativeReference(static_cast<std::uint8_t>(value));
      hardware_.writeNegativeReference(image.negativeReference());
      break;
    case 3:
      image.setPositiveReference(static_cast<std::uint8_t>(value));
      hardware_.writePositiveReference(image.positiveReference());
      break;
    default:
      break;
  }
}

}  // namespace drivers::common::calibration
