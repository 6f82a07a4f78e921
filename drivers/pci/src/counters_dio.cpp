// Digital ports, counters and timers: DIO_WRITE, DIO_READ, CTR_READ and the
// counter-and-timer option command.
#include "driver_contract/error_numbers.h"
#include "drivers/pci/engine_parts.h"

namespace drivers::pci {
namespace {

namespace cerr = driver_contract::err;

constexpr std::uint32_t kBadSelector = 31;
constexpr std::uint32_t kDivisorTooLarge = 37;
constexpr std::uint32_t kBadValue = 68;
constexpr std::uint16_t kCounterBase[5] = {0x70, 0x80, 0x90, 0xA0, 0xF0};
constexpr std::uint16_t kTimerBase[3] = {0x00, 0x10, 0x40};
constexpr unsigned kAllCounters = 4;

std::uint16_t masked(std::uint16_t old, std::uint32_t value, std::uint32_t mask) {
  return static_cast<std::uint16_t>((old & ~mask) | (value & mask));
}

void writeTmrCtr(BoardDeviceContext& board, std::uint16_t value) { board.registers.write16(fpga::kTmrCtrControl, value); }

std::uint16_t cascadeWord(const CountersState& state, unsigned pair) {
  if (pair == 0) return state.counters[0].cascade == 1 ? 0x51 : 0x50;
  return state.counters[1].cascade == 1 ? 0x61 : 0x60;
}

// configureCtr: the pair's cascade words, then the counter's control word.
void configureCtr(BoardDeviceContext& board, unsigned i, std::uint16_t extra) {
  const CountersState& state = board.counters;
  if (i == 0 || i == 2 || i == kAllCounters) writeTmrCtr(board, cascadeWord(state, 0));
  if (i == 1 || i == 3 || i == kAllCounters) writeTmrCtr(board, cascadeWord(state, 1));
  const CounterRecord& c = state.counters[i];
  std::uint16_t word = static_cast<std::uint16_t>(c.base | extra);
  if (c.option2002 == 0) word |= 4;
  if (c.option2005 == 1) word |= 8;
  if (c.option2003 == 1) word |= 1;
  writeTmrCtr(board, word);
}

void configureTmr(BoardDeviceContext& board, unsigned i) {
  const TimerRecord& t = board.counters.timers[i];
  writeTmrCtr(board, static_cast<std::uint16_t>(t.base | (t.enable == 1 ? 1 : 0)));
}

bool refuseWithout(bool capability, Record& record) {
  if (!capability) record.errorCode() = cerr::kNotSupportedBoard;
  return !capability;
}

struct OptionRange {
  unsigned first;
  unsigned last;
};

// The option table: the largest allowed value, and whether the range must
// keep off timers 2 and 3.
struct OptionRule {
  std::uint32_t code;
  std::uint32_t maxValue;
  bool lowTimersOnly;
};
constexpr OptionRule kOptionRules[] = {
    {0x2001, 1, false}, {0x2002, 1, false}, {0x2003, 2, false}, {0x2004, 2, false},
    {0x2005, 1, false}, {0x4001, 0xFFFF, false}, {0x4002, 1, true}, {0x4003, 1, true},
};

const OptionRule* ruleOf(std::uint32_t code) {
  for (const OptionRule& rule : kOptionRules) {
    if (rule.code == code) return &rule;
  }
  return nullptr;
}

void setOption(BoardDeviceContext& board, std::uint32_t code, OptionRange range, std::uint16_t value) {
  CountersState& state = board.counters;
  switch (code) {
    case 0x2001:
      for (unsigned i = range.first; i <= range.last; ++i) {
        const unsigned a = i & 1;
        state.counters[a].cascade = state.counters[a + 2].cascade = value;
        configureCtr(board, a, 0);
        configureCtr(board, a + 2, 0);
      }
      return;
    case 0x2002:
    case 0x2005:
      for (unsigned i = range.first; i <= range.last; ++i) {
        (code == 0x2002 ? state.counters[i].option2002 : state.counters[i].option2005) = value;
        configureCtr(board, i, 0);
      }
      return;
    case 0x2003:
      for (unsigned i = range.first; i <= range.last; ++i) {
        if (value == 2) {
          configureCtr(board, i, 2);
        } else {
          state.counters[i].option2003 = value;
          configureCtr(board, i, 0);
        }
      }
      if (value != 2) state.counters[kAllCounters].option2003 = 0;
      return;
    case 0x2004:
      state.counters[kAllCounters].option2002 = state.counters[3].option2002;
      if (value == 2) {
        configureCtr(board, kAllCounters, 2);
      } else {
        for (CounterRecord& c : state.counters) c.option2003 = value;
        configureCtr(board, kAllCounters, 0);
      }
      return;
    case 0x4001:
      for (unsigned i = range.first; i <= range.last && i < 3; ++i) {
        state.timers[i].divisor = value;
        board.registers.write16(fpga::kTimer0Divisor + 2 * i, value);
      }
      return;
    case 0x4002:
      for (unsigned i = range.first; i <= range.last; ++i) {
        state.timers[i].enable = value;
        configureTmr(board, i);
      }
      return;
    case 0x4003:
      for (TimerRecord& t : state.timers) t.enable = value;
      configureTmr(board, 2);
      return;
    default:
      return;
  }
}

std::uint32_t getOption(const CountersState& state, std::uint32_t code, OptionRange range) {
  switch (code) {
    case 0x2001: return state.counters[range.first].cascade;
    case 0x2002: return state.counters[range.first].option2002;
    case 0x2003: return state.counters[range.first].option2003;
    case 0x2004: return state.counters[kAllCounters].option2003;
    case 0x4001: return range.first < 3 ? state.timers[range.first].divisor : 0;
    case 0x4002: return range.first < 3 ? state.timers[range.first].enable : 0;
    case 0x4003: return state.timers[2].enable;
    default: return 0;
  }
}

}  // namespace

void resetCountersAndTimers(BoardDeviceContext& board) {
  CountersState& state = board.counters;
  for (unsigned i = 0; i < state.counters.size(); ++i) state.counters[i] = CounterRecord{kCounterBase[i], 0, 0, 1, 0};
  for (unsigned i = 0; i < state.timers.size(); ++i) state.timers[i] = TimerRecord{kTimerBase[i], 0, 0};
}

void markCounterScanned(BoardDeviceContext& board, unsigned counter, std::uint16_t config) {
  if (counter >= 4) return;
  writeTmrCtr(board, config);
  board.counters.counters[counter].option2003 = 1;
  board.counters.counters[counter].option2002 = (config & 4) == 0 ? 1 : 0;
}

void dioWrite(BoardDeviceContext& board, Record& record) {
  if (refuseWithout(board.capabilities.hasDigitalIo, record)) return;
  const std::uint32_t value = record[DigitalIo::value];
  const std::uint32_t group = record[DigitalIo::group];
  const std::uint32_t port = record[DigitalIo::port];
  const std::uint32_t kind = record[DigitalIo::subKind];
  const std::uint32_t mask = record[DigitalIo::mask] & 0xFFFF;
  CountersState& state = board.counters;
  const BoardRegisters& r = board.registers;
  if (group == 1 && kind == 1 && port <= 3) {
    r.write16(fpga::kDioControl, 0x30);
    state.ports[port] = masked(state.ports[port], value, mask);
    r.write16(fpga::kPort0 + 2 * port, state.ports[port]);
  } else if (group == 1 && kind == 2 && port != 0) {
    state.highSpeedDirection = value;
    r.write16(fpga::kDioControl, value != 0 ? 0x52 : 0x50);
  } else if (group == 1 && kind == 2) {
    state.highSpeed = masked(state.highSpeed, value, mask);
    r.write16(fpga::kHighSpeedPort, state.highSpeed);
  } else if (group == 2 && port <= 31) {
    r.write16(fpga::kDioControl, 0x32);
    state.ports[3 + port] = masked(state.ports[3 + port], value, mask);
    r.write16(fpga::kPort0 + 2 * port, state.ports[3 + port]);
  } else {
    record.errorCode() = group == 1 || group == 2 ? cerr::kBadPort : cerr::kBadGroup;
  }
}

void dioRead(BoardDeviceContext& board, Record& record) {
  if (refuseWithout(board.capabilities.hasDigitalIo, record)) return;
  const std::uint32_t group = record[DigitalIo::group];
  const std::uint32_t port = record[DigitalIo::port];
  const std::uint32_t kind = record[DigitalIo::subKind];
  const BoardRegisters& r = board.registers;
  if (group == 1 && kind == 1 && port <= 3) {
    r.write16(fpga::kDioControl, 0x30);
    record[DigitalIo::value] = r.read16(fpga::kPort0 + 2 * port);
  } else if (group == 1 && kind == 2) {
    record[DigitalIo::value] = port == 0 ? r.read16(fpga::kHighSpeedPort) : board.counters.highSpeedDirection;
  } else if (group == 2 && port <= 31) {
    r.write16(fpga::kDioControl, 0x32);
    record[DigitalIo::value] = r.read16(fpga::kPort0 + 2 * port);
  } else {
    record.errorCode() = group == 1 || group == 2 ? cerr::kBadPort : cerr::kBadGroup;
  }
}

void ctrRead(BoardDeviceContext& board, Record& record) {
  if (refuseWithout(board.capabilities.hasCounters, record)) return;
  if (record[CounterRead::group] != 0) {
    record.errorCode() = cerr::kBadGroup;
    return;
  }
  if (record[CounterRead::counter] > 3) {
    record.errorCode() = cerr::kBadCounter;
    return;
  }
  record[CounterRead::count] = board.registers.read16(fpga::kCounter0 + 2 * record[CounterRead::counter]);
}

void ctrSetOption(BoardDeviceContext& board, Record& record) {
  if (refuseWithout(board.capabilities.hasCounters, record)) return;
  const std::uint32_t set = record[ChannelOption::set];
  const OptionRange range{record[ChannelOption::first], record[ChannelOption::last]};
  const std::uint32_t code = record[ChannelOption::option];
  const std::uint32_t value = record[ChannelOption::value];
  if (set > 1) {
    record.errorCode() = kBadSelector;
    return;
  }
  if (range.first > 3 || range.last > 3 || range.first > range.last) {
    record.errorCode() = cerr::kBadCounter;
    return;
  }
  const OptionRule* rule = ruleOf(code);
  if (rule == nullptr || (code == 0x2005 && set == 0)) {
    record.errorCode() = cerr::kNotSupportedTremolux;  // 67: unknown option
    return;
  }
  if (value > rule->maxValue) {
    record.errorCode() = code == 0x4001 ? kDivisorTooLarge : kBadValue;
    return;
  }
  if (rule->lowTimersOnly && range.last >= 2) {
    record.errorCode() = cerr::kBadCounter;
    return;
  }
  if (set == 1) {
    setOption(board, code, range, static_cast<std::uint16_t>(value));
  } else {
    record[ChannelOption::value] = getOption(board.counters, code, range);
  }
}

}  // namespace drivers::pci
