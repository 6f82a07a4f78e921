// ADC_HWINFO: what the engine knows of the unit's cards, its FIFO, its last
// run and its firmware versions, by item.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/modules.h"
#include "drivers/portable/tremolux/program.h"

namespace drivers::portable::tremolux {
namespace {

namespace cerr = driver_contract::err;

constexpr std::uint8_t kRunEndedBits = 0x3C;  // register 7, bits 2 .. 5
constexpr std::uint32_t kFirstExpansionPosition = 9;
constexpr std::uint32_t kFirmwareFieldLimit = 512;
constexpr std::uint32_t kLastChannel = 72;  // eight channels on each of banks 0..8

// Writes the text with its terminating zero into the caller's buffer.
void answerText(Record& record, const std::string& text) {
  const common::UserBufferLock buffer(record[HardwareInfo::textBuffer], static_cast<std::uint32_t>(text.size() + 1));
  if (!buffer.ok()) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  std::memcpy(buffer.bytes().data(), text.c_str(), text.size() + 1);
}

// The card type of the channel's bank, of its module (word 2 = 0) or its
// option card (word 2 = 1), as bring-up read it from the bank's images; 0
// where no card sits.
void channelCardType(Unit& unit, Record& record) {
  const std::uint32_t channel = record[HardwareInfo::position];
  if (channel > kLastChannel) {
    record.errorCode() = cerr::kBadParameter;
    return;
  }
  record[HardwareInfo::value] = cardType(unit, bankOfChannel(channel), record[HardwareInfo::channel] == 1);
}

// The scan layout the next program will have: word 2 the scan slots with the
// settling slot, word 1 those plus the trigger slots (the /512 adds its two
// trigger-ring words to a complex trigger's channels).
void scanLayout(Unit& unit, Record& record) {
  constexpr std::uint32_t kComplexIndex = 5, kTriggerRingWords = 2;
  Tremolux& engine = engineOf(unit);
  const AcqSettings& acq = engine.acq;
  std::uint32_t scan = 0, withTrigger = 0;
  if (engine.family516()) {
    Timing516 timing;
    armTiming516(unit, timing);  // the layout counts stand whatever period fits
    scan = timing.settling + timing.scanCount;
    withTrigger = scan + timing.triggerCount;
  } else {
    scan = slotLayout512(unit).settling + acq.chanCount;
    withTrigger = scan + (acq.triggerIndex == kComplexIndex ? acq.triggerCount + kTriggerRingWords : 0);
  }
  record[HardwareInfo::channel] = scan;
  record[HardwareInfo::position] = withTrigger;
}

void fifoType(Unit& unit, Record& record) { record[HardwareInfo::value] = engineOf(unit).fifo.type == 2 ? 1 : 0; }
void fifoSize(Unit& unit, Record& record) { record[HardwareInfo::value] = engineOf(unit).fifo.size; }

void postCountDone(Unit& unit, Record& record) {
  Tremolux& engine = engineOf(unit);
  const bool ended = (readRegister(unit, reg::kTriggerFlags) & kRunEndedBits) != 0 || unit.link.online == 0 ||
                     (engine.savedTriggerFlags & kRunEndedBits) != 0;
  record[HardwareInfo::value] = ended ? 0 : engine.acq.postCount;
}

enum class VersionItem : std::uint8_t { Levels, Status };

// An expansion position's version text: no module there answers 16; a
// type-25 module gives its two levels ("%u.%u") or its status (its top
// three bits, "%u.0"), word 0 taking the read's answer (the text only when
// it is 0); every other module "1.0". False when no text is to be written.
bool expansionVersion(Unit& unit, Record& record, char* text, std::size_t size, VersionItem item) {
  const std::uint32_t channel = record[HardwareInfo::position];
  const std::uint8_t type = channel > kLastChannel ? 0 : cardType(unit, bankOfChannel(channel), false);
  if (type == 0) {
    record.errorCode() = cerr::kBadParameter;
    return false;
  }
  if (type != module::kTableModule) {
    std::snprintf(text, size, "1.0");
    return true;
  }
  std::array<std::uint8_t, 2> levels{};
  std::uint8_t status = 0;
  record.errorCode() = item == VersionItem::Levels ? readType25Levels(unit, channel, levels) : readType25Status(unit, channel, status);
  if (record.errorCode() != 0) return false;
  if (item == VersionItem::Levels)
    std::snprintf(text, size, "%u.%u", unsigned{levels[0]}, unsigned{levels[1]});
  else
    std::snprintf(text, size, "%u.0", unsigned{status} >> 5);
  return true;
}

// The main unit's firmware version, or an expansion position's.
void versionText(Unit& unit, Record& record) {
  char text[32];
  if (record[HardwareInfo::position] >= kFirstExpansionPosition) {
    if (!expansionVersion(unit, record, text, sizeof text, VersionItem::Levels)) return;
  } else if (!engineOf(unit).family516()) {
    std::snprintf(text, sizeof text, "1.0");
  } else if (firmwareField(unit) > kFirmwareFieldLimit) {
    std::snprintf(text, sizeof text, "%u.%u%c", dspReadDM(unit, 0x39D6), dspReadDM(unit, 0x39D7),
                  static_cast<char>('a' + dspReadDM(unit, 0x39D8)));
  } else {
    std::snprintf(text, sizeof text, "0.0");
  }
  answerText(record, text);
}

void firmwareText(Unit& unit, Record& record) {
  char text[32];
  if (record[HardwareInfo::position] >= kFirstExpansionPosition) {
    if (!expansionVersion(unit, record, text, sizeof text, VersionItem::Status)) return;
  } else {
    const std::uint32_t word = dspReadPM(unit, 2);
    std::snprintf(text, sizeof text, "%u.%u", (word >> 12) & 0x3F, ((word >> 4) & 0x3FFF) != 0 ? 1u : 0u);
  }
  answerText(record, text);
}

// Word 2 selects the option image (1) or the module image.
void imageText(Unit& unit, Record& record) {
  const std::optional<std::string> text = cardText(unit, record[HardwareInfo::position], record[HardwareInfo::channel] == 1,
                                                   record[HardwareInfo::selector]);
  if (!text) {
    record.errorCode() = cerr::kBadParameter;
    return;
  }
  answerText(record, *text);
}

// Words in the FIFO: write pointer less read pointer, across the wrap.
void fifoFill(Unit& unit, Record& record) {
  if (engineOf(unit).fifo.type != fifo::kType2) {
    record.errorCode() = cerr::kNotSupportedBoard;
    return;
  }
  if (acquisitionArmed(unit)) {
    record.errorCode() = cerr::kArmed;
    return;
  }
  const std::uint32_t read = adcFifoReadRdPointer(unit), written = adcFifoReadWrPointer(unit);
  record[HardwareInfo::value] = written - read + (written < read ? engineOf(unit).fifo.size : 0);
}

struct InfoRow {
  std::uint32_t item;
  void (*answer)(Unit&, Record&);
};
constexpr InfoRow kItems[] = {
    {0, &imageText}, {1, &imageText}, {9, &imageText}, {2, &scanLayout}, {3, &channelCardType}, {6, &fifoFill},
    {4, &fifoType}, {5, &fifoSize}, {7, &postCountDone}, {8, &versionText}, {10, &firmwareText},
};

}  // namespace

void adcGetHWInfo(Unit& unit, Record& record) {
  const std::uint32_t item = record[HardwareInfo::selector];
  const auto row = std::find_if(std::begin(kItems), std::end(kItems), [item](const InfoRow& r) { return r.item == item; });
  if (row == std::end(kItems)) {
    record.errorCode() = cerr::kBadSubCode;
    return;
  }
  row->answer(unit, record);
}

}  // namespace drivers::portable::tremolux
