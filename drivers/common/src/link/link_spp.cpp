// Modes 1 and 2 on a standard parallel port: the unit reads command words
// from the data lines and answers a register read with a nibble on the
// status lines (4-bit) or a byte over the status and control lines (8-bit).
#include <algorithm>

#include "drivers/common/host/elapsed_time.h"
#include "link_modes.h"
#include "link_port.h"

namespace drivers::common::link {
namespace {

constexpr std::uint8_t kNibbleId = 0x30;
constexpr std::uint8_t kByteId = 0x34;
constexpr std::uint8_t kControlIdle = 0x04;  // nInit high, nothing else
constexpr std::uint8_t kSleep = 0x4E;
constexpr std::size_t kNibbleFifoBlock = 128;
constexpr std::size_t kByteFifoBlock = 256;
// Wakes the unit into the mode its second-last byte names.
constexpr std::uint8_t kWakeUp[] = {0x00, 0x1E, 0x00, 0x2E, 0x00, 0x00, 0xBD};
constexpr std::size_t kWakeUpModeByte = 5;
constexpr std::uint8_t kWakeNibble = 0xAE;
constexpr std::uint8_t kWakeByte = 0xBE;

std::uint8_t secondStatus(const LinkContext& link) {
  (void)in(link, portreg::kStatus);
  return in(link, portreg::kStatus);
}

// The byte the unit presents in 8-bit mode: low nibble on the control
// lines, high nibble on the status lines.
std::uint8_t byteAnswer(const LinkContext& link) {
  (void)in(link, portreg::kStatus);
  const std::uint8_t control = in(link, portreg::kControl);
  const std::uint8_t status = in(link, portreg::kStatus);
  return static_cast<std::uint8_t>((control & 0x0F) | (status & 0xF0));
}

// The same byte as the FIFO reads take it: status before control.
std::uint8_t fifoByte(const LinkContext& link) {
  (void)in(link, portreg::kStatus);
  const std::uint8_t status = in(link, portreg::kStatus);
  const std::uint8_t control = in(link, portreg::kControl);
  return static_cast<std::uint8_t>((status & 0xF0) | (control & 0x0F));
}

std::uint8_t read4Locked(const LinkContext& link, std::uint16_t word) {
  out(link, portreg::kData, static_cast<std::uint8_t>(word & 0xFF));
  out(link, portreg::kData, static_cast<std::uint8_t>(word >> 8));
  const std::uint8_t high = secondStatus(link);
  out(link, portreg::kData, static_cast<std::uint8_t>((word >> 8) + 1));
  const std::uint8_t low = secondStatus(link);
  return static_cast<std::uint8_t>((high & 0xF0) | (low >> 4));
}

std::uint8_t read8Locked(const LinkContext& link, std::uint16_t word) {
  out(link, portreg::kData, static_cast<std::uint8_t>(word & 0xFF));
  out(link, portreg::kData, static_cast<std::uint8_t>(word >> 8));
  return byteAnswer(link);
}

bool attachSpp(LinkContext& link, std::uint8_t modeByte, bool (*onlineTest)(LinkContext&, bool)) {
  if (!osSpinLockInit(link.spinLock, link.os)) return false;
  {
    PortLock lock(link);
    beginAttach(link);
    out(link, portreg::kControl, 0x00);
    delayExecution(link.os, 50);
    out(link, portreg::kControl, kControlIdle);
    for (std::size_t i = 0; i < std::size(kWakeUp); ++i) {
      out(link, portreg::kData, i == kWakeUpModeByte ? modeByte : kWakeUp[i]);
    }
  }
  return onlineTest(link, true);
}

bool onlineTest4(LinkContext& link, bool log) {
  std::uint8_t id = 0;
  {
    PortLock lock(link);
    id = read4Locked(link, kIdentificationWord);
  }
  if (log && link.log != nullptr) {
    link.log->print(kLinkBringUp, "onlineTest4: IDReg=0x%02x, expected=0x%02x", id, kNibbleId);
  }
  return id == kNibbleId;
}

bool onlineTest8(LinkContext& link, bool log) {
  std::uint8_t id = 0;
  {
    PortLock lock(link);
    id = read8Locked(link, kIdentificationWord);
  }
  if (log && link.log != nullptr) {
    link.log->print(kLinkBringUp, "onlineTest8: IDReg=0x%02x, expected=0x%02x", id, kByteId);
  }
  return id == kByteId;
}

bool attach4(LinkContext& link) { return attachSpp(link, kWakeNibble, &onlineTest4); }
bool attach8(LinkContext& link) { return attachSpp(link, kWakeByte, &onlineTest8); }

void detachSpp(LinkContext& link) {
  {
    PortLock lock(link);
    out(link, portreg::kData, kSleep);
    out(link, portreg::kControl, link.savedControl);
  }
  osNoOp(link.spinLock);
}

// The value's low nibble rides on the control lines, its high nibble in the
// command word's second byte.
void writeSpp(LinkContext& link, std::uint16_t word, std::uint8_t value) {
  if (!stillOnline(link)) return;
  PortLock lock(link);
  out(link, portreg::kControl, value & 0x0F);
  out(link, portreg::kData, static_cast<std::uint8_t>(word & 0xFF));
  out(link, portreg::kData, static_cast<std::uint8_t>((word >> 8) | (value & 0xF0)));
  (void)in(link, portreg::kData);
  out(link, portreg::kControl, kControlIdle);
}

template <std::uint8_t (*ReadLocked)(const LinkContext&, std::uint16_t)>
std::uint8_t readSpp(LinkContext& link, std::uint16_t word) {
  if (word != kIdentificationWord && !stillOnline(link)) return 0;
  PortLock lock(link);
  return ReadLocked(link, word);
}

void commandSpp(LinkContext& link, std::uint8_t byte) {
  if (!stillOnline(link)) return;
  PortLock lock(link);
  out(link, portreg::kData, byte);
}

// A sample is the FIFO's high byte (group 1) then its low byte (group 8),
// both of bank 0.
void readFifo4(LinkContext& link, std::span<std::uint16_t> samples) {
  for (std::size_t done = 0; done < samples.size();) {
    if (!stillOnline(link)) return;
    const std::size_t block = std::min(kNibbleFifoBlock, samples.size() - done);
    PortLock lock(link);
    out(link, portreg::kData, 0x0B);
    for (std::size_t i = 0; i < block; ++i) {
      std::uint8_t nibble[4];
      constexpr std::uint8_t kSelects[4] = {0x1C, 0x1D, 0x8C, 0x8D};
      for (int k = 0; k < 4; ++k) {
        out(link, portreg::kData, kSelects[k]);
        nibble[k] = secondStatus(link);
      }
      samples[done + i] = static_cast<std::uint16_t>(((nibble[0] & 0xF0) | (nibble[1] >> 4)) << 8 | (nibble[2] & 0xF0) |
                                                     (nibble[3] >> 4));
    }
    done += block;
  }
}

void readFifo8(LinkContext& link, std::span<std::uint16_t> samples) {
  for (std::size_t done = 0; done < samples.size();) {
    if (!stillOnline(link)) return;
    const std::size_t block = std::min(kByteFifoBlock, samples.size() - done);
    PortLock lock(link);
    out(link, portreg::kData, 0x0B);
    for (std::size_t i = 0; i < block; ++i) {
      out(link, portreg::kData, 0x1C);
      const std::uint8_t high = fifoByte(link);
      out(link, portreg::kData, 0x8D);
      const std::uint8_t low = fifoByte(link);
      samples[done + i] = static_cast<std::uint16_t>(high << 8 | low);
    }
    done += block;
  }
}

}  // namespace

const LinkOps kNibbleLinkOps = {&attach4,    &detachSpp, &writeSpp,    &readSpp<&read4Locked>,
                                &commandSpp, &readFifo4, &onlineTest4, &noEvent};
const LinkOps kByteLinkOps = {&attach8,    &detachSpp, &writeSpp,    &readSpp<&read8Locked>,
                              &commandSpp, &readFifo8, &onlineTest8, &noEvent};

}  // namespace drivers::common::link
