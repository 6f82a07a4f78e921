// Analog output of the Pxm46 option: direct values, and static waveforms
// loaded whole into the option's memory at arm; there is no output thread.
#include <algorithm>
#include <cstring>

#include "driver_contract/acquisition_codes.h"
#include "driver_contract/error_numbers.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

namespace output_trigger = driver_contract::output_trigger;

namespace err = driver_contract::err;

constexpr std::uint32_t kBadMode = 101;
constexpr std::uint32_t kBadClock = 27;
constexpr std::uint32_t kBadUpdateMode = 33;
constexpr std::uint32_t kNotEnoughMemory = 140;
constexpr std::uint32_t kSizesDiffer = 141;
// Set in the output status by dacArm as its last state change, and cleared by dacDisarm.
constexpr std::uint32_t kArmedBit = 1;
// Set once dacStart holds a locked buffer and cleared by dacStop; disarming leaves it alone.
constexpr std::uint32_t kBufferBit = 4;
constexpr std::uint32_t kStaticMode = 1;
constexpr std::uint32_t kDynamicMode = 2;
constexpr std::uint32_t kOutputLog = logcat::kDispatch | logcat::kInfo;

// Option-port commands.
constexpr std::uint8_t kOptionSelect = 8;
constexpr std::uint8_t kOptionRelease = 9;
constexpr std::uint8_t kOptionLimit = 6;
constexpr std::uint8_t kOptionDownload = 4;

// Sets the error itself, so a handler just returns when this is false.
bool capable(Unit& unit, Record& record) {
  if (engineOf(unit).caps.analogOutput) return true;
  record.errorCode() = err::kNotSupportedBoard;
  return false;
}

// The channel must hold a buffer: the pointer is not checked here. Callers go through isStatic
// first.
const std::uint16_t* samplesOf(const OutputChannel& channel) {
  return reinterpret_cast<const std::uint16_t*>(channel.buffer->bytes().data());
}

bool isStatic(const OutputChannel& channel) { return channel.mode == kStaticMode && channel.buffer != nullptr; }

// Raises the value 4 in the master clock register and drops it again; both writes are needed for
// one reset pulse.
void resetOption(Unit& unit) {
  writeMasterClock(unit, 4);
  writeMasterClock(unit, 0);
}

// Each static output's buffer must hold one waveform, and the interleaved
// waveforms together must fit the option's memory.
std::uint32_t dacSetupBuffer(Unit& unit) {
  OutputState& out = engineOf(unit).output;
  std::uint32_t statics = 0;
  std::uint32_t firstSize = 0;
  for (const OutputChannel& channel : out.channels) {
    // An output that has a mode but no buffer takes no part and is no error.
    if (channel.buffer == nullptr) continue;
    // dacMode accepts mode 2, so the refusal comes here, at arm time, and only for an output that
    // also has a buffer.
    if (channel.mode == kDynamicMode) {
      unit.log().print(kOutputLog, "dacSetupBuffer: Dynamic mode not allowed \r\n");
      return kBadMode;
    }
    if (channel.mode != kStaticMode) continue;
    // The first static output sets the size that the others must match.
    if (statics == 0) firstSize = channel.size;
    if (channel.size != firstSize) return kSizesDiffer;
    ++statics;
  }
  if (statics == 0) {
    unit.log().print(kOutputLog, "mode error 4 -- No Waveform defined\r\n");
    return kBadMode;
  }
  // Also keeps the division below from dividing by zero.
  if (firstSize == 0 || out.waveformLength == 0) {
    unit.log().print(kOutputLog, "mode error 5 - Waveform Buffer Size is zero\r\n");
    return kBadMode;
  }
  // Counts samples over all static outputs: two outputs with an update count of 1000 give 2000.
  out.stopCount = statics * out.updateCount;
  // The quotient is zero just when the waveform is longer than the buffer: 1000 / 2000 is 0, 2000
  // / 1000 is 2. The length is shared and comes from the latest dacStart, so it can exceed the
  // size common to the static outputs. The interleaving loop relies on this check to stay inside
  // each buffer.
  const bool perOutputShort = firstSize / out.waveformLength == 0;
  // Widened to 64 bits because a 32-bit product could wrap: a length of 0x40000000 on four outputs
  // would come out as 0 and pass.
  const bool tooLong = std::uint64_t{out.waveformLength} * statics > kOptionMemorySamples;
  if (perOutputShort || tooLong) {
    unit.log().print(kOutputLog, "dacSetupBuffer: Not enough memory \r\n");
    return kNotEnoughMemory;
  }
  return 0;
}

// Interleaves the static waveforms into the staging vector, then selects the option, programs the
// sample limit, downloads the samples and pads the rest of its memory with zeros. dacSetupBuffer
// must have passed first, since sizes and buffers are taken as checked. The lock spans the whole
// dialogue so that no other register access gets between its steps.
void setupAndPrimeOutputBuffer(Unit& unit) {
  OutputState& out = engineOf(unit).output;
  RegisterLock lock(unit);
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: Waveform size= %d\r\n",
                   static_cast<int>(out.waveformLength));
  if (probePxm46(unit) != kPxm46Answer) {
    unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: Pxm46 not found \r\n");
    return;
  }
  // Clearing keeps the capacity reserved by the engine's constructor, and dacSetupBuffer has
  // bounded the total by the same figure, so the loop below does not reallocate.
  out.staging.clear();
  std::uint8_t running = 0;
  // Sample 0 of each static output comes first, in channel order, then sample 1 of each. Outputs 0
  // and 2 give a0, c0, a1, c1.
  for (std::uint32_t i = 0; i < out.waveformLength; ++i) {
    for (const OutputChannel& channel : out.channels) {
      if (!isStatic(channel)) continue;
      out.staging.push_back(samplesOf(channel)[i]);
      running = static_cast<std::uint8_t>((running | 8) << 1);
    }
  }
  const auto staged = static_cast<std::uint32_t>(out.staging.size());
  out.staged = staged;
  const auto enable = static_cast<std::uint8_t>(0x03 | (running & 0xF0));
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: Buffer has been interleaved, enableMask=%02x\r\n", enable);
  resetOption(unit);
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: Pxm46 has been Reset...\r\n");
  writeOptionData(unit, enable);
  writeOptionCommand(unit, kOptionSelect);
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: In JP7SEL mode...\r\n");
  writeOptionData(unit, kOptionLimit);
  // Sends the count as three bytes, lowest first: 0x012345 goes out as 0x45, 0x23, 0x01.
  for (int shift = 0; shift < 24; shift += 8) writeOptionData(unit, static_cast<std::uint8_t>(staged >> shift));
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: Limit Programmed, Get Status...\r\n");
  writeOptionData(unit, 0);
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: Status = %04x\r\n", readOptionData(unit));
  writeOptionData(unit, kOptionDownload);
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: Now download the data (%d) samples ...\r\n",
                   static_cast<int>(staged));
  for (std::uint16_t sample : out.staging) writeCommandData16(unit, sample);
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: Fill remaining (%d) samples with 0's...\r\n",
                   static_cast<int>(kOptionMemorySamples - staged));
  // The download covers the full option memory on each arm, so no samples of an earlier, longer
  // waveform stay behind.
  for (std::uint32_t i = staged; i < kOptionMemorySamples; ++i) writeCommandData16(unit, 0);
  writeOptionCommand(unit, kOptionRelease);
  unit.log().print(kOutputLog, "setupAndPrimeOutputBuffer: DONE - Samples Downloaded =%d \r\n",
                   static_cast<int>(out.stopCount));
}

}  // namespace

// Resets and selects the option, reads one byte of answer and releases it; the caller compares the
// byte with kPxm46Answer. The reset is a side effect, so probe before programming the option, not
// after.
std::uint8_t probePxm46(Unit& unit) {
  RegisterLock lock(unit);
  resetOption(unit);
  writeOptionData(unit, 1);
  writeOptionCommand(unit, kOptionSelect);
  writeOptionData(unit, 0);
  const std::uint8_t answer = readOptionData(unit);
  writeOptionCommand(unit, kOptionRelease);
  return answer;
}

void dacMode(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  if (record[DacMode::group] == 2) {
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  if (record[DacMode::group] != 0) {
    record.errorCode() = err::kBadGroup;
    return;
  }
  // Bounds the channel before it is used as an index below.
  if (record[DacMode::channel] >= engine.caps.outputs) {
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  // Bit 2 of the request is a separate flag, carried over to bit 1 of the control word. A request
  // of 5 means mode 1 with the flag: a control of 0x21 becomes 0x23.
  const std::uint32_t mode = record[DacMode::mode] & ~4u;
  if (mode > 2) {
    record.errorCode() = kBadMode;
    return;
  }
  OutputChannel& channel = engine.output.channels[record[DacMode::channel]];
  channel.mode = mode;
  channel.control = static_cast<std::uint16_t>(channel.control & ~2u);
  if ((record[DacMode::mode] & 4) != 0) channel.control |= 2;
  // Bit 0 is cleared only in the word written. The stored control keeps it, and dacArm later
  // writes the stored word: 0x23 is kept while 0x22 is sent.
  writeDacControl(unit, static_cast<std::uint16_t>(channel.control & ~1u));
}

// Output numbers outside 0..3 are refused with 16 before anything is written.
void dacWriteMany(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  const std::uint32_t n = record[DacWriteMany::count];
  // Also bounds the byte counts of the three locks below.
  if (n < 1 || n > engine.caps.outputs) {
    unit.log().print(kOutputLog, "DacWriteMany -- ERROR -- Invalid Dac Channel");
    record.errorCode() = err::kBadParameter;
    return;
  }
  // The three lists are parallel caller arrays: 32-bit groups, 32-bit output numbers and 16-bit
  // values. Their locks last until the handler returns.
  common::UserBufferLock types(record[DacWriteMany::groups], n * 4);
  common::UserBufferLock outputs(record[DacWriteMany::channels], n * 4);
  common::UserBufferLock values(record[DacWriteMany::values], n * 2);
  if (!types.ok() || !outputs.ok() || !values.ok()) {
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  const auto* type = reinterpret_cast<const std::uint32_t*>(types.bytes().data());
  const auto* output = reinterpret_cast<const std::uint32_t*>(outputs.bytes().data());
  const auto* value = reinterpret_cast<const std::uint16_t*>(values.bytes().data());
  // One pass checks the whole list and a second one writes it, so a bad group, number or mode in
  // the last entry leaves the earlier outputs unwritten as well.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (type[i] != 0) {
      unit.log().print(kOutputLog, "DacWriteMany -- ERROR -- Invalid Dac Type");
      record.errorCode() = err::kBadGroup;
      return;
    }
    if (output[i] >= kOutputCount) {
      record.errorCode() = err::kBadParameter;
      return;
    }
    // A direct value is taken only in mode 0; an output set up for a waveform is refused.
    if (engine.output.channels[output[i]].mode != 0) {
      unit.log().print(kOutputLog, "DacWriteMany -- ERROR -- Not in Voltage Mode\n\r");
      record.errorCode() = kBadMode;
      return;
    }
  }
  // Writes go in list order, so an output named twice ends with its later value.
  for (std::uint32_t i = 0; i < n; ++i) {
    unit.log().print(kOutputLog, "DacWriteMany -- OUTPUT -- <channel=%d, value=%04x>\n\r", static_cast<int>(output[i]),
                     value[i]);
    writeDacSetting(unit, output[i], value[i]);
  }
}

void dacConfigure(Unit& unit, Record& record) {
  OutputState& out = engineOf(unit).output;
  if (!engineOf(unit).caps.analogOutput) {
    unit.log().print(kOutputLog, "dacConfigure: No Analog Outputs - Not Capable \r\n");
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  if (record[DacConfig::group] != 0) {
    record.errorCode() = err::kBadGroup;
    return;
  }
  out.updateMode = record[DacConfig::mode];
  if (out.updateMode > 2) {
    record.errorCode() = kBadUpdateMode;
    return;
  }
  out.updateCount = record[DacConfig::updateCount];
  // An update count of zero is accepted only with update mode 2.
  if (out.updateCount == 0 && out.updateMode <= 1) {
    record.errorCode() = err::kBadCount;
    return;
  }
  // Bit 16 is dropped before the range check, so it neither causes a refusal nor reaches the
  // comparisons in dacArm.
  out.triggerSource = record[DacConfig::triggerSource] & ~0x10000u;
  if (out.triggerSource > output_trigger::kWithAcquisition) {
    record.errorCode() = err::kBadTriggerSource;
    return;
  }
  out.clockSource = record[DacConfig::clockSource];
  switch (out.clockSource & 0xFF) {
    case 0: {
      // Turns the period into steps of 10 microseconds, rounding the nanosecond part to the
      // nearest step. With 1 ms and 25000 ns that is 3 + 100 = 103 steps, and the stored divisor
      // is 102. The 64-bit sum keeps large periods from wrapping past the range check.
      const std::uint64_t divisor = (std::uint64_t{record[DacConfig::periodNs]} + 5000) / 10000 +
                                    std::uint64_t{record[DacConfig::periodMs]} * 100;
      // A zero period stays 0; subtracting one would wrap to a huge value and be refused.
      const std::uint64_t value = divisor == 0 ? 0 : divisor - 1;
      if (value > 0xFFFF) {
        record.errorCode() = err::kBadPeriod;
        return;
      }
      out.divisor = static_cast<std::uint16_t>(value);
      break;
    }
    // These sources take no period, so the stored divisor is left as it was.
    case 2:
    case 3:
      break;
    default:
      record.errorCode() = kBadClock;
      break;
  }
}

void dacStart(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  OutputState& out = engine.output;
  if (!capable(unit, record)) return;
  if (record[DacStart::group] == 2) {
    unit.log().print(kOutputLog, "dacStart: Digital Streaming - Not Capable \r\n");
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  if (record[DacStart::group] != 0) {
    record.errorCode() = err::kBadGroup;
    return;
  }
  if (record[DacStart::channel] >= engine.caps.outputs) {
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  if (record[DacStart::samples] == 0) {
    record.errorCode() = err::kNoSamples;
    return;
  }
  OutputChannel& channel = out.channels[record[DacStart::channel]];
  // The old buffer goes before the new one is locked. If that lock fails, the output is left
  // without a waveform and dacSetupBuffer passes over it.
  channel.buffer.reset();
  channel.size = 0;
  auto buffer = std::make_unique<common::UserBufferLock>(record[DacStart::buffer], record[DacStart::samples] * 2);
  if (!buffer->ok()) {
    unit.log().print(kOutputLog, "dacStart: Could not lock memory \r\n");
    record.errorCode() = err::kBufferNotLocked;
    return;
  }
  // The channel owns the lock from here on, beyond this request: dacArm reads the samples later.
  // The next dacStart on the channel or dacStop lets it go.
  channel.buffer = std::move(buffer);
  channel.size = record[DacStart::samples];
  // One length serves all outputs, so the latest dacStart decides it.
  out.waveformLength = record[DacStart::samples];
  out.status |= kBufferBit;
}

// Puts the outputs in a known idle state, checks the waveforms, programs clock and option memory,
// and only then starts or waits for the trigger. Being armed already is refused before dacDisarm
// runs, which would otherwise stop the active waveform.
void dacArm(Unit& unit, Record& record) {
  OutputState& out = engineOf(unit).output;
  if (record[DacArm::group] != 0) {
    unit.log().print(kOutputLog, "dacArm: Invalid Device Type \r\n");
    record.errorCode() = err::kBadGroup;
    return;
  }
  if ((out.status & kArmedBit) != 0) {
    unit.log().print(kOutputLog, "dacArm: Waveform already active \r\n");
    record.errorCode() = err::kOutputArmed;
    return;
  }
  if (!capable(unit, record)) return;
  dacDisarm(unit);
  out.error = 0;
  // Zero means the buffers fit together; anything else is already the error code to report.
  if (const std::uint32_t result = dacSetupBuffer(unit)) {
    unit.log().print(kOutputLog, "dacArm: Invalid Configuration \r\n");
    record.errorCode() = result;
    return;
  }
  RegisterLock lock(unit);
  writeDacControl(unit, 4);
  for (const OutputChannel& channel : out.channels) {
    // The stored control word goes out whole, including the bit 0 that dacMode and dacDisarm hold
    // back. Outputs in mode 0 stay as dacDisarm left them.
    if (channel.mode != 0) writeDacControl(unit, channel.control);
  }
  writeDacControl(unit, 4);
  // Picks the control word for the clock source and keeps it, because dacSoftTrig and dacDisarm
  // build their writes on it. Only source 0 uses the divisor.
  switch (out.clockSource & 0xFF) {
    case 0:
      out.select = (out.clockSource & 0x1000) != 0 ? 0x18 : 0x10;
      writeDacPacerDivisor(unit, out.divisor);
      break;
    case 2:
      out.select = 0x14;
      break;
    default:
      out.select = (out.clockSource & 0x100) == 0 ? 0x112 : 0x12;
      break;
  }
  setupAndPrimeOutputBuffer(unit);
  // An immediate trigger starts here: a select of 0x14 is written as 0x15. With the acquisition
  // trigger the word goes out without bit 0 and a flag is left for the acquisition side. With a
  // software trigger nothing is written until dacSoftTrig.
  if (out.triggerSource == output_trigger::kImmediate) {
    writeDacControl(unit, static_cast<std::uint16_t>(out.select | 0x11));
  } else if (out.triggerSource == output_trigger::kWithAcquisition) {
    writeDacControl(unit, out.select);
    out.startWithAcquisition = true;
  }
  out.status |= kArmedBit;
  out.error = 0;
  unit.log().print(kOutputLog, "dacArm: Starting Waveform output...\r\n");
}

void dacSoftTrig(Unit& unit, Record& record) {
  OutputState& out = engineOf(unit).output;
  if (!capable(unit, record)) return;
  if ((out.status & kArmedBit) == 0) {
    record.errorCode() = err::kOutputNotArmed;
    return;
  }
  if (out.triggerSource != output_trigger::kSoftware) {
    record.errorCode() = err::kBadTriggerSource;
    return;
  }
  // The same word that an immediate trigger writes in dacArm, so both start the output alike.
  writeDacControl(unit, static_cast<std::uint16_t>(out.select | 0x11));
}

// Takes back the acquisition trigger, then writes the select and each output's control word
// without the start bit. The buffers and their status bit survive, so a waveform can be armed
// again without a new dacStart. dacArm calls it too, so it must do no harm on an idle unit.
std::uint32_t dacDisarm(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  OutputState& out = engine.output;
  unit.log().print(kOutputLog, "dacDiarm: \r\n");
  if (!engine.caps.analogOutput) {
    unit.log().print(kOutputLog, "dacDisarm: No analog outputs \r\n");
    return err::kNotSupportedBoard;
  }
  out.startWithAcquisition = false;
  RegisterLock lock(unit);
  writeDacControl(unit, static_cast<std::uint16_t>(out.select | 0x10));
  for (const OutputChannel& channel : out.channels) {
    writeDacControl(unit, static_cast<std::uint16_t>(channel.control & ~1u));
  }
  // Clears bits 0 and 1 and leaves kBufferBit standing.
  out.status &= ~3u;
  return 0;
}

// Lets go of the locked buffers and writes no register, so an output that is running goes on until
// dacDisarm. That works because arming has copied the samples into the option's memory.
std::uint32_t dacStop(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  unit.log().print(kOutputLog, "dacStop: \r\n");
  if (!engine.caps.analogOutput) return err::kNotSupportedBoard;
  engine.output.status &= ~kBufferBit;
  for (OutputChannel& channel : engine.output.channels) {
    channel.buffer.reset();
    channel.size = 0;
  }
  return 0;
}

void dacDisarmCommand(Unit& unit, Record& record) { record.errorCode() = dacDisarm(unit); }
void dacStopCommand(Unit& unit, Record& record) { record.errorCode() = dacStop(unit); }

void dacGetStatus(Unit& unit, Record& record) {
  OutputState& out = engineOf(unit).output;
  if (!capable(unit, record)) return;
  // Reading the status consumes the stored error: a second call reports zero unless a new one was
  // set between.
  record.errorCode() = out.error;
  out.error = 0;
  record[DacStatus::status] = out.status;
  record[DacStatus::samplesOutput] = 0;
  record[DacStatus::samplesCopied] = 0;
}

}  // namespace drivers::portable::pelmora2000
