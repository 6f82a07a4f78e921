// The calibration image and the board-information block that the
// Pelmora/2000 units and the Ostrane/2000 boards keep in the serial EEPROM
// behind their FPGA: one layout, one checksum rule, one set of defaults.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace drivers::common::calibration {

inline constexpr std::size_t kImageBytes = 1400;
inline constexpr std::size_t kImageWords = kImageBytes / 2;
inline constexpr std::uint32_t kStartMarker = 0xFEDCBA98;
inline constexpr std::uint32_t kEndMarker = 0x01234567;
// The guard value a factory write must carry, and the board-information
// block's marker. Our own choice: the maker's value is not known.
inline constexpr std::uint32_t kBoardInfoGuard = 0x5AC3E817;

inline constexpr unsigned kSingleEndedChannels = 16;
inline constexpr unsigned kDifferentialChannels = 8;
inline constexpr unsigned kGainCodes = 7;

// Trigger-DAC entries in the order the image keeps them.
enum class TrigDac : unsigned { ThresholdPolarity0 = 0, ThresholdPolarity1, HysteresisPolarity0, HysteresisPolarity1 };

struct CalEntry {
  std::uint16_t offset = 0;
  std::uint16_t gain = 0;
  friend bool operator==(const CalEntry&, const CalEntry&) = default;
};

// Which of the two per-channel tables an entry lives in.
enum class ChannelTable { SingleEnded, Differential };

class CalibrationImage {
 public:
  std::array<std::uint8_t, kImageBytes> bytes{};

  // False for a channel, gain code or polarity outside the table.
  static bool entryExists(ChannelTable table, unsigned channel, unsigned gainCode, unsigned polarity);
  // {0, 0} outside the table; a set outside it does nothing.
  CalEntry entry(ChannelTable table, unsigned channel, unsigned gainCode, unsigned polarity) const;
  void setEntry(ChannelTable table, unsigned channel, unsigned gainCode, unsigned polarity, CalEntry value);
  CalEntry trigDac(TrigDac which) const;
  void setTrigDac(TrigDac which, CalEntry value);
  std::uint8_t positiveReference() const { return bytes[kPositiveReferenceOffset]; }
  std::uint8_t negativeReference() const { return bytes[kNegativeReferenceOffset]; }
  void setPositiveReference(std::uint8_t value) { bytes[kPositiveReferenceOffset] = value; }
  void setNegativeReference(std::uint8_t value) { bytes[kNegativeReferenceOffset] = value; }
  std::uint32_t timeStamp() const { return dword(kTimeStampOffset); }
  // "MM/DD/YYYY" and "HH:MM:SS" as stored (up to their zero byte).
  std::string_view dateText() const;
  std::string_view timeText() const;

  // 16-bit word i, little-endian, as the EEPROM holds it.
  std::uint16_t word(std::size_t index) const;
  void setWord(std::size_t index, std::uint16_t value);

  // Every entry offset 0x800 gain 0xC00, references 0x80, trigger DACs
  // offset 0 gain 0xFFF.
  void loadDefaults();
  // Time stamp (low 32 bits of the system time), date and time texts of that
  // time (UTC calendar fields), both markers and the checksum.
  void seal(std::uint64_t systemTime);
  // Both markers and the checksum hold.
  bool valid() const;
  // The byte that makes the sum of all bytes 0 modulo 256.
  std::uint8_t computeChecksum() const;

  static constexpr std::size_t kSingleEndedOffset = 4;
  static constexpr std::size_t kDifferentialOffset = 900;
  static constexpr std::size_t kTrigDacOffset = 1348;
  static constexpr std::size_t kPositiveReferenceOffset = 1364;
  static constexpr std::size_t kNegativeReferenceOffset = 1365;
  static constexpr std::size_t kTimeStampOffset = 1368;
  static constexpr std::size_t kDateOffset = 1372;
  static constexpr std::size_t kTimeOffset = 1383;
  static constexpr std::size_t kEndMarkerOffset = 1392;
  static constexpr std::size_t kChecksumOffset = 1399;

 private:
  std::uint32_t dword(std::size_t offset) const;
  void setDword(std::size_t offset, std::uint32_t value);
};

// The 32-byte board-information block: marker, serial number, device-type
// code, zeros, checksum byte.
class BoardInfoBlock {
 public:
  static constexpr std::size_t kBytes = 32;
  std::array<std::uint8_t, kBytes> bytes{};

  std::uint32_t marker() const { return dword(0); }
  std::uint32_t serialNumber() const { return dword(4); }
  std::uint32_t deviceType() const { return dword(8); }
  void set(std::uint32_t marker, std::uint32_t serialNumber, std::uint32_t deviceType);
  // Zeros bytes 12 to 30 and sets the checksum byte.
  void seal();
  // The checksum holds and the marker is the guard value.
  bool valid() const;

  std::uint16_t word(std::size_t index) const;
  void setWord(std::size_t index, std::uint16_t value);

 private:
  std::uint32_t dword(std::size_t offset) const;
};

}  // namespace drivers::common::calibration
