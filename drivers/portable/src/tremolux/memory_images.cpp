// The driver's copies of the EEPROM images: bounded reads and writes of an
// image's bytes, the bring-up read with its registry cache, and the header
// a write completes (used length, date and time, checksum).
//
// Expansion banks reach their EEPROMs through the read-back channel
// (read_back.cpp), in chunks of at most 61 bytes; the main unit through its
// two-wire bus in chunks of at most 512.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <numeric>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/host/registry_value.h"
#include "drivers/portable/tremolux/engine.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/memories.h"
#include "drivers/portable/tremolux/option_cards.h"
#include "kernel/timing.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kImageLog = logcat::kCalibration | logcat::kError;
constexpr std::size_t kReadChunk = 512;   // never across a 512-byte boundary
constexpr std::size_t kWriteChunk = 16;   // one EEPROM page
constexpr std::uint32_t kTqm18Identification = 1065;
// A Tqm18 module takes its image whole: told to expect it, it needs 5 s
// before the first byte, and its image is always this long.
constexpr std::uint8_t kTqm18Expect = 0xD7;
constexpr std::uint32_t kTqm18ReadyMs = 5000;
constexpr std::uint16_t kTqm18Length = 3113;
constexpr std::int64_t kUnixEpochIn1601Ticks = 116'444'736'000'000'000;
enum HeaderField : std::size_t { kMonth = 6, kDay = 7, kYear = 8, kHour = 9, kMinute = 10, kSecond = 11 };

std::uint16_t baseOf(bool option) { return option ? image::kOptionBase : 0; }
Image& storedImage(Unit& unit, unsigned bank, bool option) { return imageStore(unit).images[bank][option ? 1 : 0]; }

bool isTqm18(Unit& unit, unsigned bank) {
  return imageIdentification(storedImage(unit, bank, false)) == kTqm18Identification;
}

// Offset plus base plus count must stay below the bank's 2,048 EEPROM
// bytes (a Tqm18 module's whole image is checked against the store instead);
// the store's image bounds every access either way.
bool inRange(Unit& unit, unsigned bank, bool option, unsigned offset, std::size_t count) {
  if (bank >= image::kBanks || offset > image::kBytes || count > image::kBytes - offset) return false;
  if (isTqm18(unit, bank)) return true;
  return offset + baseOf(option) + count < image::kEepromBytes;
}

// Reads in chunks of at most 512 bytes (61 on an expansion bank) that never
// cross a 512-byte boundary.
bool readBytes(Unit& unit, unsigned bank, std::uint16_t address, std::span<std::uint8_t> bytes) {
  const std::size_t chunk = bank == 0 ? kReadChunk : read_back::kChunk;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t room = kReadChunk - (address + done) % kReadChunk;
    const std::size_t n = std::min({chunk, room, bytes.size() - done});
    const auto at = static_cast<std::uint16_t>(address + done);
    if (!(bank == 0 ? twoWireRead(unit, at, bytes.subspan(done, n)) : readBackBytes(unit, at, bytes.subspan(done, n))))
      return false;
    done += n;
  }
  return true;
}

// Writes in chunks of at most 16 bytes that never cross a page.
bool writeBytes(Unit& unit, unsigned bank, std::uint16_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t room = kWriteChunk - (address + done) % kWriteChunk;
    const std::size_t n = std::min(room, bytes.size() - done);
    const auto at = static_cast<std::uint16_t>(address + done);
    if (!(bank == 0 ? twoWireWrite(unit, at, bytes.subspan(done, n)) : writeBackBytes(unit, at, bytes.subspan(done, n))))
      return false;
    done += n;
  }
  return true;
}

// An expansion bank's transfers run in read-back mode, on the channel
// trimmed to the bank's markers, holding the run lock while they drive the
// acquisition engine; the main unit's need neither.
class ReadBackSession {
 public:
  ReadBackSession(Unit& unit, unsigned bank, bool option) : unit_(unit), expansion_(bank != 0) {
    if (expansion_) {
      lock_ = std::unique_lock(engineOf(unit_).run.lock);
      enterReadBack(unit_);
    }
    imageStore(unit_).eepromFailure = 0;
    calibrated_ = calibrateReadBack(unit_, bank, baseOf(option));
  }
  ~ReadBackSession() {
    if (!expansion_) return;
    imageStore(unit_).expansionBypass = false;
    leaveReadBack(unit_);
  }
  ReadBackSession(const ReadBackSession&) = delete;
  ReadBackSession& operator=(const ReadBackSession&) = delete;
  bool calibrated() const { return calibrated_; }

 private:
  Unit& unit_;
  bool expansion_;
  std::unique_lock<std::mutex> lock_;
  bool calibrated_ = false;
};

void stampNow(std::span<std::uint8_t> header) {
  LARGE_INTEGER now;
  KeQuerySystemTime(&now);
  const std::time_t seconds = static_cast<std::time_t>((now.QuadPart - kUnixEpochIn1601Ticks) / 10'000'000);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  header[kMonth] = static_cast<std::uint8_t>(fields.tm_mon + 1);
  header[kDay] = static_cast<std::uint8_t>(fields.tm_mday);
  header[kYear] = static_cast<std::uint8_t>(fields.tm_year);
  header[kHour] = static_cast<std::uint8_t>(fields.tm_hour);
  header[kMinute] = static_cast<std::uint8_t>(fields.tm_min);
  header[kSecond] = static_cast<std::uint8_t>(fields.tm_sec);
}

std::string cacheName(unsigned bank, bool option) {
  char name[32];
  std::snprintf(name, sizeof name, "EepromImage_%u_%u", bank, option ? 1u : 0u);
  return name;
}

std::uint32_t failed(Unit& unit, unsigned bank, bool option) {
  unit.log().print(kImageLog, "eepromReadStruct::bank=%u,option=%u-->eepromFailure=0x%04x\n", bank, option ? 1u : 0u,
                   imageStore(unit).eepromFailure);
  return image::kEepromFailed;
}

// After a write: the store's image takes the new bytes (reading any gap
// below them from the EEPROM first), and its header is completed and written.
std::uint32_t updateStoredImage(Unit& unit, unsigned offset, unsigned bank, bool option,
                                std::span<const std::uint8_t> bytes) {
  Image& stored = storedImage(unit, bank, option);
  const std::uint16_t used = usedLength(stored);
  if (offset > used) {
    if (!readBytes(unit, bank, static_cast<std::uint16_t>(baseOf(option) + used),
                   std::span<std::uint8_t>(stored).subspan(used, offset - used)))
      return failed(unit, bank, option);
  }
  std::copy(bytes.begin(), bytes.end(), stored.begin() + offset);
  completeHeader(stored);
  if (!writeBytes(unit, bank, baseOf(option), std::span<const std::uint8_t>(stored).first(image::kHeaderBytes)))
    return failed(unit, bank, option);
  return 0;
}

// The new bytes go into the store's image, whose first 3,113 bytes, header
// completed over them, are then written from the module's first byte on.
std::uint32_t writeTqm18(Unit& unit, unsigned offset, unsigned bank, bool option, std::span<const std::uint8_t> bytes) {
  Image& stored = storedImage(unit, bank, option);
  std::copy(bytes.begin(), bytes.end(), stored.begin() + offset);
  expansionCommand(unit, kTqm18Expect, {});
  common::settleMilliseconds(unit.link.os, kTqm18ReadyMs);
  const std::span<std::uint8_t> image = std::span<std::uint8_t>(stored).first(kTqm18Length);
  image[image::kUsedLength] = static_cast<std::uint8_t>(kTqm18Length);
  image[image::kUsedLength + 1] = static_cast<std::uint8_t>(kTqm18Length >> 8);
  stampNow(image);
  image[image::kChecksum] = 0;
  image[image::kChecksum] = static_cast<std::uint8_t>(0x100 - byteSum(image));
  if (!writeBytes(unit, bank, baseOf(option), image)) return failed(unit, bank, option);
  return 0;
}

}  // namespace

std::uint16_t usedLength(std::span<const std::uint8_t> bytes) {
  const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](std::uint8_t b) { return b != 0; });
  const auto used = static_cast<std::size_t>(bytes.rend() - last);
  return static_cast<std::uint16_t>(std::max(used, image::kHeaderBytes));
}

std::uint8_t byteSum(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

void completeHeader(std::span<std::uint8_t> bytes) {
  bytes[image::kChecksum] = 0;
  const std::uint16_t used = usedLength(bytes);
  bytes[image::kUsedLength] = static_cast<std::uint8_t>(used);
  bytes[image::kUsedLength + 1] = static_cast<std::uint8_t>(used >> 8);
  stampNow(bytes);
  bytes[image::kChecksum] = static_cast<std::uint8_t>(0x100 - byteSum(bytes));
}

std::uint32_t eepromReadStruct(Unit& unit, unsigned offset, unsigned bank, bool option, std::span<std::uint8_t> buffer,
                               bool write) {
  if (!inRange(unit, bank, option, offset, buffer.size())) return image::kOutOfRange;
  const ReadBackSession session(unit, bank, option);
  if (!session.calibrated()) return failed(unit, bank, option);
  const auto address = static_cast<std::uint16_t>(baseOf(option) + offset);
  if (!write) return readBytes(unit, bank, address, buffer) ? 0 : failed(unit, bank, option);
  if (isTqm18(unit, bank)) return writeTqm18(unit, offset, bank, option, buffer);
  if (!writeBytes(unit, bank, address, buffer)) return failed(unit, bank, option);
  return updateStoredImage(unit, offset, bank, option, buffer);
}

bool readImage(Unit& unit, unsigned bank, bool option, std::size_t count) {
  Image& stored = storedImage(unit, bank, option);
  stored.fill(0);
  ImageStore& store = imageStore(unit);
  store.eepromFailure = 0;
  count = std::min(count, image::kBytes);
  std::array<std::uint8_t, image::kHeaderBytes> header{};
  bool ok = calibrateReadBack(unit, bank, baseOf(option)) && readBytes(unit, bank, baseOf(option), header);
  if (ok) {
    const std::size_t length = header[image::kUsedLength] | header[image::kUsedLength + 1] << 8;
    const std::size_t n = std::clamp(length, image::kHeaderBytes, std::max(count, image::kHeaderBytes));
    const std::string name = cacheName(bank, option);
    Image cache{};
    const std::uint32_t cached =
        common::accessRegistryValue(unit.identity.keyPath, name, kRegBinary, cache.data(), image::kBytes, false);
    const bool cacheUsable = cached > image::kHeaderBytes - 1 && cached >= n &&
                             std::equal(header.begin(), header.end(), cache.begin()) &&
                             byteSum(std::span<const std::uint8_t>(cache).first(cached)) == 0;
    if (cacheUsable) {
      std::copy_n(cache.begin(), n, stored.begin());
    } else {
      std::copy(header.begin(), header.end(), stored.begin());
      ok = readBytes(unit, bank, static_cast<std::uint16_t>(baseOf(option) + image::kHeaderBytes),
                     std::span<std::uint8_t>(stored).subspan(image::kHeaderBytes, n - image::kHeaderBytes));
      if (ok) common::accessRegistryValue(unit.identity.keyPath, name, kRegBinary, stored.data(),
                                          static_cast<std::uint32_t>(n), true);
    }
  }
  if (bank != 0) store.expansionBypass = false;
  if (ok && byteSum(stored) == 0) return true;
  stored.fill(0);
  return false;
}

bool writeImage(Unit& unit, unsigned bank, bool option, std::span<std::uint8_t> bytes) {
  if (bytes.size() < image::kHeaderBytes || bytes.size() > image::kBytes || bank >= image::kBanks) return false;
  imageStore(unit).eepromFailure = 0;
  completeHeader(bytes);
  const std::uint16_t used = usedLength(bytes);
  if (!calibrateReadBack(unit, bank, baseOf(option))) return false;
  return writeBytes(unit, bank, baseOf(option), std::span<const std::uint8_t>(bytes).first(used));
}

std::uint32_t writeIdHeader(Unit& unit, unsigned bank, bool option, std::uint8_t cardType) {
  if (bank >= image::kBanks) return image::kOutOfRange;
  const ReadBackSession session(unit, bank, option);
  std::array<std::uint8_t, image::kHeaderBytes> header{};
  const std::uint32_t identification = identificationOfCardType(cardType);
  header[1] = static_cast<std::uint8_t>(identification);
  header[2] = static_cast<std::uint8_t>(identification >> 8);
  header[3] = static_cast<std::uint8_t>(identification >> 16);
  if (!writeImage(unit, bank, option, header)) return image::kEepromFailed;
  std::copy(header.begin(), header.end(), storedImage(unit, bank, option).begin());
  return 0;
}

std::uint32_t nvrInitMainEEPROM(Unit& unit, bool option) {
  constexpr std::uint32_t kIgnoreMissingMain = 0x40000000;
  if (option) {
    if (hasOptionImage(cardType(unit, 0, false))) readImage(unit, 0, true);
    return 0;
  }
  const bool valid = readImage(unit, 0, false);
  if ((valid && cardType(unit, 0, false) != 0) || (unit.Flags & kIgnoreMissingMain)) {
    engineOf(unit).mainCardType = cardType(unit, 0, false);
    return 0;
  }
  return image::kEepromFailed;
}

std::uint32_t nvrInitExpEEPROM(Unit& unit) {
  ImageStore& store = imageStore(unit);
  for (unsigned bank = 1; bank < image::kBanks; ++bank) {
    store.images[bank][0].fill(0);
    store.images[bank][1].fill(0);
    store.present[bank] = false;
  }
  if (unit.link.online == 0) return image::kEepromFailed;
  const std::lock_guard guard(engineOf(unit).run.lock);
  enterReadBack(unit);
  for (unsigned bank = 1; bank < image::kBanks; ++bank) {
    readImage(unit, bank, false);
    const std::uint8_t type = cardType(unit, bank, false);
    if (type == 0) break;
    if (hasOptionImage(type)) readImage(unit, bank, true);
    store.present[bank] = true;
  }
  leaveReadBack(unit);
  // Each module's and option card's channel blocks start from their
  // defaults, which the cards are then programmed with (gain code 0 on
  // every channel).
  constexpr std::array<std::uint8_t, module::kChannelsPerBank> kDefaultGains{};
  for (unsigned bank = 1; bank < image::kBanks && store.present[bank]; ++bank) {
    initModuleBlocks(unit, bank, cardType(unit, bank, false));
    selectBank(unit, bank);
    programModuleBank(unit, bank, kDefaultGains);
    nvrInitChanOptions(unit, bank);
  }
  return 0;
}

}  // namespace drivers::portable::tremolux
