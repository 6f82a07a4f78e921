// Digital ports (the unit's 8255, the high-speed port, expansion ports),
// counters and timer outputs.
#include "driver_contract/error_numbers.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

namespace err = driver_contract::err;

constexpr std::uint32_t kBadOperation = 31;
constexpr std::uint32_t kBadDivisor = 37;
constexpr std::uint32_t kBadValue = 68;
constexpr std::uint32_t kBadOption = 67;
// Index of the record that stands for the four counters as a group; single counters are 0 to 3.
// kBothTimers plays the same part after timers 0 and 1.
constexpr std::uint32_t kAllCounters = 4;
constexpr std::uint32_t kBothTimers = 2;
constexpr std::uint32_t kDioLog = logcat::kDispatch | logcat::kInfo;

// Routing words sent before an 8255 access. The same port number, say 2, exists among the unit's
// ports and the expansion ports, and the last routing word decides which one is reached.
constexpr std::uint16_t kRoutingUnitPorts = 0x30;
constexpr std::uint16_t kRoutingExpansion = 0x32;

// Bits set in the mask come from value, the rest keep their cached state: cached 0x1234, value
// 0x00FF and mask 0x000F give 0x123F.
std::uint16_t merge(std::uint16_t cached, std::uint32_t value, std::uint32_t mask) {
  return static_cast<std::uint16_t>((value & mask) | (cached & ~mask));
}

// Builds the control word from the cached record. settingA is inverted, so zero sets bit 2 (value
// 4). Base 0x70 with settingA 0, edge 1 and run 1 gives 0x7D; an extra of 2 makes it 0x7F.
std::uint16_t counterCommand(const CounterRecord& c, std::uint16_t extra = 0) {
  std::uint16_t command = c.base | extra;
  if (c.settingA == 0) command |= 4;
  if (c.edge == 1) command |= 8;
  if (c.run == 1) command |= 1;
  return command;
}

// Counters 0 and 2 share the 0x50 word, 1 and 3 the 0x60 word. The flag is read from the lower
// counter of each pair, which works because option 0x2001 sets both members alike. The group index
// sends both words.
void writeCascadeWords(Unit& unit, std::uint32_t counter) {
  const auto& counters = engineOf(unit).digital.counters;
  if (counter == kAllCounters || counter % 2 == 0) {
    writeCtrTmrControl(unit, static_cast<std::uint16_t>(0x50 | (counters[0].cascade ? 1 : 0)));
  }
  if (counter == kAllCounters || counter % 2 == 1) {
    writeCtrTmrControl(unit, static_cast<std::uint16_t>(0x60 | (counters[1].cascade ? 1 : 0)));
  }
}

void writeCounter(Unit& unit, std::uint32_t counter, std::uint16_t extra = 0) {
  writeCascadeWords(unit, counter);
  writeCtrTmrControl(unit, counterCommand(engineOf(unit).digital.counters[counter], extra));
}

// One decoded option request. first and last are inclusive and arrive checked to lie within 0 to
// 3; the option functions may redirect them to a group record.
struct ChanOpt {
  bool set;
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t value;
};

// Counter options answer a get in the value word; the result is the error number.
std::uint32_t counterOption(Unit& unit, std::uint32_t option, ChanOpt& op, std::uint32_t& answer) {
  auto& counters = engineOf(unit).digital.counters;
  // The run options also accept 2, which sends a command bit without being stored as the run
  // state. Other counter options take 0 or 1.
  const std::uint32_t maxValue = (option == 0x2003 || option == 0x2004) ? 2 : 1;
  if (op.set && op.value > maxValue) return kBadValue;
  // Redirects the request to the group record, whatever range the caller gave, and takes over
  // settingA from counter 3.
  if (option == 0x2004) {
    op.first = op.last = kAllCounters;
    counters[kAllCounters].settingA = counters[3].settingA;
  }
  // A get is answered from the cached record of the first counter alone, without touching the
  // hardware.
  if (!op.set) {
    const CounterRecord& c = counters[op.first];
    switch (option) {
      case 0x2001:
        answer = c.cascade ? 1 : 0;
        return 0;
      case 0x2002:
        answer = c.settingA;
        return 0;
      case 0x2003:
      case 0x2004:
        answer = c.run;
        return 0;
      default:
        return kBadOption;
    }
  }
  // Held over the whole range so that each cascade word and the command after it go out together.
  RegisterLock lock(unit);
  for (std::uint32_t n = op.first; n <= op.last; ++n) {
    CounterRecord& c = counters[n];
    switch (option) {
      case 0x2001: {
        // The flag belongs to a pair: n = 3 gives low = 1, so counters 1 and 3 are both updated
        // and both rewritten.
        const std::uint32_t low = n & 1;
        counters[low].cascade = counters[low + 2].cascade = op.value != 0;
        writeCascadeWords(unit, low);
        writeCtrTmrControl(unit, counterCommand(counters[low]));
        writeCascadeWords(unit, low);
        writeCtrTmrControl(unit, counterCommand(counters[low + 2]));
        break;
      }
      case 0x2002:
        c.settingA = op.value;
        writeCounter(unit, n);
        break;
      case 0x2003:
        if (op.value == 2) {
          writeCounter(unit, n, 2);
        } else {
          c.run = op.value;
          writeCounter(unit, n);
          // Once a counter is set on its own, the group record no longer describes all four, so
          // its run state is cleared.
          counters[kAllCounters].run = 0;
        }
        break;
      case 0x2004:
        if (op.value == 2) {
          writeCascadeWords(unit, kAllCounters);
          // Matches counterCommand with an extra of 2 on base 0xF0: settingA 0 gives 0xF6, any
          // other value 0xF2, before the edge and run bits.
          std::uint16_t command = static_cast<std::uint16_t>(0xF0 + (c.settingA != 0 ? 2 : 6));
          if (c.edge == 1) command |= 8;
          if (c.run == 1) command |= 1;
          writeCtrTmrControl(unit, command);
        } else {
          // Updates the single records along with the group one, so a later write to one counter
          // repeats the right run bit. The hardware gets a single command, from the group record.
          for (CounterRecord& each : counters) each.run = op.value;
          writeCounter(unit, kAllCounters);
        }
        break;
      case 0x2005:
        c.edge = op.value;
        writeCounter(unit, n);
        break;
      default:
        return kBadOption;
    }
  }
  return 0;
}

// Timer options; timer number 3 never reaches the three timer records.
std::uint32_t timerOption(Unit& unit, std::uint32_t option, ChanOpt& op, std::uint32_t& answer) {
  auto& timers = engineOf(unit).digital.timers;
  if (option == 0x4001) {
    // The divisor option accepts index 2 as well, while the enable options below are limited to
    // timers 0 and 1. The divisor has to fit in 16 bits because it is stored that way.
    if (op.last > kBothTimers) return err::kBadCounter;
    if (op.set && op.value > 0xFFFF) return kBadDivisor;
  } else {
    if (op.first >= 2 || op.last >= 2) return err::kBadCounter;
    if (op.set && op.value > 1) return kBadValue;
    // The range check comes first, so a caller still has to name timers 0 or 1 even though the
    // request is then moved to the group record.
    if (option == 0x4003) op.first = op.last = kBothTimers;
  }
  if (!op.set) {
    answer = option == 0x4001 ? timers[op.first].divisor : timers[op.first].enable;
    return 0;
  }
  RegisterLock lock(unit);
  switch (option) {
    case 0x4001:
      for (std::uint32_t t = op.first; t <= op.last; ++t) timers[t].divisor = static_cast<std::uint16_t>(op.value);
      // Both divisors are sent from the cache whatever range was given, so an untouched timer gets
      // its old value again.
      writeTimerDivisor(unit, 0, timers[0].divisor);
      writeTimerDivisor(unit, 1, timers[1].divisor);
      break;
    case 0x4002:
      for (std::uint32_t t = op.first; t <= op.last; ++t) {
        timers[t].enable = op.value;
        // The enable value goes into the lowest bit of the timer's base word: timer 1 switched on
        // gives 0x11.
        writeCtrTmrControl(unit, static_cast<std::uint16_t>(timers[t].base | timers[t].enable));
      }
      timers[kBothTimers].enable = 0;
      break;
    default:
      // One word starts or stops both timers, 0x41 or 0x40, and the three records are brought into
      // line with it.
      for (TimerRecord& t : timers) t.enable = op.value;
      writeCtrTmrControl(unit, static_cast<std::uint16_t>(0x40 | op.value));
      break;
  }
  return 0;
}

}  // namespace

// Selects by group, then by kind. A refused request sets the error number and leaves the value
// word alone; a successful read does not touch the error number.
void dioRead(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  if (!engine.caps.digitalIo) {
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  const std::uint32_t port = record[DigitalIo::port];
  RegisterLock lock(unit);
  if (record[DigitalIo::group] == 1) {
    if (record[DigitalIo::subKind] == 1) {
      if (port > 3) {
        record.errorCode() = err::kBadPort;
        return;
      }
      writeDioControl(unit, 0);
      writeDioControl(unit, kRoutingUnitPorts);
      record[DigitalIo::value] = read8255(unit, port);
    } else if (record[DigitalIo::subKind] == 2) {
      // A nonzero port returns the control word cached by the last dioWrite; port 0 reads the data
      // from the unit.
      record[DigitalIo::value] = port != 0 ? engine.digital.highSpeedControl : readP3Data(unit);
    } else {
      record.errorCode() = err::kBadPort;
    }
  } else if (record[DigitalIo::group] == 2) {
    if (port > 31) {
      record.errorCode() = err::kBadPort;
      return;
    }
    writeDioControl(unit, kRoutingExpansion);
    record[DigitalIo::value] = read8255(unit, port);
  } else {
    record.errorCode() = err::kBadGroup;
  }
}

// Outputs are merged into cached port values rather than read back from the unit, so bits outside
// the mask keep the level last written through here.
void dioWrite(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  DigitalState& dio = engine.digital;
  if (!engine.caps.digitalIo) {
    unit.log().print(kDioLog, "dioWrite ERROR - Not Capable \r\n");
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  const std::uint32_t port = record[DigitalIo::port];
  const std::uint32_t value = record[DigitalIo::value] & 0xFFFF;
  const std::uint32_t mask = record[DigitalIo::mask] & 0xFFFF;
  unit.log().print(kDioLog, "dioWrite <portNo=%d,dioValue=%04x,mask=%04x \r\n", static_cast<int>(port), value, mask);
  RegisterLock lock(unit);
  if (record[DigitalIo::group] == 1 && record[DigitalIo::subKind] == 1) {
    if (port >= 4) {
      unit.log().print(kDioLog, "dioWrite ERROR - Invalid Port Number(1) \r\n");
      record.errorCode() = err::kBadPort;
      return;
    }
    writeDioControl(unit, kRoutingUnitPorts);
    dio.unitPorts[port] = merge(dio.unitPorts[port], value, mask);
    write8255(unit, port, dio.unitPorts[port]);
  } else if (record[DigitalIo::group] == 1 && record[DigitalIo::subKind] == 2) {
    if (port != 0) {
      // The control value is stored without applying the mask. Only zero or nonzero matters to the
      // hardware word: 0x50 or 0x52.
      dio.highSpeedControl = static_cast<std::uint16_t>(record[DigitalIo::value]);
      writeDioControl(unit, dio.highSpeedControl != 0 ? 0x52 : 0x50);
    } else {
      dio.highSpeed = merge(dio.highSpeed, value, mask);
      writeP3Data(unit, dio.highSpeed);
    }
  } else if (record[DigitalIo::group] == 1) {
    unit.log().print(kDioLog, "dioWrite ERROR - Invalid Port Number (2) \r\n");
    record.errorCode() = err::kBadPort;
  } else if (record[DigitalIo::group] == 2) {
    if (port >= 32) {
      unit.log().print(kDioLog, "dioWrite ERROR - Invalid Port Number(3) \r\n");
      record.errorCode() = err::kBadPort;
      return;
    }
    writeDioControl(unit, kRoutingExpansion);
    dio.expansionPorts[port] = merge(dio.expansionPorts[port], value, mask);
    write8255(unit, port, dio.expansionPorts[port]);
  } else {
    unit.log().print(kDioLog, "dioWrite ERROR - Invalid IO type \r\n");
    record.errorCode() = err::kBadGroup;
  }
}

void ctrRead(Unit& unit, Record& record) {
  if (!engineOf(unit).caps.counters) {
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  if (record[CounterRead::group] != 0) {
    record.errorCode() = err::kBadGroup;
    return;
  }
  // Single counters only; the group record at index 4 has no count to read.
  if (record[CounterRead::counter] > 3) {
    record.errorCode() = err::kBadCounter;
    return;
  }
  record[CounterRead::count] = readCounter(unit, record[CounterRead::counter]);
}

void adcChanOpt(Unit& unit, Record& record) {
  if (!engineOf(unit).caps.counters) {
    record.errorCode() = err::kNotSupportedBoard;
    return;
  }
  if (record[ChannelOption::set] > 1) {
    record.errorCode() = kBadOperation;
    return;
  }
  ChanOpt op{record[ChannelOption::set] == 1, record[ChannelOption::first], record[ChannelOption::last],
             record[ChannelOption::value]};
  // Keeps the later loops inside the record arrays and refuses reversed ranges such as 2 to 1.
  if (op.first > 3 || op.last > 3 || op.last < op.first) {
    record.errorCode() = err::kBadCounter;
    return;
  }
  const std::uint32_t option = record[ChannelOption::option];
  std::uint32_t answer = 0;
  // Stays in place for an option number outside both ranges, so an unknown option is reported as
  // an error.
  std::uint32_t result = kBadOption;
  if (option >= 0x2001 && option <= 0x2005) {
    result = counterOption(unit, option, op, answer);
  } else if (option >= 0x4001 && option <= 0x4003) {
    result = timerOption(unit, option, op, answer);
  }
  // Writes the error number on success too, as 0. The value word changes only after a successful
  // get.
  record.errorCode() = result;
  if (result == 0 && !op.set) record[ChannelOption::value] = answer;
}

void setCounterDefaults(Unit& unit) {
  // Control word bases by record index, the last one for the group. The table needs an entry for
  // each counter record, since the loop runs over the records.
  constexpr std::uint16_t kBases[] = {0x70, 0x80, 0x90, 0xA0, 0xF0};
  auto& counters = engineOf(unit).digital.counters;
  for (std::size_t i = 0; i < counters.size(); ++i) counters[i] = CounterRecord{kBases[i], false, 0, 1, 0};
}

void setTimerDefaults(Unit& unit) {
  constexpr std::uint16_t kBases[] = {0x00, 0x10, 0x40};
  auto& timers = engineOf(unit).digital.timers;
  for (std::size_t i = 0; i < timers.size(); ++i) timers[i] = TimerRecord{kBases[i], 0, 0};
}

// Sends a ready-made control word and then brings the cached record into line. Bit 2 is decoded
// the opposite way to counterCommand, so 0x7B gives settingA 1 and 0x7F gives 0. The index is
// masked to 0 to 3, which keeps the group record out of reach.
void startScannedCounter(Unit& unit, unsigned counter, std::uint16_t config) {
  CounterRecord& c = engineOf(unit).digital.counters[counter & 3];
  writeCtrTmrControl(unit, config);
  c.settingA = (config & 4) == 0 ? 1 : 0;
  c.run = 1;
}

}  // namespace drivers::portable::pelmora2000
