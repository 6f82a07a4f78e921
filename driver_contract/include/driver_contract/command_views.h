// The words of the command record by name, one struct per command (or per
// group of commands that read the same words). This is the one place that
// says which word carries what; the library's encoders, the drivers'
// handlers and the tests all write record[DacConfig::periodMs] and never a
// number. Words a command does not name are left as they came.
#pragma once

#include "driver_contract/command_record.h"

namespace driver_contract {

// Inline: driver_contract::AdcConfig names a view, and an engine brings in
// every view name at once with `using namespace driver_contract::record_views`.
inline namespace record_views {

// A word of the record; refuses, at compile time, a number past its end.
consteval RecordWord recordWord(std::size_t index) {
  if (index >= kRecordWords) throw "a command record has 26 words";
  return RecordWord{index};
}

// REG_READ, REG_WRITE.
struct RegisterAccess {
  static constexpr RecordWord index = recordWord(1);  // register index or offset (low 16 bits)
  static constexpr RecordWord value = recordWord(2);  // in for a write, out for a read
  static constexpr RecordWord space = recordWord(3);  // 1: a parallel-port register
};

// DIO_WRITE, DIO_READ.
struct DigitalIo {
  static constexpr RecordWord value = recordWord(1);  // in for a write, out for a read
  static constexpr RecordWord group = recordWord(2);
  static constexpr RecordWord port = recordWord(3);
  static constexpr RecordWord subKind = recordWord(4);
  static constexpr RecordWord mask = recordWord(5);
};

// ADC_CONFIG. The scan sequence and the trigger block are tokens of the
// caller's buffers (scan_entry.h, EventRecord below).
struct AdcConfig {
  static constexpr RecordWord acqMode = recordWord(1);
  static constexpr RecordWord preCount = recordWord(2);   // samples
  static constexpr RecordWord postCount = recordWord(3);  // samples
  static constexpr RecordWord periodMs = recordWord(4);
  static constexpr RecordWord periodNs = recordWord(5);  // with an external clock its divisor
  static constexpr RecordWord scanSequence = recordWord(10);
  static constexpr RecordWord chanCount = recordWord(11);
  static constexpr RecordWord clockSource = recordWord(12);
  static constexpr RecordWord prePeriodMs = recordWord(13);
  static constexpr RecordWord prePeriodNs = recordWord(14);
  static constexpr RecordWord triggerBlock = recordWord(22);
};

// ADC_START.
struct AdcStart {
  static constexpr RecordWord bufferSamples = recordWord(1);  // 16-bit samples
  static constexpr RecordWord flags = recordWord(2);
  static constexpr RecordWord buffer = recordWord(3);
  // A VxD's: the ring-0 handle of the caller's event to set when the transfer ends (0: none).
  static constexpr RecordWord clientEvent = recordWord(4);
  static constexpr std::uint32_t kCycle = 0x1;  // reuse the buffer from its start when full
  static constexpr std::uint32_t kLastSampleMode = 0x2;  // the portable units' last-sample mode from the start
};

// ADC_STATUS.
struct AdcStatus {
  static constexpr RecordWord transferred = recordWord(1);  // samples
  static constexpr RecordWord status = recordWord(2);
  // The portable units' own: scans acquired that did not reach the caller's buffer.
  static constexpr RecordWord pending = recordWord(3);
};

// ADC_STATUS_CHG.
struct AdcStatusChange {
  static constexpr RecordWord timeoutMs = recordWord(1);
  static constexpr RecordWord timedOut = recordWord(2);  // 1 when the time-out expired first
};

// CTR_READ.
struct CounterRead {
  static constexpr RecordWord group = recordWord(1);
  static constexpr RecordWord counter = recordWord(6);
  static constexpr RecordWord count = recordWord(7);
};

// ADC_CHAN_OPT: the channel option, and the counter-and-timer option of the
// boards.
struct ChannelOption {
  static constexpr RecordWord set = recordWord(1);  // 1 set, 0 get
  static constexpr RecordWord first = recordWord(2);
  static constexpr RecordWord last = recordWord(3);
  static constexpr RecordWord entry = recordWord(4);  // a module table's entry (Tremolux type-25 modules)
  static constexpr RecordWord option = recordWord(5);
  static constexpr RecordWord value = recordWord(6);  // in for set, out for get
};

// DAC_MODE.
struct DacMode {
  static constexpr RecordWord group = recordWord(1);
  static constexpr RecordWord channel = recordWord(2);
  static constexpr RecordWord mode = recordWord(3);  // bit 2 the channel's option
};

// DAC_WRITE_MANY: three arrays by token and their length.
struct DacWriteMany {
  static constexpr RecordWord groups = recordWord(1);
  static constexpr RecordWord channels = recordWord(2);
  static constexpr RecordWord values = recordWord(3);
  static constexpr RecordWord count = recordWord(4);
};

// DAC_CONFIG.
struct DacConfig {
  static constexpr RecordWord group = recordWord(1);
  static constexpr RecordWord mode = recordWord(3);
  static constexpr RecordWord updateCount = recordWord(4);
  static constexpr RecordWord periodMs = recordWord(5);
  static constexpr RecordWord periodNs = recordWord(6);
  static constexpr RecordWord triggerSource = recordWord(7);  // bit 16 the edge
  static constexpr RecordWord clockSource = recordWord(8);
};

// DAC_START.
struct DacStart {
  static constexpr RecordWord group = recordWord(1);
  static constexpr RecordWord channel = recordWord(2);
  static constexpr RecordWord samples = recordWord(3);
  static constexpr RecordWord buffer = recordWord(5);
};

// DAC_ARM.
struct DacArm {
  static constexpr RecordWord group = recordWord(1);
};

// DAC_STATUS.
struct DacStatus {
  static constexpr RecordWord samplesOutput = recordWord(3);
  static constexpr RecordWord status = recordWord(4);
  static constexpr RecordWord samplesCopied = recordWord(5);
};

// VYX_TEST.
struct VyxTest {
  static constexpr RecordWord test = recordWord(1);
  static constexpr RecordWord argument = recordWord(2);
  static constexpr RecordWord ran = recordWord(3);  // 1 when the test exists and ran
  static constexpr RecordWord result = recordWord(4);
};

// VYX_ONLINE.
// SET_OPTION: the result also goes to word 0.
struct SetOption {
  static constexpr RecordWord option = recordWord(1);
  static constexpr RecordWord value = recordWord(2);
};

struct Online {
  static constexpr RecordWord answers = recordWord(1);
};

// ADC_HWINFO.
struct HardwareInfo {
  static constexpr RecordWord position = recordWord(1);
  static constexpr RecordWord channel = recordWord(2);
  static constexpr RecordWord textBuffer = recordWord(3);
  static constexpr RecordWord selector = recordWord(4);
  static constexpr RecordWord value = recordWord(5);
};

// CAL_CONFIG. Word 1 is read by each operation in its own way.
struct CalConfig {
  static constexpr RecordWord channel = recordWord(1);       // get and set constants
  static constexpr RecordWord serialNumber = recordWord(1);  // save the factory table
  static constexpr RecordWord dacSelection = recordWord(1);  // reference and trigger DACs
  static constexpr RecordWord gainCode = recordWord(2);
  static constexpr RecordWord tableSelection = recordWord(3);  // table and polarity of an entry
  static constexpr RecordWord gainConstant = recordWord(4);
  static constexpr RecordWord offsetConstant = recordWord(5);
  static constexpr RecordWord referenceValue = recordWord(5);
  static constexpr RecordWord table = recordWord(6);  // 0 factory, 1 user
  static constexpr RecordWord operation = recordWord(8);
  static constexpr RecordWord guard = recordWord(10);
};

// CAL_CONFIG of the units whose calibration lives in card images.
struct ImageCalConfig {
  static constexpr RecordWord channel = recordWord(1);
  static constexpr RecordWord gainCode = recordWord(2);
  static constexpr RecordWord bipolar = recordWord(3);
  static constexpr RecordWord gainConstant = recordWord(4);  // in or out
  static constexpr RecordWord offsetConstant = recordWord(5);
  static constexpr RecordWord rawSwitch = recordWord(6);
  static constexpr RecordWord inputMode = recordWord(7);
  static constexpr RecordWord operation = recordWord(8);
  static constexpr RecordWord imageAddress = recordWord(9);  // out
  static constexpr RecordWord subSelector = recordWord(10);
};

// DEV_DSP_CMDS: calibration in memory.
struct DspCommand {
  static constexpr RecordWord operation = recordWord(1);
  static constexpr RecordWord channelGain = recordWord(2);    // channel << 16 | gain code
  static constexpr RecordWord polarityTable = recordWord(3);  // polarity << 16 | table
  static constexpr RecordWord value = recordWord(4);
};

// BLOCK_MEM_IO.
struct BlockMemIo {
  static constexpr RecordWord operation = recordWord(1);
  static constexpr RecordWord kind = recordWord(2);
  static constexpr RecordWord selector = recordWord(3);
  static constexpr RecordWord address = recordWord(4);
  static constexpr RecordWord count = recordWord(5);
  static constexpr RecordWord buffer = recordWord(6);
};

// DEBUG_LOG.
struct DebugLogRequest {
  static constexpr RecordWord flags = recordWord(1);
  static constexpr RecordWord newMask = recordWord(2);
  static constexpr RecordWord bufferSize = recordWord(3);
  static constexpr RecordWord buffer = recordWord(4);
  static constexpr RecordWord copied = recordWord(5);
  static constexpr RecordWord unread = recordWord(6);
};

// DDVER.
struct DriverVersion {
  static constexpr RecordWord buffer = recordWord(1);  // token of the caller's text buffer
  static constexpr RecordWord size = recordWord(2);    // its size in bytes
  static constexpr RecordWord copied = recordWord(3);  // characters copied
  static constexpr RecordWord version = recordWord(4);
};

// DEV_DSP_CMDS of the signal-processor units.
struct DspMemoryCommand {
  static constexpr RecordWord subCommand = recordWord(1);
  static constexpr RecordWord selector = recordWord(2);
  static constexpr RecordWord address = recordWord(3);  // low 16 bits; some sub-commands answer here
  static constexpr RecordWord value = recordWord(4);    // in or out
};

// ADC_CONFIG as the signal-processor units read it, besides the words of
// AdcConfig: the trigger words and the per-trigger-channel arrays (tokens).
struct DspAdcConfig {
  static constexpr RecordWord triggerSource = recordWord(6);   // bit 16 rising edge
  static constexpr RecordWord triggerLevel = recordWord(7);    // or a token, by source
  static constexpr RecordWord hysteresis = recordWord(8);      // or a token, by source
  static constexpr RecordWord polarities = recordWord(15);     // bytes
  static constexpr RecordWord triggerCount = recordWord(16);
  static constexpr RecordWord gains = recordWord(17);          // bytes
  static constexpr RecordWord operatorText = recordWord(18);
  static constexpr RecordWord channels = recordWord(19);       // 16-bit
  static constexpr RecordWord pack = recordWord(20);
  static constexpr RecordWord senses = recordWord(21);         // bytes, or a 32-bit value by source
};

}  // namespace record_views

}  // namespace driver_contract
