// The mailbox requests of the signal processor's resident monitor: checked
// writes with their shadows, the read-pointer request, reads, flushes, and
// the network sub commands that replace them on a network unit.
#include <initializer_list>
#include <numeric>
#include <span>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_unit_ops.h"
#include "drivers/portable/tremolux/engine.h"

namespace drivers::portable::tremolux {
namespace {

// Moves words to and from the processor byte by byte through a single mailbox, polling a status
// register until it is ready, a timeout passes or the link drops. A write masks its address,
// consults the shadow, then goes out as a network sub command or as bytes whose sum the processor
// sends back. Reads set the address first and then fetch the word in pieces. Requests that hold
// the lock through DspSequence also call one another, so that lock must be re-entrant. Failed
// checked requests return nothing; they leave one flag that takeDspCommFailure collects.
constexpr std::uint32_t kInfoLog = logcat::kDspMemory | logcat::kMemoryDetail;  // 0x2000200
constexpr std::uint32_t kErrorLog = logcat::kDspMemory | logcat::kError;

bool online(const Unit& unit) { return unit.link.online != 0; }

// The sum wraps to its low byte. A DM write of 0xABCD to 0x1234 sends 12 34 AB CD, which adds up
// to 0x1BE, so 0xBE is expected back.
std::uint8_t checksum(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// The texts of one kind of checked request.
struct CheckedTexts {
  // Used as a printf format, so withValue has to agree with the placeholders: four arguments when
  // it is true, three when it is false.
  const char* invalid;  // address, [value,] computed, received
  const char* exceeded;
  bool withValue;
};
constexpr CheckedTexts kDmTexts = {
    "dspWriteDM: ERROR...invalid checksum, addr 0x%04x, mem 0x%04x, ckSum 0x%02x, ackSum 0x%02x\r\n",
    "dspWriteDM: ERROR...retries exceeded\r\n", true};
constexpr CheckedTexts kPmTexts = {
    "dspWritePM: ERROR...invalid checksum, addr 0x%04x, mem 0x%06x, ckSum 0x%02x, ackSum 0x%02x\n",
    "dspWritePM: ERROR...retries exceeded\r\n", true};
constexpr CheckedTexts kAddressTexts = {
    "dspSetAddress: ERROR...invalid checksum, addr 0x%04x, ckSum 0x%02x, ackSum 0x%02x\r\n",
    "dspSetAddress: ERROR...retries exceeded\r\n", false};

// The flush round after a mismatch; false when the link went offline.
bool flushRound(Unit& unit) {
  for (int i = 0; i < dsp::kFlushBytes; ++i) devDspWrite(unit, dsp::kFlush);
  if (!online(unit)) return false;
  // A wrong answer to the flush is logged but does not stop the retries; the link state alone
  // decides the return value.
  if (devDspRead(unit) != dsp::kFlush) unit.log().print(kErrorLog, "dspFlush: error\n");
  return online(unit);
}

// Sends a request up to five times until its checksum comes back; after
// that, or when the link drops, the sticky failure is set.
void checkedRequest(Unit& unit, std::span<const std::uint8_t> bytes, const CheckedTexts& texts,
                    std::uint16_t address, std::uint32_t value) {
  DspLinkState& state = dspState(unit);
  const std::uint8_t expected = checksum(bytes);
  // A unit that is offline on entry skips the loop and goes straight to the failure flag.
  for (int attempt = 0; attempt < dsp::kAttempts && online(unit); ++attempt) {
    for (std::uint8_t b : bytes) devDspWrite(unit, b);
    const std::uint8_t answer = devDspRead(unit);
    if (answer == expected) return;
    if (!flushRound(unit)) break;
    if (texts.withValue) {
      unit.log().print(kErrorLog, texts.invalid, address, value, expected, answer);
    } else {
      unit.log().print(kErrorLog, texts.invalid, address, expected, answer);
    }
  }
  // Stays set across later successful requests until takeDspCommFailure clears it, so a caller can
  // run a long series of writes and ask once at the end.
  state.dspCommFailure = 1;
  if (online(unit)) unit.log().print(kErrorLog, "%s", texts.exceeded);
}

// Packs the request kind into the top two bits and address bits 8 to 13 below them. Kind 0x40 with
// address 0x1234 gives 0x52, and the low byte 0x34 follows as the second byte of the request.
std::uint8_t header(std::uint8_t kind, std::uint16_t address) {
  return static_cast<std::uint8_t>(kind | ((address >> 8) & 0x3F));
}

// Shadow test and update; true when the write can be skipped.
bool shadowSkips(std::uint32_t* entry, std::uint32_t value, std::uint32_t valueMask, bool force) {
  // Addresses without a shadow come in as null and are sent each time.
  if (entry == nullptr) return false;
  // A zero entry means the content is unknown; kShadowValid keeps a written 0 apart from that. The
  // mask strips the flag before the comparison, so the value must already fit the mask. A forced
  // write skips this test but still refreshes the entry.
  if (!force && *entry != 0 && (*entry & valueMask) == value) return true;
  *entry = value | dsp::kShadowValid;
  return false;
}

// Null sends the caller down the mailbox path, which also happens for the network protocol when no
// netLink is set.
common::NetLink* networkOf(Unit& unit) {
  return unit.link.protocol == common::protocol::kNetwork ? unit.link.netLink : nullptr;
}

std::uint8_t readByte(Unit& unit, std::uint8_t request) {
  devDspWrite(unit, request);
  return devDspRead(unit);
}

}  // namespace

DspLinkState& dspState(Unit& unit) { return engineOf(unit).dsp; }

DspSequence::DspSequence(Unit& unit) : hold_(dspState(unit).lock) {}

// A timeout drops the byte and tells the caller nothing. Checked requests notice it by the missing
// or wrong checksum.
void devDspWrite(Unit& unit, std::uint8_t byte) {
  // With a start of 0 the call yields a reading that later serves as the start for measuring the
  // wait.
  const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
  while (online(unit)) {
    if (common::linkReadRegister(unit.link, dsp::kStatusRegister) & dsp::kMailboxFree) {
      common::linkWriteRegister(unit.link, dsp::kMailboxRegister, byte);
      return;
    }
    if (common::getElapsedTime(unit.link.os, start) > dsp::kWriteTimeout) {
      if (online(unit)) unit.log().print(kErrorLog, "devDspWrite::timeout\r\n");
      return;
    }
  }
}

// Returns 0 after a timeout or when offline, which the caller cannot tell from a real zero byte.
// Where that matters, it has to test the link or compare the answer with an expected value, as
// checkedRequest does.
std::uint8_t devDspRead(Unit& unit) {
  const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
  while (online(unit)) {
    if (common::linkReadRegister(unit.link, dsp::kStatusRegister) & dsp::kMailboxForHost) {
      return common::linkReadRegister(unit.link, dsp::kMailboxRegister);
    }
    if (common::getElapsedTime(unit.link.os, start) > dsp::kReadTimeout) {
      if (online(unit)) unit.log().print(kErrorLog, "devDspRead::timeout\r\n");
      return 0;
    }
  }
  return 0;
}

// Sends the same bytes as the retry round, but under its own hold of the lock. A wrong answer is
// logged and leaves dspCommFailure untouched.
void dspFlush(Unit& unit) {
  DspSequence sequence(unit);
  for (int i = 0; i < dsp::kFlushBytes; ++i) devDspWrite(unit, dsp::kFlush);
  if (!online(unit)) return;
  if (devDspRead(unit) != dsp::kFlush) unit.log().print(kErrorLog, "dspFlush: error\n");
}

void dspSetAddress(Unit& unit, std::uint16_t address) {
  DspSequence sequence(unit);
  address &= dsp::kAddressMask;
  const std::uint8_t bytes[] = {header(0x80, address), static_cast<std::uint8_t>(address)};
  checkedRequest(unit, bytes, kAddressTexts, address, 0);
}

void dspWriteDM(Unit& unit, std::uint16_t address, std::uint16_t value, bool force) {
  DspSequence sequence(unit);
  // Masking comes first because the address indexes dmShadow directly below.
  address &= dsp::kAddressMask;
  unit.log().print(kInfoLog, "dspWriteDM: Info...DM[0x%04x]=0x%04x\n", address, value);
  if (shadowSkips(&dspState(unit).dmShadow[address], value, 0xFFFF, force)) return;
  if (common::NetLink* net = networkOf(unit)) {
    common::zntTcpDspWriteDM(*net, address, value);
    return;
  }
  const std::uint8_t bytes[] = {header(0x00, address), static_cast<std::uint8_t>(address),
                                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  checkedRequest(unit, bytes, kDmTexts, address, value);
}

void dspWritePM(Unit& unit, std::uint16_t address, std::uint32_t value, bool force) {
  DspSequence sequence(unit);
  address &= dsp::kAddressMask;
  value &= 0xFFFFFF;
  unit.log().print(kInfoLog, "dspWritePM: Info...PM[0x%04x]=0x%06x\n", address, value);
  DspLinkState& state = dspState(unit);
  // Program memory is shadowed just for its first kPmShadowWords addresses; a write above them has
  // no entry and is sent without a test.
  std::uint32_t* entry = address < dsp::kPmShadowWords ? &state.pmShadow[address] : nullptr;
  if (shadowSkips(entry, value, 0xFFFFFF, force)) return;
  if (common::NetLink* net = networkOf(unit)) {
    common::zntTcpDspWritePM(*net, address, value);
    return;
  }
  const std::uint8_t bytes[] = {header(0x40, address), static_cast<std::uint8_t>(address),
                                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                static_cast<std::uint8_t>(value)};
  checkedRequest(unit, bytes, kPmTexts, address, value);
}

std::uint16_t dspReadDM(Unit& unit, std::uint16_t address) {
  DspSequence sequence(unit);
  address &= dsp::kAddressMask;
  std::uint16_t value = 0;
  if (common::NetLink* net = networkOf(unit)) {
    value = common::zntTcpDspReadDM(*net, address);
  } else if (online(unit)) {
    // Sets the pointer that the two byte requests rely on. The lock held since the start keeps
    // another thread from moving it in between.
    dspSetAddress(unit, address);
    const std::uint8_t low = readByte(unit, dsp::kReadDmLow);
    // The low byte was fetched in a statement of its own, which fixes the order of the two mailbox
    // requests. Low 0x34 and high 0x12 give 0x1234; an offline unit leaves the value at 0.
    value = static_cast<std::uint16_t>(readByte(unit, dsp::kReadDmHigh) << 8 | low);
  }
  unit.log().print(kInfoLog, "dspReadDM: Info...DM[0x%04x]=0x%04x\n", address, value);
  return value;
}

std::uint32_t dspReadPM(Unit& unit, std::uint16_t address) {
  DspSequence sequence(unit);
  address &= dsp::kAddressMask;
  std::uint32_t value = 0;
  if (common::NetLink* net = networkOf(unit)) {
    // Cut to 24 bits, the width that the three mailbox bytes of the other branch can produce.
    value = common::zntTcpDspReadPM(*net, address) & 0xFFFFFF;
  } else if (online(unit)) {
    dspSetAddress(unit, address);
    const std::uint32_t low = readByte(unit, dsp::kReadPmLow);
    const std::uint32_t middle = readByte(unit, dsp::kReadPmMiddle);
    value = std::uint32_t{readByte(unit, dsp::kReadPmHigh)} << 16 | middle << 8 | low;
  }
  unit.log().print(kInfoLog, "dspReadPM: Info...PM[0x%04x]=0x%06x\n", address, value);
  return value;
}

// Turns the entries back to unknown, so the next write to an address is sent even if its value is
// the same as before. Needed when the processor's memory may no longer match the shadows.
void dspClearShadows(Unit& unit) {
  DspSequence sequence(unit);
  DspLinkState& state = dspState(unit);
  state.dmShadow.fill(0);
  state.pmShadow.fill(0);
}

// Reads and clears the flag under one hold of the lock, so a failure is reported once and covers
// the requests since the previous call.
bool takeDspCommFailure(Unit& unit) {
  DspSequence sequence(unit);
  DspLinkState& state = dspState(unit);
  const bool failed = state.dspCommFailure != 0;
  state.dspCommFailure = 0;
  return failed;
}

}  // namespace drivers::portable::tremolux
