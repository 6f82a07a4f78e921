// Analog output: the static DAC writes of the units and the board, DAC_MODE,
// and the board's waveform FIFO.
#include <algorithm>
#include <cstring>

#include "driver_contract/error_numbers.h"
#include "drivers/parallel_isa/unit_core.h"
#include "drivers/parallel_isa/unit_records.h"
#include "kernel/irql.h"
#include "kernel/pool.h"
#include "kernel/timing.h"
#include "vmm/memory.h"

namespace drivers::parallel_isa {
namespace {

namespace err = driver_contract::err;

// Drives the analog outputs two ways: single values go to a DAC register through dacWriteLocal,
// and the board can also play stored waveforms from a hardware FIFO. initializeDac has to run
// first, since it sets the sample shift and measures the FIFO, whose size limits the waveform
// blocks. Selectors, configurations and waveforms then collect in output_, and dacArm checks that
// they agree before it fills the FIFO. Probing, arming and the speed test each call dacDisarm
// before they write words.
constexpr std::uint32_t kDacRegister[] = {4, 6};
constexpr std::uint32_t kFifoData = 22;
constexpr std::uint32_t kMaxFifoProbe = 32'769;
constexpr char kWaveformText[] = "Unable allocate memory block in initializeDac.\r\n\r\nInsufficient resources.";
constexpr char kVxdWaveformText[] =
    "Unable to allocate required memory block in initializeDac function. Unsufficient memory.";

// Gives the pool release the same function type as vmm::HeapFree, so that either can be stored in
// a waveform's deleter.
void freePool(void* block) { ExFreePool(block); }
// DAC_STOP and DAC_STATUS on the board.
constexpr std::uint32_t kNotOnBoard = 128;
constexpr std::uint32_t kInconsistentUpdate = 101;
constexpr std::uint32_t kInconsistentClock = 106;

// Register 9 bit 0 and register 10 bits 1-2 per clock source.
struct ClockSourceRow {
  std::uint32_t source;
  std::uint16_t register9;
  // False leaves register 10 as it stands, as for source 2, which is chosen by register 9 alone.
  bool setsRegister10;
  std::uint16_t register10;
};
constexpr ClockSourceRow kClockSources[] = {
    {0, 0, true, 4}, {1, 0, true, 6}, {2, 1, false, 0}, {3, 0, true, 2}, {4, 0, true, 0},
};

}  // namespace

// A channel above 1 is dropped without an error, so a list in dacWriteMany goes on past such an
// entry. With a shift of 4, 0x8000 reaches the register as 0x800.
void UnitCore::dacWriteLocal(std::uint32_t channel, std::uint16_t value) {
  if (channel >= std::size(kDacRegister)) return;
  registers_.writeWord(kDacRegister[channel], static_cast<std::uint16_t>(value >> output_.dacShift));
}

// Only the board goes on to probe its FIFO and get waveform blocks; the other models need just the
// shift.
bool UnitCore::initializeDac() {
  output_.triggerDacAvailable = true;
  if (model_ != Model::IsaBoard) {
    output_.dacShift = (deviceType_ == 3 || deviceType_ == 4) ? 4 : 0;
    return true;
  }
  // Set before the probe, because dacCalcFifoSize disarms first and that may write the DACs
  // through dacWriteLocal.
  output_.dacShift = 4;
  registers_.soReg(20, 0, 7);
  dacCalcFifoSize();
  const std::size_t bytes = std::size_t{output_.fifoSize} * sizeof(std::uint16_t);
  for (std::size_t channel = 0; channel < 2; ++channel) {
    output_.waveform[channel].reset();
    output_.length[channel] = 0;
    void* block = vxdForms_ ? vmm::HeapAllocate(bytes) : ExAllocatePool(NonPagedPool, bytes);
    if (block == nullptr) {
      // A block already obtained for channel 0 stays. The failed channel keeps a null waveform,
      // which dacStart refuses.
      writeLastError_(vxdForms_ ? kVxdWaveformText : kWaveformText);
      return false;
    }
    using Block = std::unique_ptr<std::uint16_t[], WaveformFree>;
    // The deleter is picked by the same flag as the allocation, so each block returns to the heap
    // or pool it came from.
    output_.waveform[channel] = Block(static_cast<std::uint16_t*>(block),
                                      WaveformFree{vxdForms_ ? vmm::HeapFree : freePool});
  }
  return true;
}

// Stores the selectors from which dacGetFifoMode derives the FIFO mode; no register is touched
// here. A nonzero group is ignored without an error.
void UnitCore::dacMode(CommandRecord& record) {
  const std::uint32_t selector = record[DacMode::channel];
  const std::uint32_t value = record[DacMode::mode];
  // The units have no waveform output: any mode but 0 is refused, and a
  // refusal changes nothing.
  if (model_ == Model::Pelmora && value != 0) {
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  if (record[DacMode::group] != 0) return;
  switch (selector) {
    case 0:
      output_.selector0 = value;
      break;
    case 1:
      output_.triggerDacAvailable = value == 0;
      output_.selector1 = value;
      break;
    default:
      record.errorCode() = err::kBadParameter;
      break;
  }
}

void UnitCore::dacWriteMany(CommandRecord& record) {
  const std::uint32_t count = record[DacWriteMany::count];
  common::UserBufferLock channels(record[DacWriteMany::channels], count * 4);
  common::UserBufferLock values(record[DacWriteMany::values], count * 2);
  // A count of 0 passes whatever the locks say, and the loop then writes nothing.
  if (count != 0 && (!channels.ok() || !values.ok())) {
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t channel = 0;
    std::uint16_t value = 0;
    // Copied bytewise, since a caller's buffer need not be aligned for the element type.
    std::memcpy(&channel, channels.bytes().data() + i * 4, 4);
    std::memcpy(&value, values.bytes().data() + i * 2, 2);
    dacWriteLocal(channel, value);
  }
}

// The board's output FIFO: written word by word until the full mark shows;
// register 21 bit 0 says which register carries the marks and which way
// they read.
void UnitCore::dacCalcFifoSize() {
  dacDisarm();
  registers_.soReg(20, 0, 7);
  (void)registers_.read(24);
  const bool inverted = (registers_.read(21) & 1) != 0;
  const std::uint32_t statusRegister = inverted ? 21 : 24;
  // Stays 0 if the full mark never shows within the probe limit; dacStart then refuses every
  // count.
  output_.fifoSize = 0;
  output_.halfMark = 0;
  bool halfFound = false;
  for (std::uint32_t i = 0; i < kMaxFifoProbe; ++i) {
    registers_.writeWord(kFifoData, static_cast<std::uint16_t>(i));
    const std::uint8_t status = registers_.read(statusRegister);
    const bool half = ((status & 2) != 0) != inverted;
    const bool full = ((status & 4) != 0) != inverted;
    // In this polarity the last index at which bit 1 reads set is kept, so the value moves on with
    // the loop.
    if (!inverted && half) output_.halfMark = i;
    // In the inverted polarity the first index at which bit 1 reads set is kept, and halfFound
    // stops later words from replacing it.
    if (inverted && !half && !halfFound) {
      output_.halfMark = i;
      halfFound = true;
    }
    if (full) {
      // The index counts from 0: a full mark after word 2047 means 2048 words.
      output_.fifoSize = i + 1;
      break;
    }
  }
  dacDisarm();
}

// Gives 0 when selector 0 is not 1, 1 when only selector 0 is 1, and with both at 1 either 3 for
// identical waveforms or 2 for different ones, which must be interleaved.
std::uint32_t UnitCore::dacGetFifoMode() const {
  if (output_.selector0 != 1) return 0;
  if (output_.selector1 != 1) return 1;
  // The lengths are compared first, so the content check never reads past the second waveform's
  // loaded samples.
  const bool same = output_.length[0] == output_.length[1] &&
                    std::equal(output_.waveform[0].get(), output_.waveform[0].get() + output_.length[0],
                               output_.waveform[1].get());
  return same ? 3 : 2;
}

// The mode sits in bits 1-2 and the update flag in bit 7: mode 2 with the flag gives 0x84.
void UnitCore::dacSetFifoControl(std::uint32_t mode, bool updateFlag) {
  registers_.soReg(9, static_cast<std::uint16_t>((updateFlag ? 0x80 : 0) | (mode & 3) << 1), 0x86);
}

void UnitCore::dacHaltFifo() {
  // Read from the shadow before the next call clears these bits; the old mode decides which DACs
  // are written afterwards.
  const std::uint32_t mode = (registers_.shadow(9) >> 1) & 3;
  dacSetFifoControl(0, false);
  if (mode == 1) {
    dacWriteLocal(0, 0x900);
  } else if (mode == 2 || mode == 3) {
    dacWriteLocal(1, 0x800);
    dacWriteLocal(0, 0x900);
  }
}

void UnitCore::dacResetFifo() {
  // Bit 6 goes high, low, high. Bit 0 is held clear throughout, which also undoes clock source 2,
  // so dacArm selects its source after the reset.
  registers_.soReg(9, 0x40, 0x41);
  registers_.soReg(9, 0, 0x41);
  registers_.soReg(9, 0x40, 0x41);
}

void UnitCore::dacDisarm() {
  if (model_ != Model::IsaBoard) return;
  dacHaltFifo();
  dacResetFifo();
}

// Programs the sample clock divider and writes the period really obtained back into both
// arguments. For 1 ms 550 ns the 10 MHz base gives a count of 10006, and the caller gets 1 ms 600
// ns.
void UnitCore::dacSetPeriod(std::uint32_t& msWord, std::uint32_t& nsWord) {
  std::uint64_t ms = msWord;
  std::uint64_t ns = nsWord;
  if (ms > 999'999 && ns != 0) {
    ms = 1'000'000;
    ns = 0;
  }
  if (ms == 0 && ns < 1'000) ns = 1'000;
  // Mode 2 sends two words per sample period, so the clock must run at twice the rate. The
  // selectors and waveforms as they stand at this call decide.
  const bool alternating = dacGetFifoMode() == 2;
  if (alternating) {
    // Carries the odd millisecond into the nanoseconds before halving: 5 ms becomes 2 ms 500,000
    // ns.
    if (ms % 2 != 0) ns += 1'000'000;
    ns /= 2;
    ms /= 2;
  }
  std::uint64_t base = 100'000;
  std::uint16_t code = 3;
  // The fastest base whose count fits 16 bits is taken: just under 6 ms needs about 60,000 counts
  // at 10 MHz, and just under 51 ms about 51,000 at 1 MHz.
  if (ms < 6) {
    base = 10'000'000;
    code = 0;
  } else if (ms < 51) {
    base = 1'000'000;
    code = 2;
  }
  registers_.soReg(3, static_cast<std::uint16_t>(code << 6), 0xC0);
  std::uint64_t count = ((base / 100'000) * ns + 5'000) / 10'000 + (base / 1'000) * ms;
  // At the 100 kHz base the upper limit caps the period at 655 ms 350,000 ns.
  count = std::clamp<std::uint64_t>(count, 2, 65'535);
  ms = count / (base / 1'000);
  ns = (count % (base / 1'000)) * (1'000'000'000 / base);
  if (alternating) {
    // Back to the period of a whole sample pair, with the overflow carried: 2 ms 500,000 ns
    // doubles to 4 ms 1,000,000 ns and is returned as 5 ms.
    ns *= 2;
    ms *= 2;
    if (ns > 999'999) {
      ms += ns / 1'000'000;
      ns %= 1'000'000;
    }
  }
  msWord = static_cast<std::uint32_t>(ms);
  nsWord = static_cast<std::uint32_t>(ns);
  // The lock spans all four writes so the two count bytes stay together, low byte first: 10006
  // goes out as 0x16, then 0x27.
  const Registers::Guard guard(registers_.lock());
  registers_.write(15, 0x3A);
  registers_.write(15, 0x34);
  registers_.write(12, static_cast<std::uint8_t>(count));
  registers_.write(12, static_cast<std::uint8_t>(count >> 8));
}

void UnitCore::dacConfigure(CommandRecord& record) {
  const std::uint32_t channel = record[DacChannel::channel];
  if (record[DacConfig::group] != 0 || channel > 1) return;
  if (record[DacConfig::mode] == 1 || (record[DacConfig::triggerSource] & 0xFFFF) == 1) {
    record.errorCode() = kNotOnBoard;
    return;
  }
  // Runs before the copy, so the stored configuration holds the rounded period that
  // dacTestSystemConf later compares.
  dacSetPeriod(record[DacConfig::periodMs], record[DacConfig::periodNs]);
  std::copy_n(record.word.begin(), output_.config[channel].size(), output_.config[channel].begin());
}

// Only loads the waveform into memory; dacArm sends it to the FIFO.
void UnitCore::dacStart(CommandRecord& record) {
  const std::uint32_t channel = record[DacStart::channel];
  const std::uint32_t count = record[DacStart::samples];
  if (record[DacStart::group] != 0 || channel > 1) return;
  // No block (the open could not have one): no waveform fits.
  if (count == 0 || count > output_.fifoSize || !output_.waveform[channel]) {
    record.errorCode() = err::kBadCount;
    return;
  }
  common::UserBufferLock samples(record[DacStart::buffer], count * 2);
  if (!samples.ok()) {
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t value = 0;
    std::memcpy(&value, samples.bytes().data() + i * 2, 2);
    // Stored already shifted, because dacArm writes these words to the FIFO without going through
    // dacWriteLocal.
    output_.waveform[channel][i] = static_cast<std::uint16_t>(value >> output_.dacShift);
  }
  // Set last, so a refused call leaves the earlier length in place.
  output_.length[channel] = count;
}

// Modes 2 and 3 run both channels from one clock and one FIFO, so their settings must match. The
// first mismatch found picks the error number.
std::uint32_t UnitCore::dacTestSystemConf() {
  if (output_.selector0 == 0 && output_.selector1 == 1) return kInconsistentUpdate;
  const std::uint32_t mode = dacGetFifoMode();
  if (mode != 2 && mode != 3) return err::kNone;
  const auto& a = output_.config[0];
  const auto& b = output_.config[1];
  // Interleaving doubles the words: with a half mark of 1024, 1025 samples per channel are
  // refused.
  if (mode == 2 && output_.length[0] > output_.halfMark) return err::kBadCount;
  if (output_.length[0] != output_.length[1]) return err::kBadCount;
  if (a[DacConfig::periodMs.index] != b[DacConfig::periodMs.index] ||
      a[DacConfig::periodNs.index] != b[DacConfig::periodNs.index]) {
    return err::kBadPeriod;
  }
  if (a[DacConfig::mode.index] != b[DacConfig::mode.index]) return kInconsistentUpdate;
  if (a[DacConfig::triggerSource.index] != b[DacConfig::triggerSource.index]) return err::kBadTriggerSource;
  if (a[DacConfig::clockSource.index] != b[DacConfig::clockSource.index]) return kInconsistentClock;
  return err::kNone;
}

void UnitCore::dacSetClockSource(std::uint32_t source) {
  const ClockSourceRow* row = std::ranges::find(kClockSources, source, &ClockSourceRow::source);
  // A source outside the table clears bit 0 of register 9 and passes its own bits 1-2 to register
  // 10.
  if (row == std::end(kClockSources)) {
    registers_.soReg(9, 0, 1);
    registers_.soReg(10, static_cast<std::uint16_t>(source), 0x06);
    return;
  }
  registers_.soReg(9, row->register9, 1);
  if (row->setsRegister10) registers_.soReg(10, row->register10, 0x06);
}

void UnitCore::dacArm(CommandRecord& record) {
  if (record[DacArm::group] != 0) return;
  if (const std::uint32_t error = dacTestSystemConf()) {
    record.errorCode() = error;
    return;
  }
  dacDisarm();
  const std::uint32_t mode = dacGetFifoMode();
  // Channel 0's configuration stands for both, as the check above has found them equal in modes 2
  // and 3.
  dacSetFifoControl(mode, output_.config[0][DacConfig::mode.index] == 2);
  {
    const Registers::Guard guard(registers_.lock());
    // In mode 2 the words alternate, channel 1 before channel 0 for each index.
    for (std::uint32_t i = 0; i < output_.length[0]; ++i) {
      registers_.writeWord(kFifoData, output_.waveform[1][i]);
      if (mode == 2) registers_.writeWord(kFifoData, output_.waveform[0][i]);
    }
  }
  // Selected only once the FIFO holds its words.
  dacSetClockSource(output_.config[0][DacConfig::clockSource.index]);
}

// Returns words per second: 1,000 words in 500 ticks of a 1 MHz counter give 2,000,000. The count
// is cut to the FIFO's size, and 0 comes back when there is nothing to write.
std::uint32_t UnitCore::dacTestFifoOutputSpeed(std::uint32_t count) {
  const std::uint32_t n = std::min(count, output_.fifoSize);
  if (n == 0) return 0;
  // A ramp, so the output shows the test ran.
  std::vector<std::uint16_t> scratch(output_.fifoSize);
  for (std::size_t i = 0; i < scratch.size(); ++i) scratch[i] = static_cast<std::uint16_t>(i);
  dacDisarm();
  LARGE_INTEGER frequency{};
  LARGE_INTEGER begin{};
  LARGE_INTEGER end{};
  {
    const Registers::Guard guard(registers_.lock());
    begin = KeQueryPerformanceCounter(&frequency);
    for (std::uint32_t i = 0; i < n; ++i) registers_.writeWord(kFifoData, scratch[i]);
    end = KeQueryPerformanceCounter(nullptr);
  }
  dacDisarm();
  // At least one tick, so a run shorter than the counter's resolution does not divide by zero.
  const std::uint64_t ticks = std::max<std::uint64_t>(static_cast<std::uint32_t>(end.QuadPart - begin.QuadPart), 1);
  return static_cast<std::uint32_t>(std::uint64_t{n} * static_cast<std::uint64_t>(frequency.QuadPart) / ticks);
}

}  // namespace drivers::parallel_isa
