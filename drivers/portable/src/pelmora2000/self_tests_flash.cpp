// VYX_TEST (register test, FIFO input speed) and BLOCK_MEM_IO (the unit's
// flash behind the option port, or a network unit's firmware).
#include <algorithm>
#include <vector>

#include "driver_contract/error_numbers.h"
#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_unit_ops.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

namespace err = driver_contract::err;

constexpr std::uint32_t kTestLog = logcat::kSampleFifo | logcat::kInfo;
constexpr std::uint32_t kTestError = logcat::kSampleFifo | logcat::kError;
constexpr std::uint32_t kLastTest = 10;
constexpr std::uint32_t kFifoTestTotal = 65536;
// Largest block the speed test uses; adcTestFifoInputSpeed divides the total until it fits.
constexpr std::uint32_t kFifoTestMaxBlock = 16383;
constexpr std::uint32_t kReadPiece = 2048;

// Flash errors.
constexpr std::uint32_t kFlashFailed = 104;
constexpr std::uint32_t kFlashTimeout = 108;
constexpr std::int64_t kFlashWaitTicks = 10'000'000;  // 1 s

// Option-port commands of the flash.
constexpr std::uint8_t kVersion = 2;
constexpr std::uint8_t kLoadAddress = 3;
constexpr std::uint8_t kReadByte = 4;
constexpr std::uint8_t kWriteCycle = 5;
constexpr std::uint8_t kEnterFlash = 6;
constexpr std::uint8_t kLeaveFlash = 7;

bool fifoEmpty(Unit& unit) { return (readFifoStatus(unit) & fifobit::kNotEmpty) == 0; }

// Checks a counting pattern and stops at the first mismatch. Expected values wrap at 16 bits:
// start 0xFFFE with increment 1 expects 0x0001 at index 3.
bool verifyFifoIOData(Unit& unit, std::uint16_t start, std::uint16_t increment, std::vector<std::uint16_t>& buffer,
                      std::uint32_t n) {
  bool ok = true;
  for (std::uint32_t i = 0; i < n && ok; ++i) {
    const auto expected = static_cast<std::uint16_t>(start + increment * i);
    if (buffer[i] != expected) {
      unit.log().print(kTestError, "VerifyFifoIOData: ERROR...WordWritten=0x%04x, WordRead=0x%04x\n", expected,
                       buffer[i]);
      ok = false;
    }
  }
  // Wipes the whole buffer, so samples from one block cannot satisfy the check of the next.
  std::fill(buffer.begin(), buffer.end(), 0);
  return ok;
}

bool downloadFifoTestData(Unit& unit, std::uint32_t block, std::uint32_t loops, std::uint16_t start,
                          std::uint16_t increment) {
  unit.log().print(kTestLog, "DownloadFifoTestData: Params...BlockSize=%u, LoopCount=%u, Start=0x%04x, Inc=%u\n", block,
                   loops, start, increment);
  RegisterLock lock(unit);
  for (std::uint16_t v : kFifoTestInputSequence) VyxioWriteWord(unit, reg::kFifoTestInput, v);
  // Flushes what the FIFO held; the pattern is written only after the FIFO reports empty, as
  // leftovers would shift each later sample.
  resetFifo(unit);
  if (!fifoEmpty(unit)) {
    unit.log().print(kTestError, "FlushDataFifo: ERROR...fifo is not empty\n");
    return false;
  }
  // The pattern starts anew with each block, which lets the readers check all blocks with the same
  // start value.
  for (std::uint32_t l = 0; l < loops; ++l) {
    for (std::uint32_t i = 0; i < block; ++i) {
      VyxioWriteWord(unit, reg::kFifoTestInput, static_cast<std::uint16_t>(start + increment * i));
    }
  }
  if (fifoEmpty(unit)) {
    unit.log().print(kTestError, "DownloadFifoTestData: ERROR...fifo is empty\n");
    return false;
  }
  return true;
}

std::uint32_t samplesPerSecond(std::uint64_t samples, std::uint64_t elapsed) {
  // No measurable time gives the largest value; real results are capped one below it, so the two
  // stay distinct. The elapsed time is in 100 ns units: 65536 samples in 5,000,000 units make
  // 131072 per second.
  if (elapsed == 0) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(samples * 10'000'000 / elapsed, 0xFFFFFFFE));
}

// Fills the FIFO, reads it back in pieces against the clock and returns the speed, or 0 on any
// failure. It leaves the last sample for a separate read, so that the FIFO can be seen non-empty
// before it and empty after it; together the two checks prove that the count matches.
std::uint32_t lptTestFifoIO(Unit& unit, std::uint32_t block, std::uint32_t loops, std::vector<std::uint16_t>& buffer) {
  RegisterLock lock(unit);
  if (!downloadFifoTestData(unit, block, loops, 0, 1)) return 0;
  if (fifoEmpty(unit)) {
    unit.log().print(kTestError, "lptTestFifoIO: ERROR...fifo is empty before reading any samples\n");
    return 0;
  }
  const std::uint64_t total = std::uint64_t{block} * loops;
  const std::uint64_t startTime = common::getElapsedTime(0);
  std::uint64_t read = 0;
  for (std::uint32_t l = 0; l < loops; ++l) {
    std::uint32_t offset = 0;
    while (offset < block && read < total - 1) {
      // Limited by the piece size, the rest of the block and the rest of the test less one sample.
      // With blocks of 8192, the last block is read as three pieces of 2048 and one of 2047.
      const auto piece =
          static_cast<std::uint32_t>(std::min<std::uint64_t>({kReadPiece, block - offset, total - 1 - read}));
      VyxioReadFifo(unit, {buffer.data() + offset, piece});
      offset += piece;
      read += piece;
    }
    // The last block is still one sample short here, so its check waits until that sample has been
    // read.
    if (offset == block && !verifyFifoIOData(unit, 0, 1, buffer, block)) return 0;
  }
  const std::uint64_t elapsed = common::getElapsedTime(startTime);
  if (fifoEmpty(unit)) {
    unit.log().print(kTestError, "lptTestFifoIO: ERROR...fifo is empty\n");
    return 0;
  }
  // Goes into the final slot of the block, the one the loop left open.
  VyxioReadFifo(unit, {buffer.data() + block - 1, 1});
  unit.log().print(kTestLog, "lptTestFifoIO: Info...read last sample\n");
  if (!verifyFifoIOData(unit, 0, 1, buffer, block)) return 0;
  if (!fifoEmpty(unit)) {
    unit.log().print(kTestError, "lptTestFifoIO: ERROR...fifo is not empty\n");
    return 0;
  }
  resetFifo(unit);
  const std::uint32_t speed = samplesPerSecond(total, elapsed);
  unit.log().print(kTestLog, "lptTestFifoIO: Exit...samplesPerSecond=%u\n", speed);
  return speed;
}

// The link's status poll answers at once (the event step must never wait on
// the unit), so 0 may only mean that the unit's next frame has not come in
// yet. The test waits for the stream as a blocking receive would: until the
// unit reports samples, the link drops, or the link's transaction time-out
// passes.
std::uint32_t awaitXferStatus(Unit& unit, common::NetLink& net) {
  constexpr std::uint32_t kPollMs = 1;
  const std::uint64_t limit = std::uint64_t{net.timeouts().transaction} * 10'000;  // ms to 100-ns units
  const std::uint64_t start = common::getElapsedTime(0);
  for (;;) {
    const std::uint32_t available = common::zntTcpGetXferStatus(net, nullptr);
    // The status is asked before the time, so at least one poll takes place. A return of 0 means
    // that the link dropped or the time ran out.
    if (available != 0 || !net.online() || common::getElapsedTime(start) > limit) return available;
    common::settleMilliseconds(unit.link.os, kPollMs);
  }
}

// Loads the same pattern, then takes it as a network stream, block by block. The register lock is
// held only while the pattern is loaded, not during the transfer. Returns the speed, or 0 on
// failure.
std::uint32_t tcpTestFifoIO(Unit& unit, std::uint32_t block, std::uint32_t loops, std::vector<std::uint16_t>& buffer) {
  common::NetLink* net = engineOf(unit).net.get();
  if (net == nullptr || !downloadFifoTestData(unit, block, loops, 0, 1)) return 0;
  const std::uint64_t startTime = common::getElapsedTime(0);
  bool ok = NT_SUCCESS(common::zntTcpStartXfer(*net));
  for (std::uint32_t l = 0; l < loops && ok; ++l) {
    std::uint32_t offset = 0;
    while (offset < block && ok) {
      const std::uint32_t available = awaitXferStatus(unit, *net);
      if (available == 0) {
        unit.log().print(kTestError, "tcpTestFifoIO: ERROR...zntTcpGetXferStatus returned zero samples available\n");
        ok = false;
        break;
      }
      // Never asks for more than the rest of the block, so the data stays inside the buffer even
      // if several blocks are waiting.
      const std::uint32_t got =
          common::zntTcpGetXferData(*net, std::min(available, block - offset), buffer.data() + offset);
      // An empty transfer counts as failure; without this the loop could spin without progress.
      if (got == 0) ok = false;
      offset += got;
    }
    if (ok) ok = verifyFifoIOData(unit, 0, 1, buffer, block);
  }
  const std::uint64_t elapsed = common::getElapsedTime(startTime);
  // Samples beyond the expected total fail the test. The body clears ok, so it runs at most once.
  while (ok && common::zntTcpGetXferStatus(*net, nullptr) != 0) {
    unit.log().print(kTestError,
                     "tcpTestFifoIO: ERROR...zntTcpGetXferStatus samples available after transfer complete\n");
    common::zntTcpGetXferData(*net, block, buffer.data());
    ok = false;
  }
  // Failures in the loops above come through here too, so the stream is stopped and the FIFO
  // cleared before the result is decided.
  common::zntTcpStopXfer(*net);
  resetFifo(unit);
  if (!ok) return 0;
  const std::uint32_t speed = samplesPerSecond(std::uint64_t{block} * loops, elapsed);
  unit.log().print(kTestLog, "tcpTestFifoIO: Info...samplesPerSecond=%u\n", speed);
  return speed;
}

// Mirrors the bit order: 0x01 becomes 0x80 and 0xA0 becomes 0x05. Applying it twice gives the byte
// back, which is why flashProgram and flashRead can share it.
std::uint8_t reverseBits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | ((b >> i) & 1) << (7 - i));
  return r;
}

void loadAddress(Unit& unit, std::uint32_t address) {
  writeOptionCommand(unit, kLoadAddress);
  // Three bytes, lowest first; address bits above 23 are not sent.
  for (int shift = 0; shift < 24; shift += 8) writeOptionData(unit, static_cast<std::uint8_t>(address >> shift));
}

// Address and data must be in place before the write command, which carries them out.
void flashWriteCycle(Unit& unit, std::uint32_t address, std::uint8_t byte) {
  loadAddress(unit, address);
  writeOptionData(unit, byte);
  writeOptionCommand(unit, kWriteCycle);
}

// JEDEC data polling.
std::uint32_t flashWaitReady(Unit& unit, std::uint8_t expected) {
  const std::uint64_t start = common::getElapsedTime(0);
  while (unit.link.online != 0) {
    writeOptionCommand(unit, kReadByte);
    std::uint8_t status = readOptionData(unit);
    // While the chip is busy, bit 7 reads as the inverse of the data being written, so a match
    // means the operation is complete.
    if ((status & 0x80) == (expected & 0x80)) return 0;
    // Bit 5 signals that the chip's own time limit ran out. Bit 7 may have changed at the same
    // moment, so it is read once more before the operation is called failed.
    if ((status & 0x20) != 0) {
      status = readOptionData(unit);
      return (status & 0x80) == (expected & 0x80) ? 0 : kFlashFailed;
    }
    if (common::getElapsedTime(start) > static_cast<std::uint64_t>(kFlashWaitTicks)) return kFlashTimeout;
  }
  return err::kNotOnline;
}

}  // namespace

std::uint32_t adcTestFifoInputSpeed(Unit& unit) {
  const std::uint32_t protocol = unit.link.protocol;
  if (protocol < 1 || protocol > 7) return 0;
  std::uint32_t block = kFifoTestTotal;
  std::uint32_t loops = 1;
  // Halves 65536 to 32768, 16384 and 8192, since 16384 is still one over the limit, and ends with
  // 8 loops. Each step multiplies loops by what it divides out, so the product stays at the total.
  // The divisors 3 and 5 matter only for a total with odd factors.
  while (block > kFifoTestMaxBlock) {
    const bool odd = block % 2 == 1;
    const std::uint32_t divisor = odd && block % 3 == 0 ? 3 : (odd && block % 5 == 0 ? 5 : 2);
    block /= divisor;
    loops *= divisor;
  }
  unit.log().print(kTestLog, "adcTestFifoInputSpeed: Info...TotalCount=%u, BlockSize=%u, LoopCount=%u\n",
                   kFifoTestTotal, block, loops);
  std::vector<std::uint16_t> buffer(block);
  return protocol == common::protocol::kNetwork ? tcpTestFifoIO(unit, block, loops, buffer)
                                                : lptTestFifoIO(unit, block, loops, buffer);
}

// The FIFO speed test refills the FIFO an armed acquisition drains: it is
// refused while one is armed.
void vyxTest(Unit& unit, Record& record) {
  const std::uint32_t test = record[VyxTest::test];
  if (test > kLastTest) {
    record.errorCode() = err::kBadSubCode;
    return;
  }
  // Cleared first, so an accepted number with no test behind it returns ran = 0 and no error.
  record[VyxTest::ran] = 0;
  record[VyxTest::result] = 0;
  if (test == 0) {
    record[VyxTest::ran] = 1;
    std::uint32_t failures = 0;
    // The argument is the number of passes, and the result counts the failed ones; zero passes
    // report zero failures.
    for (std::uint32_t i = 0; i < record[VyxTest::argument]; ++i) {
      if (!verifyProgSequence(unit)) ++failures;
    }
    record[VyxTest::result] = failures;
  } else if (test == 3) {
    if (common::adcStatusTestShared(unit.status, 0x1) || engineOf(unit).run.armed) {
      record.errorCode() = err::kArmed;
      return;
    }
    record[VyxTest::ran] = 1;
    record[VyxTest::result] = adcTestFifoInputSpeed(unit);
  }
}

std::uint8_t fpgaVersion(Unit& unit) {
  RegisterLock lock(unit);
  writeOptionCommand(unit, kVersion);
  return readOptionData(unit);
}

// Sends the five-cycle JEDEC unlock sequence, then 0x30 at the sector address to start the erase.
// The register lock is held until the chip has finished or the wait gives up.
std::uint32_t flashEraseSector(Unit& unit, std::uint32_t sector) {
  RegisterLock lock(unit);
  writeOptionCommand(unit, kEnterFlash);
  constexpr std::pair<std::uint32_t, std::uint8_t> kCycles[] = {
      {0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}};
  for (const auto& [address, byte] : kCycles) flashWriteCycle(unit, address, byte);
  flashWriteCycle(unit, sector, 0x30);
  // Erased flash reads 0xFF, so polling waits for bit 7 to become 1.
  const std::uint32_t result = flashWaitReady(unit, 0xFF);
  // Runs after a failed wait as well, so the option does not stay in flash mode.
  writeOptionCommand(unit, kLeaveFlash);
  return result;
}

// Programs byte by byte, each with its own unlock cycles and wait, and stops at the first error;
// bytes before it stay written. Nothing is erased here, and programming flash can only turn ones
// into zeros, so the sector has to be erased beforehand.
std::uint32_t flashProgram(Unit& unit, std::uint32_t address, const std::uint8_t* bytes, std::uint32_t n) {
  RegisterLock lock(unit);
  writeOptionCommand(unit, kEnterFlash);
  std::uint32_t result = 0;
  for (std::uint32_t i = 0; i < n && result == 0; ++i) {
    const std::uint8_t stored = reverseBits(bytes[i]);
    flashWriteCycle(unit, 0x555, 0xAA);
    flashWriteCycle(unit, 0x2AA, 0x55);
    flashWriteCycle(unit, 0x555, 0xA0);
    flashWriteCycle(unit, address + i, stored);
    // Polls against the mirrored byte, because that is what the chip was given.
    result = flashWaitReady(unit, stored);
  }
  writeOptionCommand(unit, kLeaveFlash);
  return result;
}

std::uint32_t flashRead(Unit& unit, std::uint32_t address, std::uint8_t* bytes, std::uint32_t n) {
  RegisterLock lock(unit);
  writeOptionCommand(unit, kEnterFlash);
  for (std::uint32_t i = 0; i < n; ++i) {
    // The address is loaded anew for each byte; the loop does not count on the unit advancing it.
    loadAddress(unit, address + i);
    writeOptionCommand(unit, kReadByte);
    bytes[i] = reverseBits(readOptionData(unit));
  }
  writeOptionCommand(unit, kLeaveFlash);
  return 0;
}

// Space 6 goes to the network unit's own firmware routine and space 7 to the flash behind the
// option port, where operation 0 reads, 1 programs and 2 erases.
void blockMemIo(Unit& unit, Record& record) {
  const std::uint32_t space = record[BlockMemIo::kind];
  const std::uint32_t op = record[BlockMemIo::operation];
  if (space == 6) {
    common::NetLink* net = engineOf(unit).net.get();
    if (net == nullptr) {
      record.errorCode() = err::kNotSupportedPelmora2k;
      return;
    }
    common::netFlashBlockMemIo(*net, record);
    return;
  }
  if (space != 7 || op > 2) {
    record.errorCode() = err::kNotSupportedPelmora2k;
    return;
  }
  // Handled before the buffer is locked, as an erase needs only an address.
  if (op == 2) {
    record.errorCode() = flashEraseSector(unit, record[BlockMemIo::address]);
    return;
  }
  const std::uint32_t length = record[BlockMemIo::count];
  common::UserBufferLock buffer(record[BlockMemIo::buffer], length);
  // A failed lock matters only when there are bytes to move; with length 0 the read and program
  // loops never touch the pointer.
  if (length != 0 && !buffer.ok()) {
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(buffer.bytes().data());
  record.errorCode() = op == 0 ? flashRead(unit, record[BlockMemIo::address], bytes, length)
                               : flashProgram(unit, record[BlockMemIo::address], bytes, length);
}

}  // namespace drivers::portable::pelmora2000
