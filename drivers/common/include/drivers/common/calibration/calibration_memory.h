// The calibration memory of a unit or board: the in-memory image and
// board-information block, the EEPROM word protocol that loads and stores
// them, and the CAL_CONFIG and DEV_DSP_CMDS commands. An engine supplies the
// hardware half (CalibrationHardware): its two EEPROM registers and its two
// reference DACs.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "driver_contract/command_record.h"
#include "drivers/common/calibration/calibration_image.h"

namespace drivers::common::calibration {

// EEPROM word addresses.
inline constexpr std::uint16_t kUserTableAddress = 0x000;
inline constexpr std::uint16_t kFactoryTableAddress = 0x800;
inline constexpr std::uint16_t kBoardInfoAddress = 0xFE0;
inline constexpr std::size_t kBlockWords = 16;
// A block write waits this long (host time) for the EEPROM to finish.
inline constexpr std::int64_t kBlockWriteTimeoutTicks = 2 * 10'000'000;

// CAL_CONFIG error numbers besides the shared ones.
namespace calerr {
inline constexpr std::uint32_t kBadTableSelection = 124;
inline constexpr std::uint32_t kTableReadFailed = 47;
}  // namespace calerr

enum class StoredTable { Factory, User };

class CalibrationHardware {
 public:
  virtual ~CalibrationHardware() = default;
  // The protocol's phase register and data register (each access waits for
  // the EEPROM's busy bit as the engine's register layer does).
  virtual void writeEepromPhase(std::uint16_t phase) = 0;
  virtual void writeEepromData(std::uint16_t data) = 0;
  virtual std::uint16_t readEepromData() = 0;
  virtual void writePositiveReference(std::uint8_t value) = 0;
  virtual void writeNegativeReference(std::uint8_t value) = 0;
};

// The protocol's sequences.
void readEepromWords(CalibrationHardware& hardware, std::uint16_t address, std::span<std::uint16_t> out);
// False when the EEPROM stays busy past the time-out.
bool writeEepromBlock(CalibrationHardware& hardware, std::uint16_t address,
                      std::span<const std::uint16_t, kBlockWords> words);
void enterUpdateMode(CalibrationHardware& hardware, StoredTable table);
void leaveUpdateMode(CalibrationHardware& hardware);

class CalibrationMemory {
 public:
  using Log = std::function<void(std::string_view)>;
  // deviceType goes into a board-information block this memory writes.
  // log may be empty (the board drivers log nothing here).
  CalibrationMemory(CalibrationHardware& hardware, std::uint32_t deviceType, Log log = {});

  CalibrationImage image;
  bool tableValid = false;
  BoardInfoBlock boardInfo;

  // True when a valid table was read; else the defaults are loaded.
  bool readCalConstants(StoredTable table);
  // True when the table was written and read back with the stamp written.
  bool writeCalConstants(StoredTable table);
  bool readBoardInfo();
  bool writeBoardInfo();
  void initCalConstants();
  bool calTableValid() const { return image.valid(); }
  void activateReferenceDacs();
  // The serial number of a valid board-information block, else 0xFFFFFFFF.
  std::uint32_t serialNumber() const;

  // CAL_CONFIG and DEV_DSP_CMDS.
  void calConfigure(driver_contract::CommandRecord& record);
  void calSetConstant(const driver_contract::CommandRecord& record);

 private:
  void log(std::string_view text) const {
    if (log_) log_(text);
  }
  CalibrationHardware& hardware_;
  std::uint32_t deviceType_;
  Log log_;
};

}  // namespace drivers::common::calibration
