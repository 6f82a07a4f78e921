// Expansion modules' EEPROMs over the expansion bus. A module answers a
// read request as analog levels on the read-back channel, one slot of about
// 0.5 ms each: a start marker, the bytes, an end marker. The driver takes
// them with short acquisitions of that channel: a first one measures the
// markers and trims the channel so that they read -28,800 and +28,800,
// then each byte acquisition carries up to 61 bytes. A /516 whose samples
// take longer than the markers' usual scan (the 4-us card) measures them in
// scans of two of its samples, as many as fill a slot.
//
// The acquisitions start at once when the request is on the bus, so that
// the answer's first slot begins with the first scan.
#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/calibration.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "drivers/portable/tremolux/memories.h"
#include "program/sample_time_516.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint8_t kAttention = 0xC0, kReadBackMode = 0x80, kMeasureOver = 0xC5, kRead = 0xC6, kWrite = 0xC7,
                       kSource = 0xC8;
constexpr std::uint8_t kSourceBase = 0x40;
constexpr std::uint8_t kStart = 1;
constexpr std::uint8_t kBusyBits = 0x3C;
constexpr std::uint64_t kFillLimit = 2'000'000;  // 0.2 s in 100-ns units
constexpr std::uint32_t kFillLog = logcat::kCalibration | logcat::kError;

// The two acquisitions: the markers (three slots of 128 scans) and the bytes
// (63 slots of 16 scans).
struct Acquisition {
  std::uint32_t scans;
  std::uint32_t postNs;
  std::size_t slotScans;
};
constexpr Acquisition kMarkers{384, 3'924, 128};
constexpr Acquisition kBytes{1'008, 31'220, 16};
constexpr std::uint32_t kMarkerSlots = 3;
constexpr std::uint32_t kSlotNs = 500'000;  // a slot of the module's answer
// The scans of a slot averaged: the first two and the last two are left
// for the module's level to settle.
constexpr std::size_t kSettleScans = 2;

constexpr std::int32_t kMarkerLimit = 25'000, kMarkerLevel = 28'800;
constexpr std::int8_t kStartMarkerHigh = static_cast<std::int8_t>(0x8F), kEndMarkerHigh = 0x70;

// The markers' acquisition on this unit: the usual one, or on a /516 whose
// samples are too long for its scan, scans of two samples, as many as fill a
// slot. Two, not one: the program the markers load must hold the delay
// states that the byte acquisition's longer scan uses after it.
Acquisition markerAcquisition(Unit& unit) {
  const Tremolux& engine = engineOf(unit);
  if (!engine.family516()) return kMarkers;
  const std::uint32_t sampleNs = program::sampleTime516(engine.mainCardType).base;
  if (sampleNs <= kMarkers.postNs) return kMarkers;
  const std::uint32_t slotScans = kSlotNs / (2 * sampleNs);
  return {kMarkerSlots * slotScans, kSlotNs / slotScans, slotScans};
}

void sendSource(Unit& unit, std::uint8_t selection) {
  const std::uint8_t data[] = {selection};
  expansionCommand(unit, kSource, data);
}

void requestRead(Unit& unit, std::uint16_t address, std::size_t count) {
  const std::uint8_t data[] = {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                               static_cast<std::uint8_t>(count)};
  expansionCommand(unit, kRead, data);
}

// The read-back channel alone in the scan list, bipolar at gain code 0,
// `scans` scans at the acquisition's period, started at once.
void setAcquisition(Unit& unit, const Acquisition& a) {
  AcqSettings& acq = engineOf(unit).acq;
  AcqSettings next;
  next.mode = 0;
  next.preCount = 0;
  next.postCount = a.scans;
  next.post = {0, a.postNs};
  next.pre = {1, 1'000'000'025};
  const unsigned channel = imageStore(unit).readBackChannel;
  next.scan[0] = ScanSlot{static_cast<std::uint16_t>(channel), 0, true, 2};
  next.chanCount = 1;
  next.triggerIndex = 0;
  next.immediate = true;
  next.reconfigure = acq.reconfigure || acq.postCount != next.postCount || !(acq.post == next.post) ||
                     acq.chanCount != 1 || acq.scan[0].channel != channel || !acq.immediate;
  acq = next;
}

// Samples of the running acquisition: single samples while the unit is
// busy, the rest in one block once it has ended; false (failure bit 0x01)
// when the FIFO did not hold what it must or the unit stayed busy 0.2 s.
bool fillSamples(Unit& unit, std::vector<std::int16_t>& samples) {
  ImageStore& store = imageStore(unit);
  std::size_t got = 0;
  const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
  auto take = [&](std::size_t n) {
    std::vector<std::uint16_t> words(n);
    common::linkReadFifo(unit.link, words);
    for (std::uint16_t w : words) samples[got++] = static_cast<std::int16_t>(w);
  };
  auto notEmpty = [&] { return (readRegister(unit, reg::kStatus) & fifo::kNotEmpty) != 0; };
  while (got < samples.size()) {
    if (unit.link.online == 0) {
      store.eepromFailure |= read_back::kNoSamples;
      return false;
    }
    if ((readRegister(unit, reg::kTriggerFlags) & kBusyBits) == 0) break;
    if (notEmpty()) {
      take(1);
      continue;
    }
    if (common::getElapsedTime(unit.link.os, start) >= kFillLimit) {
      store.eepromFailure |= read_back::kNoSamples;
      return false;
    }
    std::this_thread::yield();
  }
  if (got == samples.size()) return true;
  if (engineOf(unit).fifo.type == fifo::kType2) adcFifoSetCommand(unit, true, 0);
  const std::size_t rest = samples.size() - got;
  if (!notEmpty()) {
    unit.log().print(kFillLog, "fillSamples: ERROR...fifo is empty before reading any samples\n");
    store.eepromFailure |= read_back::kNoSamples;
    return false;
  }
  if (rest > 1) take(rest - 1);
  if (!notEmpty()) {
    unit.log().print(kFillLog, "fillSamples: ERROR...fifo is empty\n");
    store.eepromFailure |= read_back::kNoSamples;
    return false;
  }
  take(1);
  if (notEmpty()) {
    unit.log().print(kFillLog, "fillSamples: ERROR...fifo is not empty\n");
    store.eepromFailure |= read_back::kNoSamples;
    return false;
  }
  return true;
}

// Arms the read-back acquisition, sends the request, starts the clock and
// takes the answer's samples. The program loaded on entering read-back mode
// stays: a changed count, period or trim is re-derived into it.
bool acquire(Unit& unit, const Acquisition& a, auto&& request, std::vector<std::int16_t>& samples) {
  setAcquisition(unit, a);
  if (rearmStep(unit) != 0) {
    imageStore(unit).eepromFailure |= read_back::kNoSamples;
    return false;
  }
  request();
  writeRegister(unit, reg::kControl, kStart);
  samples.assign(a.scans, 0);
  const bool ok = fillSamples(unit, samples);
  adcDisarm(unit);
  return ok;
}

// The average of slot s's settled scans.
std::int32_t slotAverage(const std::vector<std::int16_t>& samples, std::size_t slotScans, std::size_t s) {
  const auto first = samples.begin() + static_cast<std::ptrdiff_t>(s * slotScans + kSettleScans);
  const auto last = samples.begin() + static_cast<std::ptrdiff_t>((s + 1) * slotScans - kSettleScans);
  const std::int64_t sum = std::accumulate(first, last, std::int64_t{0});
  return static_cast<std::int32_t>(sum / (last - first));
}

void useConstants(Unit& unit, std::uint16_t gain, std::int16_t offset) {
  CalibrationSwitches& calibration = engineOf(unit).calibration;
  if (calibration.bypassGain != gain || calibration.bypassOffset != offset) engineOf(unit).acq.reconfigure = true;
  calibration.bypassGain = gain;
  calibration.bypassOffset = offset;
}

}  // namespace

void enterReadBack(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  ImageStore& store = imageStore(unit);
  engine.settingsBeforeReadBack = engine.acq;
  resetExpansionBus(unit);
  devExpWrite(unit, kReadBackMode);
  store.expansionBypass = true;
  adcDisarm(unit);
  engine.inputMode = 0;
  engine.calibration.raw = true;
  useConstants(unit, 0x8000, 0);
  setAcquisition(unit, markerAcquisition(unit));
  if (armStep(unit) != 0) store.eepromFailure |= read_back::kNoSamples;
  adcDisarm(unit);
  store.expansionBypass = false;
}

void leaveReadBack(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  adcDisarm(unit);
  engine.calibration.raw = false;
  devExpWrite(unit, kAttention);
  expansionCommand(unit, kMeasureOver, {});
  for (unsigned bank = 1; bank <= expansion::kLastBank; ++bank) {
    selectBank(unit, bank);
    sendSource(unit, static_cast<std::uint8_t>(kSourceBase + 8 * (bank - 1)));
  }
  engine.acq = engine.settingsBeforeReadBack;
  engine.acq.reconfigure = true;
}

bool calibrateReadBack(Unit& unit, unsigned bank, std::uint16_t base) {
  ImageStore& store = imageStore(unit);
  if (bank == 0 || bank >= image::kBanks) {
    store.expansionBypass = false;
    return bank == 0;
  }
  const unsigned channel = store.readBackChannel;
  store.trims[bank] = {};
  store.expansionBypass = true;
  devExpWrite(unit, kAttention);
  sendSource(unit, channel >= 9 && channel <= 16 ? 0x48 : kSourceBase);
  selectBank(unit, bank);
  sendSource(unit, static_cast<std::uint8_t>(kSourceBase + 8 * ((channel - 9) >> 3)));
  useConstants(unit, 0x8000, 0);
  const Acquisition markers = markerAcquisition(unit);
  std::vector<std::int16_t> samples;
  if (!acquire(unit, markers, [&] { requestRead(unit, base, 1); }, samples)) return false;
  const std::int32_t low = slotAverage(samples, markers.slotScans, 0);
  const std::int32_t second = slotAverage(samples, markers.slotScans, 1);
  const std::int32_t high = slotAverage(samples, markers.slotScans, 2);
  if (low > -kMarkerLimit) store.eepromFailure |= read_back::kLowReference;
  if (second > -kMarkerLimit) store.eepromFailure |= read_back::kSecondLevel;
  if (high < kMarkerLimit) store.eepromFailure |= read_back::kHighReference;
  if (store.eepromFailure != 0) return false;
  const std::int64_t span = high - low;  // above 50,000 here
  const auto gain = static_cast<std::uint16_t>((0x70800000LL + span / 2) / span);
  const auto offset = static_cast<std::int16_t>(kMarkerLevel - (high * std::int64_t{gain} + 0x4000) / 0x8000);
  useConstants(unit, gain, offset);
  store.trims[bank] = {gain, offset};
  return true;
}

bool readBackBytes(Unit& unit, std::uint16_t address, std::span<std::uint8_t> bytes) {
  ImageStore& store = imageStore(unit);
  if (bytes.size() > read_back::kChunk) return false;
  std::vector<std::int16_t> samples;
  if (!acquire(unit, kBytes, [&] { requestRead(unit, address, bytes.size()); }, samples)) return false;
  auto high = [](std::int32_t average) { return static_cast<std::int8_t>(average >> 8); };
  if (high(slotAverage(samples, kBytes.slotScans, 0)) != kStartMarkerHigh) store.eepromFailure |= read_back::kNoStartMarker;
  if (high(slotAverage(samples, kBytes.slotScans, bytes.size() + 1)) != kEndMarkerHigh)
    store.eepromFailure |= read_back::kNoEndMarker;
  if (store.eepromFailure != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((slotAverage(samples, kBytes.slotScans, i + 1) + 0x8000) >> 8);
  return true;
}

bool writeBackBytes(Unit& unit, std::uint16_t address, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> data = {static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
  data.insert(data.end(), bytes.begin(), bytes.end());
  std::vector<std::int16_t> samples;
  // The module answers the one-byte read once its write is done.
  return acquire(unit, kBytes,
                 [&] {
                   expansionCommand(unit, kWrite, data);
                   requestRead(unit, address, 1);
                 },
                 samples);
}

}  // namespace drivers::portable::tremolux
