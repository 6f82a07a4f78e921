#include "drivers/common/calibration/calibration_image.h"

#include <cstdio>
#include <ctime>
#include <numeric>

namespace drivers::common::calibration {
namespace {

constexpr std::size_t kEntryBytes = 4;
// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochAsSystemTime = 116444736000000000ull;

std::uint8_t byteSum(const std::uint8_t* first, std::size_t count) {
  return static_cast<std::uint8_t>(std::accumulate(first, first + count, 0u));
}

std::string_view textAt(const std::array<std::uint8_t, kImageBytes>& bytes, std::size_t offset, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(bytes.data() + offset);
  std::size_t length = 0;
  while (length < size && text[length] != '\0') ++length;
  return {text, length};
}

std::size_t entryOffset(ChannelTable table, unsigned channel, unsigned gainCode, unsigned polarity) {
  const std::size_t base = table == ChannelTable::Differential ? CalibrationImage::kDifferentialOffset
                                                               : CalibrationImage::kSingleEndedOffset;
  return base + ((channel * kGainCodes + gainCode) * 2 + polarity) * kEntryBytes;
}

}  // namespace

bool CalibrationImage::entryExists(ChannelTable table, unsigned channel, unsigned gainCode, unsigned polarity) {
  const unsigned channels = table == ChannelTable::Differential ? kDifferentialChannels : kSingleEndedChannels;
  return channel < channels && gainCode < kGainCodes && polarity < 2;
}

CalEntry CalibrationImage::entry(ChannelTable table, unsigned channel, unsigned gainCode, unsigned polarity) const {
  if (!entryExists(table, channel, gainCode, polarity)) return {};
  const std::size_t at = entryOffset(table, channel, gainCode, polarity) / 2;
  return {word(at), word(at + 1)};
}

void CalibrationImage::setEntry(ChannelTable table, unsigned channel, unsigned gainCode, unsigned polarity,
                                CalEntry value) {
  if (!entryExists(table, channel, gainCode, polarity)) return;
  const std::size_t at = entryOffset(table, channel, gainCode, polarity) / 2;
  setWord(at, value.offset);
  setWord(at + 1, value.gain);
}

CalEntry CalibrationImage::trigDac(TrigDac which) const {
  const std::size_t at = (kTrigDacOffset + static_cast<unsigned>(which) * kEntryBytes) / 2;
  return {word(at), word(at + 1)};
}

void CalibrationImage::setTrigDac(TrigDac which, CalEntry value) {
  const std::size_t at = (kTrigDacOffset + static_cast<unsigned>(which) * kEntryBytes) / 2;
  setWord(at, value.offset);
  setWord(at + 1, value.gain);
}

std::string_view CalibrationImage::dateText() const { return textAt(bytes, kDateOffset, 11); }
std::string_view CalibrationImage::timeText() const { return textAt(bytes, kTimeOffset, 9); }

std::uint16_t CalibrationImage::word(std::size_t index) const {
  if (index >= kImageWords) return 0;
  return static_cast<std::uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

void CalibrationImage::setWord(std::size_t index, std::uint16_t value) {
  if (index >= kImageWords) return;
  bytes[2 * index] = static_cast<std::uint8_t>(value);
  bytes[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

void CalibrationImage::loadDefaults() {
  for (ChannelTable table : {ChannelTable::SingleEnded, ChannelTable::Differential}) {
    for (unsigned channel = 0; channel < kSingleEndedChannels; ++channel) {
      for (unsigned gain = 0; gain < kGainCodes; ++gain) {
        for (unsigned polarity = 0; polarity < 2; ++polarity) setEntry(table, channel, gain, polarity, {0x800, 0xC00});
      }
    }
  }
  setPositiveReference(0x80);
  setNegativeReference(0x80);
  for (unsigned i = 0; i < 4; ++i) setTrigDac(static_cast<TrigDac>(i), {0x000, 0xFFF});
}

void CalibrationImage::seal(std::uint64_t systemTime) {
  setDword(kTimeStampOffset, static_cast<std::uint32_t>(systemTime));
  const std::time_t seconds =
      static_cast<std::time_t>((systemTime >= kUnixEpochAsSystemTime ? systemTime - kUnixEpochAsSystemTime : 0) /
                               10'000'000ull);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  // Room for any int the formats could print; the image keeps 11 and 9 bytes.
  char date[40];
  char time[40];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", fields.tm_mon + 1, fields.tm_mday, (fields.tm_year + 1900) % 10000);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", fields.tm_hour, fields.tm_min, fields.tm_sec);
  std::copy(date, date + 10, bytes.begin() + kDateOffset);
  bytes[kDateOffset + 10] = 0;
  std::copy(time, time + 8, bytes.begin() + kTimeOffset);
  bytes[kTimeOffset + 8] = 0;
  setDword(0, kStartMarker);
  setDword(kEndMarkerOffset, kEndMarker);
  bytes[kChecksumOffset] = computeChecksum();
}

std::uint8_t CalibrationImage::computeChecksum() const {
  return static_cast<std::uint8_t>(0x100 - byteSum(bytes.data(), kChecksumOffset));
}

bool CalibrationImage::valid() const {
  return dword(0) == kStartMarker && dword(kEndMarkerOffset) == kEndMarker && byteSum(bytes.data(), kImageBytes) == 0;
}

std::uint32_t CalibrationImage::dword(std::size_t offset) const {
  return static_cast<std::uint32_t>(word(offset / 2)) | static_cast<std::uint32_t>(word(offset / 2 + 1)) << 16;
}

void CalibrationImage::setDword(std::size_t offset, std::uint32_t value) {
  setWord(offset / 2, static_cast<std::uint16_t>(value));
  setWord(offset / 2 + 1, static_cast<std::uint16_t>(value >> 16));
}

void BoardInfoBlock::set(std::uint32_t marker, std::uint32_t serialNumber, std::uint32_t deviceType) {
  const std::uint32_t values[] = {marker, serialNumber, deviceType};
  for (std::size_t i = 0; i < 3; ++i) {
    setWord(2 * i, static_cast<std::uint16_t>(values[i]));
    setWord(2 * i + 1, static_cast<std::uint16_t>(values[i] >> 16));
  }
}

void BoardInfoBlock::seal() {
  std::fill(bytes.begin() + 12, bytes.begin() + 31, 0);
  bytes[31] = static_cast<std::uint8_t>(0x100 - byteSum(bytes.data(), 31));
}

bool BoardInfoBlock::valid() const { return byteSum(bytes.data(), kBytes) == 0 && marker() == kBoardInfoGuard; }

std::uint16_t BoardInfoBlock::word(std::size_t index) const {
  if (index >= kBytes / 2) return 0;
  return static_cast<std::uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

void BoardInfoBlock::setWord(std::size_t index, std::uint16_t value) {
  if (index >= kBytes / 2) return;
  bytes[2 * index] = static_cast<std::uint8_t>(value);
  bytes[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t BoardInfoBlock::dword(std::size_t offset) const {
  return static_cast<std::uint32_t>(word(offset / 2)) | static_cast<std::uint32_t>(word(offset / 2 + 1)) << 16;
}

}  // namespace drivers::common::calibration
