// The FIFO input-speed measurement: a routine on the unit's processor
// fills the FIFO with a known number of samples (block x loops, the block
// below 16,384) and the driver times how fast it reads them back, on the
// parallel port or through the network unit's streamed transfer.
#include <algorithm>
#include <span>

#include "drivers/common/host/contiguous_memory.h"
#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_unit_ops.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

namespace protocol = common::protocol;

// Measures in samples per second how fast the host can empty the sample FIFO.
// adcTestFifoInputSpeed picks a total for the protocol, splits it into block times loops, loads
// the routine and leaves the timing to parallelSpeed or networkSpeed. Both start the routine by
// writing its run byte to the mailbox, read into one block-sized buffer that they reuse in a
// circle, and reset the FIFO when done. A result of 0 stands for failure, and the DSP sequence is
// held for the whole measurement.
constexpr std::uint32_t kInfoLog = logcat::kSampleFifo | logcat::kInfo;
constexpr std::uint32_t kErrorLog = logcat::kSampleFifo | logcat::kError;
constexpr std::uint16_t kOriginWord = 3, kRoutineSlot = 0x39E0;
constexpr std::uint16_t kWaitStates = 0x3FFE, kControl2 = 0x3FF2, kControl1 = 0x3FF1;
constexpr std::uint8_t kRunRoutine = 0xE0;
constexpr std::uint32_t kBlockLimit = 16'384;
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kNoDataLimit = 20'000'000;  // 2 s without a sample ends the network variant

struct Split {
  std::uint32_t total = 0, block = 0, loops = 1;
};

std::uint32_t totalFor(Unit& unit) {
  const std::uint32_t mode = unit.link.protocol;
  const bool type2 = engineOf(unit).fifo.type == fifo::kType2;
  if (mode == protocol::kNibble || mode == protocol::kByte) return 65'536;
  if (protocol::isParallel(mode)) return type2 ? 262'188 : 65'536;
  if (mode == protocol::kNetwork) return type2 ? 1'048'576 : 524'288;
  // An unlisted protocol gives 0, which ends the test before the processor is touched.
  return 0;
}

Split splitTotal(std::uint32_t total) {
  Split s{total, total, 1};
  // Keeps block x loops equal to the total while the block shrinks to fit the routine's 14-bit
  // counter. 65,536 ends as 8,192 x 8. 262,188 is halved twice to 65,547, which is odd, then
  // divided by 3 twice, giving 7,283 x 36.
  while (s.block >= kBlockLimit) {
    if (s.block % 2 == 1 && s.block % 3 == 0) {
      s.block /= 3;
      s.loops *= 3;
    } else if (s.block % 2 == 1 && s.block % 5 == 0) {
      s.block /= 5;
      s.loops *= 5;
    } else {
      s.block /= 2;
      s.loops *= 2;
    }
  }
  return s;
}

// Writes the words block x loops times to the FIFO port, then answers.
void loadSpeedRoutine(Unit& unit, const Split& s) {
  dspWriteDM(unit, kWaitStates, 0x5040);
  dspWriteDM(unit, kControl2, 0x4000);
  dspWriteDM(unit, kControl1, 107);
  // The address field of program word 3 starts at bit 4, so 0x012340 yields the origin 0x1234.
  const auto origin = static_cast<std::uint16_t>((dspReadPM(unit, kOriginWord) >> 4) & dsp::kAddressMask);
  dspWriteDM(unit, kRoutineSlot, origin);
  for (bool placed : {false, true}) {
    // The first pass writes the loops with end address 0 and the second fills in the real ones.
    // Offsets 29 and 30 are the last two of the twenty padding words; the two closing words follow
    // at 31 and 32.
    const std::uint32_t outerEnd = placed ? std::uint32_t{origin} + 30 : 0, innerEnd = placed ? std::uint32_t{origin} + 29 : 0;
    std::vector<std::uint32_t> words = {0x371003, 0x34000B, 0x340007, 0x3C0005 | (s.loops & 0x3FFF) << 4,
                                        0x14000E | (outerEnd & 0x3FFF) << 4, 0x40000A,
                                        0x3C0005 | (s.block & 0x3FFF) << 4, 0x14000E | (innerEnd & 0x3FFF) << 4,
                                        0x6800AF, 0x400014, 0x22620F};
    words.resize(words.size() + 20, 0);
    words.insert(words.end(), {0x3C0009, 0x0A000F});
    for (std::size_t k = 0; k < words.size(); ++k) dspWritePM(unit, static_cast<std::uint16_t>(origin + k), words[k]);
  }
  adcFifoReset(unit, 0);
  // The byte is discarded so that an earlier answer is not taken for the one the routine sends
  // when it has finished.
  readRegister(unit, dsp::kMailboxRegister);
}

bool statusShowsData(Unit& unit) { return (readRegister(unit, reg::kStatus) & fifo::kNotEmpty) != 0; }

std::uint32_t samplesPerSecond(std::uint32_t total, std::uint64_t elapsed) {
  // Ticks are 100 ns: 65,536 samples in 1,000,000 ticks give 655,360 per second. The product needs
  // 64 bits, and an elapsed time of 0 gives the largest value instead of a division by zero.
  return elapsed == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::uint64_t{total} * kTicksPerSecond / elapsed);
}

std::uint32_t parallelSpeed(Unit& unit, const Split& s, std::span<std::uint16_t> block) {
  Tremolux& engine = engineOf(unit);
  writeRegister(unit, dsp::kMailboxRegister, kRunRoutine);
  readRegister(unit, reg::kStatus);
  // Waits for the routine's answer, so the FIFO is filled before the clock starts and the time
  // covers the reading alone.
  devDspRead(unit);
  if (engine.fifo.type == fifo::kType2) fifoWrCmd(unit, engine.fifo.commandShadow);
  if (!statusShowsData(unit)) {
    unit.log().print(kErrorLog, "lptTestFifoInputSpeed: ERROR...fifo is empty before reading any samples");
    return 0;
  }
  // At least 1, because a level of 0 would make each chunk empty and the loop below would not
  // advance.
  const std::uint32_t chunkLimit = std::max<std::uint32_t>(engine.fifo.halfFullLevel, 1);
  const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
  // One sample is held back on purpose: the FIFO must still show data after the loop and be empty
  // once the last sample is read. Together the two tests confirm the exact count.
  std::uint32_t left = s.total - 1, inBlock = 0;
  while (left > 0 && unit.link.online != 0) {
    // Limited by the half-full level, the space left in the buffer and the samples still due. With
    // a level of 2,048 and a block of 8,192, four reads fill the buffer before it wraps.
    const std::uint32_t n = std::min({chunkLimit, s.block - inBlock, left});
    common::linkReadFifo(unit.link, std::span<std::uint16_t>(block.data() + inBlock, n));
    inBlock = (inBlock + n) % s.block;
    left -= n;
  }
  const std::uint64_t elapsed = common::getElapsedTime(unit.link.os, start);
  // Samples can be left over here when the link went offline, as the loop otherwise runs down to
  // 0.
  bool failed = left != 0;
  if (!failed && !statusShowsData(unit)) {
    unit.log().print(kErrorLog, "lptTestFifoInputSpeed: ERROR...fifo is empty");
    failed = true;
  }
  common::linkReadFifo(unit.link, std::span<std::uint16_t>(block.data(), 1));
  if (!failed && statusShowsData(unit)) {
    unit.log().print(kErrorLog, "lptTestFifoInputSpeed: ERROR...fifo is not empty");
    failed = true;
  }
  adcFifoReset(unit, 0);
  const std::uint32_t result = failed ? 0 : samplesPerSecond(s.total, elapsed);
  unit.log().print(kInfoLog, "lptTestFifoInputSpeed: Exit...samplesPerSecond=%u", result);
  return result;
}

std::uint32_t networkSpeed(Unit& unit, const Split& s, std::span<std::uint16_t> block) {
  Tremolux& engine = engineOf(unit);
  common::NetLink& net = *engine.net;
  const bool type2 = engine.fifo.type == fifo::kType2;
  const auto startRoutine = [&unit] { writeRegister(unit, dsp::kMailboxRegister, kRunRoutine); };
  // A type 2 FIFO is filled completely before the transfer starts. For other types the transfer
  // starts first and the routine runs while samples are being fetched, so its answer is collected
  // after the stop.
  if (type2) {
    startRoutine();
    devDspRead(unit);
    fifoWrCmd(unit, engine.fifo.commandShadow);
  }
  const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
  common::zntTcpStartXfer(net);
  if (!type2) startRoutine();
  std::uint32_t arrived = 0, inBlock = 0;
  bool failed = false;
  std::uint64_t waitingSince = start;
  while (arrived < s.total && unit.link.online != 0) {
    std::uint8_t id = 0;
    const std::uint32_t available = common::zntTcpGetXferStatus(net, &id);
    if (available == 0) {
      // Once samples have arrived, a status of zero counts as a failure; before the first one the
      // loop keeps waiting, up to the limit.
      if (arrived != 0) {
        unit.log().print(kErrorLog, "tcpTestFifoInputSpeed: ERROR...zntTcpGetXferStatus returned zero samples available");
        failed = true;
        break;
      }
      if (common::getElapsedTime(unit.link.os, waitingSince) > kNoDataLimit) {
        failed = true;
        break;
      }
      common::delayExecution(unit.link.os, 100);
      continue;
    }
    const std::uint32_t want = std::min({available, s.block - inBlock, s.total - arrived});
    const std::uint32_t got = common::zntTcpGetXferData(net, want, block.data() + inBlock);
    arrived += got;
    // Advances by what was really delivered, which may be less than was asked for. The minimum
    // above keeps the position from passing the end of the block.
    inBlock = (inBlock + got) % s.block;
    waitingSince = common::getElapsedTime(unit.link.os, 0);
  }
  const std::uint64_t elapsed = common::getElapsedTime(unit.link.os, start);
  common::zntTcpStopXfer(net);
  if (!type2) devDspRead(unit);
  adcFifoReset(unit, 0);
  // A link that drops ends the loop without setting failed, so the count is tested as well.
  const std::uint32_t result = failed || arrived < s.total ? 0 : samplesPerSecond(s.total, elapsed);
  unit.log().print(kInfoLog, "tcpTestFifoInputSpeed: Exit...samplesPerSecond=%u", result);
  return result;
}

}  // namespace

std::uint32_t adcTestFifoInputSpeed(Unit& unit) {
  DspSequence sequence(unit);
  const std::uint32_t total = totalFor(unit);
  if (total == 0) return 0;
  const Split s = splitTotal(total);
  unit.log().print(kInfoLog, "adcTestFifoInputSpeed: Info...TotalCount=%u, BlockSize=%u, LoopCount=%u", s.total, s.block,
                   s.loops);
  // Holds one block and not the total, since the samples are timed and their values are not
  // examined.
  const common::ContiguousWords memory(s.block);
  if (!memory) {
    unit.log().print(kErrorLog, "adcTestFifoInputSpeed: ERROR...unable to allocate test fifo buffer");
    return 0;
  }
  const std::span<std::uint16_t> block(memory.data(), s.block);
  loadSpeedRoutine(unit, s);
  // networkSpeed dereferences the engine's net pointer, so it is chosen only when that pointer is
  // set.
  const bool network = unit.link.protocol == protocol::kNetwork && engineOf(unit).net != nullptr;
  return network ? networkSpeed(unit, s, block) : parallelSpeed(unit, s, block);
}

}  // namespace drivers::portable::tremolux
