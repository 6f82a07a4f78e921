// Analog and digital output: direct writes, and waveforms that the bridge's
// DMA channel 0 plays from a ring in the board's context into the output
// FIFO. A finite output runs on into a pad block that repeats the last
// values, so the outputs hold their last level.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver_contract/acquisition_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/pci/commands.h"
#include "drivers/pci/engine_parts.h"
#include "kernel/pool.h"
#include "kernel/timing.h"

namespace drivers::pci {
namespace {

namespace output_trigger = driver_contract::output_trigger;

namespace cerr = driver_contract::err;

constexpr std::uint32_t kBadOutputMode = 33;
constexpr std::uint32_t kBadClockSource = 27;
constexpr std::uint32_t kModeConflict = 101;
constexpr std::uint32_t kPatternTooLong = 140;
constexpr std::uint32_t kUnequalChannels = 141;
constexpr std::uint32_t kDynamicTooSmall = 142;
constexpr std::uint32_t kRingDry = 143;
constexpr std::uint32_t kUnderrun = 144;
constexpr std::uint32_t kMaxRingSamples = 0x1F800;
constexpr std::uint32_t kPadSamples = 1920;
constexpr std::uint32_t kMinDynamicSamples = 256;
constexpr std::uint32_t kPage = 4096;
constexpr std::uint32_t kDmaMode = 0x21AC1;
constexpr std::uint32_t kLinkFlags = 0x1;  // in PCI memory, PCI to local
constexpr int kOutDmaBit = 2;
constexpr int kDmaPolls = 2000;
constexpr int kSelfTestWaits = 15;
constexpr LONGLONG kSelfTestWaitTicks = 100'000;  // 10 ms

std::uint32_t physical(const void* address) {
  return static_cast<std::uint32_t>(MmGetPhysicalAddress(const_cast<void*>(address)).QuadPart);
}

void writeDacControl(BoardDeviceContext& board, std::uint16_t value) { board.registers.write16(fpga::kDacControl, value); }

void writeDac(BoardDeviceContext& board, unsigned n, std::uint16_t value) {
  board.registers.write16(fpga::kDac0 + 2 * n, value);
  board.registers.waitNotBusy(fpga::dacBusy(n));
}

void stopOutputDma(BoardDeviceContext& board) {
  const BoardRegisters& r = board.registers;
  r.write16(fpga::kDmaControl, 0x00);
  std::uint8_t command = r.readBridge8(bridge::kDma0CommandStatus);
  if ((command & 1) != 0) {
    r.writeBridge8(bridge::kDma0CommandStatus, static_cast<std::uint8_t>(command & ~1));
    r.writeBridge8(bridge::kDma0CommandStatus, static_cast<std::uint8_t>((command & ~1) | 0x04));
    for (int i = 0; i < kDmaPolls; ++i) {
      if ((r.readBridge8(bridge::kDma0CommandStatus) & 0x10) != 0) break;
    }
  }
  board.registers.dmaRunning.fetch_and(~kOutDmaBit);
  board.outputDmaRunning = false;
}

// dacDisarm with the lock held.
void disarmOutput(BoardDeviceContext& board) {
  OutputState& state = board.output;
  state.startWithAcquisition = false;
  writeDacControl(board, static_cast<std::uint16_t>(state.baseControl | 0x10));
  stopOutputDma(board);
  for (const OutputChannel& channel : state.channels) {
    board.registers.write16(fpga::kDacControl, static_cast<std::uint16_t>(channel.control & ~1));
  }
  state.status &= static_cast<std::uint16_t>(~(out::kArmed | out::kRunning));
}

void freeBuffers(BoardDeviceContext& board) {
  OutputState& state = board.output;
  state.status &= static_cast<std::uint16_t>(~out::kBuffersGiven);
  for (OutputChannel& channel : state.channels) {
    channel.buffer.reset();
    channel.samples = nullptr;
    channel.count = 0;
    channel.token = 0;
  }
}

// The channel a DAC_MODE / DAC_START record names; 0 or an error number.
std::uint32_t channelOf(const BoardDeviceContext& board, std::uint32_t group, std::uint32_t channel, unsigned& out) {
  if (group == 0) {
    if (channel >= board.capabilities.dacChannels) return cerr::kNotSupportedBoard;
    out = channel;
    return cerr::kNone;
  }
  if (group == 2) {
    if (!board.capabilities.hasDigitalIo) return cerr::kNotSupportedBoard;
    out = out::kDigitalChannel;
    return cerr::kNone;
  }
  return cerr::kBadGroup;
}

std::uint32_t fullRingLength(const BoardDeviceContext& board) {
  return kMaxRingSamples - ((physical(board.outRing.data()) / 2) & 0x7FF);
}

// dacSetupBuffer: which channels play, and the ring's length.
std::uint32_t setupBuffer(BoardDeviceContext& board) {
  OutputState& state = board.output;
  state.engineChannels = 0;
  unsigned statics = 0;
  unsigned dynamics = 0;
  for (unsigned i = 0; i < out::kChannels; ++i) {
    const OutputChannel& channel = state.channels[i];
    const bool plays = state.testFlag ? channel.mode == 1 : channel.samples != nullptr;
    if (!plays) continue;
    state.engine[state.engineChannels++] = i;
    statics += channel.mode == 1 ? 1 : 0;
    dynamics += channel.mode == 2 ? 1 : 0;
  }
  if (state.engineChannels == 0 || (statics > 0 && dynamics > 0) || statics + dynamics != state.engineChannels) {
    return kModeConflict;
  }
  const OutputChannel& first = state.channels[state.engine[0]];
  for (unsigned k = 0; k < state.engineChannels; ++k) {
    if (state.channels[state.engine[k]].count != first.count) return kUnequalChannels;
  }
  if (first.count == 0) return kModeConflict;
  state.dynamic = dynamics > 0;
  state.patternLength = first.count;
  state.ringLength = fullRingLength(board);
  state.total = state.updateCount * state.engineChannels;
  if (state.dynamic) {
    for (unsigned k = 0; k < state.engineChannels; ++k) {
      if (state.channels[state.engine[k]].token != first.token) return kUnequalChannels;
    }
    if (first.count < kMinDynamicSamples) return kDynamicTooSmall;
    return cerr::kNone;
  }
  const std::uint32_t copies = state.ringLength / (state.patternLength * state.engineChannels);
  if (copies == 0) return kPatternTooLong;
  state.ringLength = copies * state.patternLength * state.engineChannels;
  return cerr::kNone;
}

// The circular chain over the ring, then the pad descriptor (linked to
// itself). Returns the chain head.
std::uint32_t setupChain(BoardDeviceContext& board) {
  OutputState& state = board.output;
  auto& descriptors = board.outDescriptors;
  std::vector<std::size_t> usable;
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    const std::uint32_t first = physical(&descriptors[i]);
    const std::uint32_t last = physical(reinterpret_cast<const std::uint8_t*>(&descriptors[i]) + 15);
    if (last == first + 15) {
      usable.push_back(i);
    } else {
      descriptors[i].next = 0xFFFFFFFF;
    }
  }
  const auto* ring = reinterpret_cast<const std::uint8_t*>(board.outRing.data());
  const std::uint32_t ringBytes = state.ringLength * 2;
  const std::uint32_t firstOffset = physical(ring) % kPage;
  std::uint32_t covered = 0;
  std::size_t used = 0;
  while (covered < ringBytes && used + 1 < usable.size()) {
    DmaDescriptor& d = descriptors[usable[used]];
    const std::uint32_t part = covered == 0 ? kPage - firstOffset : kPage;
    d.pciAddress = physical(ring + covered);
    d.localAddress = fpga::kDacFifo;
    d.byteCount = std::min(part, ringBytes - covered);
    covered += d.byteCount;
    ++used;
  }
  const std::uint32_t head = physical(&descriptors[usable[0]]);
  for (std::size_t k = 0; k < used; ++k) {
    descriptors[usable[k]].next = (k + 1 < used ? physical(&descriptors[usable[k + 1]]) : head) | kLinkFlags;
  }
  // The pad block sits behind the full-length ring.
  state.padDescriptor = usable[used];
  DmaDescriptor& pad = descriptors[state.padDescriptor];
  const std::uint16_t* padBlock = board.outRing.data() + fullRingLength(board);
  pad.pciAddress = physical(padBlock);
  pad.localAddress = fpga::kDacFifo;
  pad.byteCount = kPadSamples * 2;
  state.padLink = physical(&pad) | kLinkFlags;
  pad.next = state.padLink;
  // Where a finite output ends: the descriptor holding that position.
  const std::uint32_t end = state.total % state.ringLength == 0 ? state.ringLength : state.total % state.ringLength;
  std::uint32_t start = 0;
  for (std::size_t k = 0; k < used; ++k) {
    const DmaDescriptor& d = descriptors[usable[k]];
    if (end * 2 <= start + d.byteCount) {
      state.endDescriptor = usable[k];
      state.endByteCount = end * 2 - start;
      break;
    }
    start += d.byteCount;
  }
  return head;
}

void fillPad(BoardDeviceContext& board, const std::array<std::uint16_t, out::kChannels>& values) {
  OutputState& state = board.output;
  std::uint16_t* pad = board.outRing.data() + fullRingLength(board);
  const std::uint32_t groups = kPadSamples / state.engineChannels;
  for (std::uint32_t g = 0; g < groups; ++g) {
    for (unsigned k = 0; k < state.engineChannels; ++k) pad[g * state.engineChannels + k] = values[k];
  }
}

// prepareToStopDmaOut: once the end of a finite output is in the ring, the
// DMA is sent into the pad block after it.
void prepareToStop(BoardDeviceContext& board) {
  OutputState& state = board.output;
  if (state.stopPrepared || state.outputMode == out::kContinuousMode) return;
  if (state.dynamic) {
    if (state.copied < state.total) return;
    std::array<std::uint16_t, out::kChannels> values{};
    const std::uint32_t end = state.total % state.ringLength;
    for (unsigned k = 0; k < state.engineChannels; ++k) {
      const std::uint32_t at = (end + state.ringLength - state.engineChannels + k) % state.ringLength;
      values[k] = board.outRing[at];
    }
    fillPad(board, values);
  } else if (state.total - std::min(state.output, state.total) > state.ringLength) {
    return;
  }
  DmaDescriptor& end = board.outDescriptors[state.endDescriptor];
  end.byteCount = state.endByteCount;
  end.next = state.padLink;
  state.stopPrepared = true;
}

void primeRing(BoardDeviceContext& board) {
  OutputState& state = board.output;
  if (state.dynamic) {
    const OutputChannel& channel = state.channels[state.engine[0]];
    const std::uint32_t n = std::min(state.ringLength, channel.count / 2);
    std::memcpy(board.outRing.data(), channel.samples, n * 2);
    state.copied = n;
    state.bufferRead = n % channel.count;
    state.ringWrite = n % state.ringLength;
    return;
  }
  const std::uint32_t interleaved = state.patternLength * state.engineChannels;
  for (std::uint32_t i = 0; i < state.ringLength; ++i) {
    const std::uint32_t within = i % interleaved;
    board.outRing[i] = state.channels[state.engine[within % state.engineChannels]].samples[within / state.engineChannels];
  }
  state.copied = state.total;
  if (state.outputMode != out::kContinuousMode) {
    const std::uint32_t last =
        (state.updateCount % state.patternLength == 0 ? state.patternLength : state.updateCount % state.patternLength) - 1;
    std::array<std::uint16_t, out::kChannels> values{};
    for (unsigned k = 0; k < state.engineChannels; ++k) values[k] = state.channels[state.engine[k]].samples[last];
    fillPad(board, values);
  }
}

std::uint32_t arm(BoardDeviceContext& board) {
  OutputState& state = board.output;
  const BoardRegisters& r = board.registers;
  if ((state.status & out::kArmed) != 0) return cerr::kOutputArmed;
  disarmOutput(board);
  state.output = state.copied = state.scanCount = 0;
  state.lastCounter = 0;
  state.ringWrite = state.bufferRead = 0;
  state.stopPrepared = false;
  if (const std::uint32_t error = setupBuffer(board)) return error;
  const std::uint32_t head = setupChain(board);
  r.writeBridge32(bridge::kDma0Mode, kDmaMode);
  r.writeBridge32(bridge::kDma0Mode + 4, 0);
  r.writeBridge32(bridge::kDma0Mode + 8, 0);
  r.writeBridge32(bridge::kDma0Mode + 12, 0);
  r.writeBridge32(bridge::kDma0Mode + 16, (head & ~0xEu) | kLinkFlags);
  r.writeBridge32(bridge::kDmaThreshold, r.readBridge32(bridge::kDmaThreshold) & 0xFFFF0000u);
  primeRing(board);
  prepareToStop(board);
  writeDacControl(board, 4);
  for (unsigned k = 0; k < state.engineChannels; ++k) writeDacControl(board, state.channels[state.engine[k]].control);
  writeDacControl(board, 4);
  switch (state.clockSource & 0xFF) {
    case 0:
      state.baseControl = (state.clockSource & 0x1000) != 0 ? 0x18 : 0x10;
      r.write16(fpga::kDacPacer, state.divisor);
      break;
    case 2:
      state.baseControl = 0x14;
      break;
    default:
      state.baseControl = (state.clockSource & 0x100) == 0 ? 0x112 : 0x12;
      break;
  }
  r.writeBridge8(bridge::kDma0CommandStatus, 0x0B);
  r.write16(fpga::kDmaControl, 0x01);
  board.registers.dmaRunning.fetch_or(kOutDmaBit);
  board.outputDmaRunning = true;
  for (unsigned i = 0; i < fpga::kBusyPolls; ++i) {
    if ((r.read16(fpga::kDacStatus) & 1) != 0) break;
  }
  if (state.triggerSource == output_trigger::kImmediate) {
    writeDacControl(board, static_cast<std::uint16_t>(state.baseControl | 0x11));
  } else if (state.triggerSource == output_trigger::kWithAcquisition) {
    writeDacControl(board, state.baseControl);
    state.startWithAcquisition = true;
  }
  state.status |= out::kArmed;
  state.pendingError = 0;
  return cerr::kNone;
}

void failOutput(BoardDeviceContext& board, std::uint32_t error) {
  disarmOutput(board);
  freeBuffers(board);
  board.output.pendingError = error;
}

bool kickWorker(BoardDeviceContext& board) {
  return kickAfterArm(board.outputWorker.get(), board.outputLock, [&board] { disarmOutput(board); });
}

}  // namespace

void dacCheckEventsAndMoveData(BoardDeviceContext& board) {
  std::lock_guard guard(board.outputLock);
  OutputState& state = board.output;
  if (!board.outputDmaRunning) return;
  const std::uint16_t counter = board.registers.read16(fpga::kDacScanCounter);
  const std::uint32_t n = state.engineChannels * static_cast<std::uint16_t>(counter - state.lastCounter);
  state.lastCounter = counter;
  state.output += n;
  if ((board.registers.read16(fpga::kAcqStatus) & 0x200) != 0) {
    failOutput(board, kUnderrun);
    return;
  }
  if (n > 0) state.status |= out::kRunning;
  const OutputChannel& first = state.channels[state.engine[0]];
  if (state.dynamic && n > first.count) {
    failOutput(board, kRingDry);
    return;
  }
  if (state.outputMode != out::kContinuousMode && state.output >= state.total) {
    state.output = state.total;
    disarmOutput(board);
    freeBuffers(board);
    return;
  }
  if (state.dynamic && !state.stopPrepared) {
    if (state.copied < state.output) {
      failOutput(board, kRingDry);
      return;
    }
    std::uint32_t toCopy = n;
    if (state.outputMode != out::kContinuousMode) toCopy = std::min(toCopy, state.total - state.copied);
    for (std::uint32_t i = 0; i < toCopy; ++i) {
      board.outRing[state.ringWrite] = first.samples[state.bufferRead];
      state.ringWrite = (state.ringWrite + 1) % state.ringLength;
      state.bufferRead = (state.bufferRead + 1) % first.count;
    }
    state.copied += toCopy;
  }
  prepareToStop(board);
}

void dacMode(BoardDeviceContext& board, Record& record) {
  std::lock_guard guard(board.outputLock);
  unsigned channel = 0;
  if (const std::uint32_t error = channelOf(board, record[DacMode::group], record[DacMode::channel], channel)) {
    record.errorCode() = error;
    return;
  }
  const std::uint32_t mode = record[DacMode::mode] & ~4u;
  if (mode > 2) {
    record.errorCode() = kModeConflict;
    return;
  }
  OutputChannel& target = board.output.channels[channel];
  if (board.outputDmaRunning && (target.mode != 0 || mode != 0)) {
    record.errorCode() = cerr::kOutputArmed;
    return;
  }
  target.mode = mode;
  const bool option = channel != out::kDigitalChannel && (record[DacMode::mode] & 4) != 0;
  target.control = static_cast<std::uint16_t>(option ? target.control | 2 : target.control & ~2);
  board.registers.write16(fpga::kDacControl, static_cast<std::uint16_t>(target.control & ~1));
}

void dacWriteMany(BoardDeviceContext& board, Record& record) {
  const std::uint32_t count = record[DacWriteMany::count];
  const std::uint32_t channels = board.capabilities.dacChannels;
  if (count < 1 || count > channels) {
    record.errorCode() = cerr::kBadParameter;
    return;
  }
  common::UserBufferLock groups(record[DacWriteMany::groups], count * 4);
  common::UserBufferLock numbers(record[DacWriteMany::channels], count * 4);
  common::UserBufferLock values(record[DacWriteMany::values], count * 2);
  if (!groups.ok() || !numbers.ok() || !values.ok()) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  std::vector<std::uint32_t> group(count);
  std::vector<std::uint32_t> channel(count);
  std::vector<std::uint16_t> value(count);
  std::memcpy(group.data(), groups.bytes().data(), count * 4);
  std::memcpy(channel.data(), numbers.bytes().data(), count * 4);
  std::memcpy(value.data(), values.bytes().data(), count * 2);
  std::lock_guard guard(board.outputLock);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (group[i] != 0) {
      record.errorCode() = cerr::kBadGroup;
      return;
    }
    // A channel past the board's DACs would reach another register.
    if (channel[i] >= channels) {
      record.errorCode() = cerr::kBadParameter;
      return;
    }
    if (board.output.channels[channel[i]].mode != 0) {
      record.errorCode() = kModeConflict;
      return;
    }
  }
  for (std::uint32_t i = 0; i < count; ++i) writeDac(board, channel[i], value[i]);
}

void dacConfigure(BoardDeviceContext& board, Record& record) {
  const std::uint32_t group = record[DacConfig::group];
  const std::uint32_t mode = record[DacConfig::mode];
  const std::uint32_t count = record[DacConfig::updateCount];
  const std::uint32_t ms = record[DacConfig::periodMs];
  const std::uint32_t ns = record[DacConfig::periodNs];
  const std::uint32_t trigger = record[DacConfig::triggerSource] & ~0x10000u;
  const std::uint32_t clock = record[DacConfig::clockSource];
  std::uint32_t error = cerr::kNone;
  std::int64_t divisor = 0;
  if (group != 0 && group != 2) {
    error = cerr::kBadGroup;
  } else if (mode >= 3) {
    error = kBadOutputMode;
  } else if (count == 0 && mode != out::kContinuousMode) {
    error = cerr::kBadCount;
  } else if (trigger >= 3) {
    error = cerr::kBadTriggerSource;
  } else if ((clock & 0xFF) == 0) {
    // 10-us units, to the nearest unit.
    divisor = (static_cast<std::int64_t>(ns) + 5000) / 10000 + static_cast<std::int64_t>(ms) * 100 - 1;
    if (divisor < 0 || divisor > 0xFFFF) error = cerr::kBadPeriod;
  } else if ((clock & 0xFF) != 2 && (clock & 0xFF) != 3) {
    error = kBadClockSource;
  }
  record.errorCode() = error;
  if (error != cerr::kNone) return;
  std::lock_guard guard(board.outputLock);
  OutputState& state = board.output;
  state.outputMode = mode;
  state.updateCount = count;
  state.triggerSource = trigger;
  state.clockSource = clock;
  state.divisor = static_cast<std::uint16_t>(divisor);
  state.configured = true;
}

void dacStart(BoardDeviceContext& board, Record& record) {
  unsigned channel = 0;
  if (const std::uint32_t error = channelOf(board, record[DacStart::group], record[DacStart::channel], channel)) {
    record.errorCode() = error;
    return;
  }
  const std::uint32_t count = record[DacStart::samples];
  if (count == 0) {
    record.errorCode() = cerr::kNoSamples;
    return;
  }
  std::lock_guard guard(board.outputLock);
  OutputChannel& target = board.output.channels[channel];
  target.buffer.reset();
  target.samples = nullptr;
  target.count = 0;
  auto buffer = std::make_unique<common::UserBufferLock>(record[DacStart::buffer], count * 2);
  if (!buffer->ok()) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  target.samples = reinterpret_cast<const std::uint16_t*>(buffer->bytes().data());
  target.buffer = std::move(buffer);
  target.count = count;
  target.token = record[DacStart::buffer];
  board.output.status |= out::kBuffersGiven;
}

void dacStopCommand(BoardDeviceContext& board, Record&) {
  {
    std::lock_guard guard(board.outputLock);
    freeBuffers(board);
  }
  if (board.outputWorker) board.outputWorker->wake();
}

void dacArm(BoardDeviceContext& board, Record& record) {
  if (record[DacArm::group] != 0 && record[DacArm::group] != 2) {
    record.errorCode() = cerr::kBadGroup;
    return;
  }
  {
    std::lock_guard guard(board.outputLock);
    record.errorCode() = arm(board);
  }
  if (record.errorCode() == cerr::kNone && !kickWorker(board)) record.errorCode() = cerr::kOutputArmed;
}

void dacDisarmCommand(BoardDeviceContext& board, Record&) {
  std::lock_guard guard(board.outputLock);
  disarmOutput(board);
}

void dacSoftTrig(BoardDeviceContext& board, Record& record) {
  std::lock_guard guard(board.outputLock);
  OutputState& state = board.output;
  if ((state.status & out::kArmed) == 0) {
    record.errorCode() = cerr::kOutputNotArmed;
  } else if (state.triggerSource != output_trigger::kSoftware) {
    record.errorCode() = cerr::kBadTriggerSource;
  } else {
    writeDacControl(board, static_cast<std::uint16_t>(state.baseControl | 0x11));
  }
}

void dacGetStatus(BoardDeviceContext& board, Record& record) {
  std::lock_guard guard(board.outputLock);
  OutputState& state = board.output;
  record.errorCode() = state.pendingError;
  state.pendingError = 0;
  record[DacStatus::status] = state.status;
  record[DacStatus::samplesOutput] = state.output;
  record[DacStatus::samplesCopied] = state.copied;
}

bool initializeDac(BoardDeviceContext& board) {
  if (board.vxdBuild && !board.outputLock.useVmmForm()) return false;
  std::lock_guard guard(board.outputLock);
  OutputState& state = board.output;
  for (unsigned i = 0; i < out::kChannels; ++i) {
    state.channels[i].mode = 0;
    state.channels[i].control = static_cast<std::uint16_t>(0x21 + 0x10 * i);
  }
  freeBuffers(board);
  state.testFlag = false;
  if (!board.outputWorker) {
    board.outputWorker = std::make_unique<BoardThread>([&board] { return board.outputDmaRunning.load(); },
                                                       [&board] { dacCheckEventsAndMoveData(board); });
  }
  return true;
}

void uninitializeDac(BoardDeviceContext& board) {
  {
    std::lock_guard guard(board.outputLock);
    disarmOutput(board);
    freeBuffers(board);
  }
  if (board.outputWorker) board.outputWorker->stop();
  board.outputLock.release();
}

std::uint32_t dacTestOutputDma(BoardDeviceContext& board) {
  {
    std::lock_guard guard(board.outputLock);
    OutputState& state = board.output;
    disarmOutput(board);
    freeBuffers(board);
    const std::uint16_t level = board.registers.read16(fpga::kHighSpeedPort);
    std::fill_n(board.outRing.begin(), 1000, level);
    for (OutputChannel& channel : state.channels) channel.mode = 0;
    OutputChannel& digital = state.channels[out::kDigitalChannel];
    digital.mode = 1;
    digital.samples = board.outRing.data();
    digital.count = 1000;
    state.testFlag = true;
    state.outputMode = 0;
    state.updateCount = 1000;
    state.triggerSource = 0;
    state.clockSource = 0;
    state.divisor = 0;
    const std::uint32_t error = arm(board);
    state.testFlag = false;
    if (error != cerr::kNone) return 0;
  }
  if (!kickWorker(board)) return 0;
  // 15 waits of 10 ms (not 1 ms), each followed by a step of the thread:
  // the newest scans are held back until the counter has moved on, so 15 ms
  // in all could never see the end of the test's transfer.
  for (int i = 0; i < kSelfTestWaits; ++i) {
    LARGE_INTEGER interval{};
    interval.QuadPart = -kSelfTestWaitTicks;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
    if (board.outputWorker) board.outputWorker->wake();
    std::lock_guard guard(board.outputLock);
    if ((board.output.status & out::kArmed) == 0) {
      const bool all = board.output.output == 1000;
      disarmOutput(board);
      board.output.channels[out::kDigitalChannel] = OutputChannel{0, nullptr, nullptr, 0, 0, 0x61};
      return all ? 100000 : 0;
    }
  }
  std::lock_guard guard(board.outputLock);
  disarmOutput(board);
  board.output.channels[out::kDigitalChannel] = OutputChannel{0, nullptr, nullptr, 0, 0, 0x61};
  return 0;
}

}  // namespace drivers::pci
