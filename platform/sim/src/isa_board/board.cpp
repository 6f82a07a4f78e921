// The board: its register ports on the bus, the acquisition register file,
// the DAC FIFO, DMA into the system channel and the edge-triggered interrupt.
#include <cstring>
#include <mutex>
#include <string>

#include "dac_fifo.h"
#include "kernel/clock.h"
#include "parallel_unit/acquisition_registers.h"
#include "parallel_unit/front_end.h"
#include "sim/isa_board.h"

namespace sim {

using parallel_unit::AcquisitionRegisters;

namespace {

// These are register numbers as registerAt() yields them, not port offsets: register 24 sits at
// base + 24 * 0x400, which is base + 0x6000.
constexpr unsigned kAdcData = 0;
constexpr unsigned kTimeBase = 3;
constexpr unsigned kDacControl = 9;
constexpr unsigned kDmaSelect = 20;
constexpr unsigned kDacStatusForm = 21;
constexpr unsigned kDacData = 22;
constexpr unsigned kDacStatus = 24;
constexpr unsigned kControl = 30;
constexpr unsigned kStatusRegister = 11;
constexpr std::uint8_t kNotEmptyFlag = 0x08;
constexpr unsigned kDacPacerCounter = 0;
constexpr std::uint8_t kDacClearLow = 0x40;
constexpr std::uint8_t kDmaRequest = 0x20;   // register 9
constexpr std::uint8_t kDmaEnable = 0x08;    // register 20
constexpr std::uint8_t kGroup2 = 0x80;       // register 20
constexpr std::uint8_t kDmaDone = 0x08;      // register 24
constexpr std::uint8_t kInterruptEnable = 0x02;  // register 30
constexpr std::uint32_t kDacTimeBases[4] = {10'000'000, 1'000'000, 1'000'000, 100'000};

// Passes on just what the register file needs; the ports, the interrupt, the DMA channel and the
// DAC FIFO are handled by State itself.
parallel_unit::AcquisitionConfig registersConfig(const OstraneIsaConfig& config) {
  parallel_unit::AcquisitionConfig registers;
  registers.fifoSamples = config.fifoSamples;
  registers.selectableTimeBase = true;
  registers.coding = parallel_unit::ScanCoding::Pelmora;
  registers.clock = config.clock;
  return registers;
}

}  // namespace

// Everything behind the ports and the knobs, guarded by one lock. A port access works on the
// registers under the lock, calls settle() to learn whether an interrupt edge is owed, and pulses
// it through pulseIf() after the lock is released. Wakes and advance() take the same path without
// a port access.
struct OstraneIsaBoard::State final : PortHandler {
  State(Bus& b, const OstraneIsaConfig& settings)
      : bus(b),
        config(settings),
        frontEnd(ParallelAcqUnitConfig{}),
        registers(registersConfig(settings),
                  [this](const parallel_unit::ScanEntry& entry, std::uint64_t scan) {
                    return frontEnd.reading(entry.channel, entry.gain, scan);
                  }),
        dacFifo(settings.dacFifoWords) {
    // The channel serves the FIFO's request as samples come, not only when
    // the host or a wake looks in.
    registers.setStream([this](std::span<const std::uint16_t> samples) { return moveByDma(samples); });
  }

  Bus& bus;
  const OstraneIsaConfig config;
  mutable std::mutex lock;
  // Declared before registers, whose sampling callback reads it, so it is built first and
  // destroyed last of the two.
  parallel_unit::FrontEnd frontEnd;
  AcquisitionRegisters registers;
  isa_board::DacFifo dacFifo;
  bool absent = false;
  bool stuckNotEmpty = false;
  // Latched when pumpDma() takes a terminal count, cleared by a byte read of the kDacStatus
  // register.
  bool dmaDone = false;
  // Set when the host programs the channel; after a terminal count it follows whether the channel
  // is still active.
  bool dmaProgrammed = false;
  std::uint64_t dmaSamples = 0;
  // The tick last handed to the wakes, so settle() reschedules only when the due tick changes.
  std::optional<std::int64_t> wakeScheduled;
  // Declared last and so destroyed first: if a later claim throws in the board's constructor, the
  // ports already claimed are given back before the registers behind them go.
  std::vector<Claim> claims;

  std::int64_t now() const { return config.clock ? config.clock() : kernel::HardwareTimeTicks(); }

  // Ticks between two paced DAC outputs: the counter's divisor over the time base picked by the
  // top two bits of register 3. With 0x40 there the index is 1, so 1 MHz, and a divisor of 100
  // gives kTicksPerSecond / 10000. Zero means the counter has no divisor yet; a programmed one
  // gives at least 1, even where the division rounds down to nothing.
  std::int64_t dacPeriod() const {
    const std::optional<std::uint32_t> count = registers.timer().divisor(kDacPacerCounter);
    if (!count) return 0;
    const std::uint32_t base = kDacTimeBases[(registers.registerValue(kTimeBase) >> 6) & 3];
    return std::max<std::int64_t>(static_cast<std::int64_t>(*count) * kernel::kTicksPerSecond / base, 1);
  }

  // Moves what the FIFO holds into the programmed DMA channel; true when the
  // channel reached its terminal count. A channel in auto-initialise mode
  // starts its buffer over and takes on what the FIFO holds; any other
  // waits for the host's next transfer.
  bool dmaRequested() const {
    // The test of config.dmaChannel comes first and is what allows moveByDma() and pumpDma() to
    // dereference it afterwards.
    return config.dmaChannel && dmaProgrammed && (registers.registerValue(kDacControl) & kDmaRequest) &&
           (registers.registerValue(kDmaSelect) & kDmaEnable);
  }

  // The channel's side of the FIFO's request: what it takes leaves the FIFO.
  std::size_t moveByDma(std::span<const std::uint16_t> samples) {
    // Reached in two ways, from the stream as samples arrive and from pumpDma() draining the FIFO.
    // Returning 0 takes nothing, so the samples stay where they are.
    if (!dmaRequested()) return 0;
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    // The bus counts bytes and the register file counts samples: 10 bytes moved are 5 samples.
    const std::size_t moved = bus.dmaToMemory(*config.dmaChannel, bytes) / 2;
    dmaSamples += moved;
    return moved;
  }

  // Drains first and asks for the terminal count afterwards, so a count reached by this drain is
  // seen at once, as is one reached earlier by the stream.
  bool pumpDma() {
    if (!dmaRequested()) return false;
    const std::uint32_t channel = *config.dmaChannel;
    registers.drainTo([this](std::span<const std::uint16_t> samples) { return moveByDma(samples); });
    if (!bus.takeDmaTerminalCount(channel)) return false;
    dmaProgrammed = bus.dmaChannelActive(channel);
    dmaDone = true;
    return true;
  }

  // After a host cycle or a knob: whether the line owes an edge. The board
  // also asks to be woken when its FIFO next wants service, so the interrupt
  // (and the DMA it feeds) comes on time while the host leaves it alone.
  bool settle() {
    // The request is taken before the enable bit is looked at. With the operands swapped, a
    // request raised while interrupts are disabled would stay pending and could fire later.
    const bool service = registers.takeServiceRequest() && (registers.registerValue(kControl) & kInterruptEnable);
    // Kept in its own variable: written straight into the return expression, a service request
    // would short-circuit the pump.
    const bool block = pumpDma();
    // Asked after the pump, since draining the FIFO changes when it next wants service.
    const std::optional<std::int64_t> due = registers.nextServiceTick();
    if (due != wakeScheduled) {
      wakeScheduled = due;
      // Called with the board's lock held. That cannot deadlock with wake(), because the wake
      // thread lets go of its own lock before it runs a callback. An empty due tick withdraws the
      // pending wake.
      bus.wakes().schedule(this, due, [this] { wake(); });
    }
    return service || block;
  }

  // Runs on the wake thread, not on the thread of a host access, so it takes the lock like a port
  // access does.
  void wake() {
    bool edge = false;
    {
      std::lock_guard guard(lock);
      // This wake is used up. Left in place, the old tick would make settle() believe a wake for
      // that same tick is still pending.
      wakeScheduled.reset();
      if (absent) return;
      edge = settle();
    }
    pulseIf(edge);
  }

  // Call it without the lock. An irq of 0 means the board has no interrupt line.
  void pulseIf(bool edge) {
    if (edge && config.irq != 0) bus.pulseInterrupt(config.irq);
  }

  // Register and byte of a port (odd ports are a 16-bit register's high byte).
  unsigned registerAt(std::uint32_t port, bool* high) const {
    // The mask makes the subtraction wrap within the 64 KiB port space.
    const unsigned offset = (port - config.base) & 0xFFFF;
    *high = (offset & 1) != 0;
    // Undoes registerPort(). With base 0x300, port 0x2F00 has offset 0x2C00 and is register 11;
    // port 0x702 has offset 0x402, whose low ten bits are 2, and is register 1 + 64 = 65.
    return offset / 0x400 + ((offset & 0x3FF) >= 2 ? 64 : 0);
  }

  std::uint32_t readPort(std::uint32_t port, AccessWidth width) override {
    bool edge = false;
    std::uint32_t value = 0;
    {
      std::lock_guard guard(lock);
      // An absent board leaves the lines undriven, which reads as all ones; nothing is settled
      // either.
      if (absent) return width == AccessWidth::Byte ? 0xFF : 0xFFFF;
      bool high = false;
      const unsigned r = registerAt(port, &high);
      if (high) {
        // An odd port answers without touching a register, so it has no read side effects.
        value = 0xFF;
      } else if (width != AccessWidth::Byte) {
        // Wider reads go straight to the register file, ahead of the special cases below. A word
        // read of kDacStatus therefore neither shows nor clears dmaDone.
        value = registers.readWord(r);
      } else if (r == kDacStatusForm) {
        value = 0x00;
      } else if (r == kDacStatus) {
        value = dacFifo.statusBits() | (dmaDone ? kDmaDone : 0);
        // Reading acknowledges the mark. Clearing it before settle() matters: a terminal count
        // taken in this same cycle sets it again and shows at the next read.
        dmaDone = false;
      } else {
        value = registers.readByte(r);
        // The forced bit appears in the host's byte reads only; statusRegister() still returns the
        // value without it.
        if (r == kStatusRegister && stuckNotEmpty) value |= kNotEmptyFlag;
      }
      edge = settle();
    }
    pulseIf(edge);
    return value;
  }

  // A string read of the ADC data port takes its samples in one hold of the
  // board, and the interrupt and the wake it schedules are settled once
  // after them rather than after every sample.
  void readPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count) override {
    bool high = false;
    // Anything but word reads of the ADC data register's even port takes the general way. The lock
    // is not yet held here, since readPort() takes it itself and the mutex is not recursive.
    if (width != AccessWidth::Word || registerAt(port, &high) != kAdcData || high) {
      PortHandler::readPortBuffer(port, width, out, count);
      return;
    }
    bool edge = false;
    {
      std::lock_guard guard(lock);
      for (std::uint32_t i = 0; i < count; ++i) {
        // An absent board still fills the whole buffer, with 0xFFFF, so the caller never sees
        // stale elements.
        kernel::StorePortElement(out, i, width, absent ? 0xFFFF : registers.readWord(kAdcData));
      }
      if (absent) return;
      edge = settle();
    }
    pulseIf(edge);
  }

  void writePort(std::uint32_t port, AccessWidth width, std::uint32_t value) override {
    bool edge = false;
    {
      std::lock_guard guard(lock);
      if (absent) return;
      bool high = false;
      const unsigned r = registerAt(port, &high);
      // Writes to an odd port are dropped, whatever their width.
      if (high) return;
      if (r == kDacData) {
        // DAC data goes to the FIFO alone; the register file does not see it.
        dacFifo.push(static_cast<std::uint16_t>(value));
      } else if (width != AccessWidth::Byte) {
        registers.writeWord(r, static_cast<std::uint16_t>(value));
      } else {
        registers.writeByte(r, static_cast<std::uint8_t>(value));
      }
      // Register 9 has been stored above and also steers the DAC FIFO: bit 0x40 low empties it,
      // bits 1 and 2 give the mode. Writing 0x46 keeps the words and sets mode 3; writing 0x04
      // empties the FIFO and sets mode 2.
      if (r == kDacControl) {
        if (!(value & kDacClearLow)) dacFifo.clear();
        dacFifo.setMode((value >> 1) & 3, now());
      }
      edge = settle();
    }
    pulseIf(edge);
  }

  // Samples that gathered before the host set up its transfer move now instead of waiting for the
  // next access. The programming is remembered even while the board is absent.
  void dmaProgrammedByHost() {
    bool edge = false;
    {
      std::lock_guard guard(lock);
      dmaProgrammed = true;
      edge = !absent && pumpDma();
    }
    pulseIf(edge);
  }
};

// The first 64 registers lie 0x400 apart from base, the next ones at the same steps plus 2:
// register 65 is at base + 0x402. registerAt() must stay the exact inverse.
std::uint16_t OstraneIsaBoard::registerPort(std::uint16_t base, unsigned r) {
  const unsigned offset = r < 64 ? r * 0x400 : 2 + (r - 64) * 0x400;
  return static_cast<std::uint16_t>(base + offset);
}

OstraneIsaBoard::OstraneIsaBoard(Bus& bus, const OstraneIsaConfig& config)
    : state_(std::make_unique<State>(bus, config)) {
  // Channel 4 links the two DMA controllers of a PC and carries no device transfers.
  if (config.dmaChannel && (*config.dmaChannel == 4 || *config.dmaChannel >= Bus::kDmaChannels))
    throw BusError("DMA channel " + std::to_string(*config.dmaChannel) + " cannot serve a board");
  for (unsigned r = 0; r < kRegisters; ++r) {
    const std::uint16_t port = registerPort(config.base, r);
    // Each register takes an even port and the odd one after it, except at 0xFFFF, where a second
    // port would lie beyond the port space.
    state_->claims.push_back(bus.claimPorts(port, port == 0xFFFF ? 1 : 2, *state_, "Ostrane ISA register " +
                                                                                    std::to_string(r)));
  }
  if (config.dmaChannel) {
    State* state = state_.get();
    // The listener keeps a raw pointer to the state, so the destructor has to remove it before the
    // state goes.
    bus.setDmaListener(*config.dmaChannel, [state](std::uint32_t) { state->dmaProgrammedByHost(); });
  }
}

OstraneIsaBoard::~OstraneIsaBoard() {
  if (state_->config.dmaChannel) state_->bus.setDmaListener(*state_->config.dmaChannel, nullptr);
  // Giving back a claim waits for accesses still inside the handler, so this must not run with the
  // board's lock held: such an access may need that lock to finish.
  state_->claims.clear();
  // No host cycle can ask for a wake any more.
  state_->bus.wakes().cancel(state_.get());
}

const OstraneIsaConfig& OstraneIsaBoard::config() const { return state_->config; }

// ---- knobs ----

void OstraneIsaBoard::setFault(OstraneIsaFault fault, bool on) {
  // Absent turns away port accesses and wakes but leaves the registers alone; the observers go on
  // reading them.
  std::lock_guard guard(state_->lock);
  switch (fault) {
    case OstraneIsaFault::Absent: state_->absent = on; break;
    case OstraneIsaFault::FifoOverrun: state_->registers.setForcedOverrun(on); break;
    case OstraneIsaFault::StuckNotEmpty: state_->stuckNotEmpty = on; break;
  }
}

void OstraneIsaBoard::setInputSignal(unsigned channel, const InputSignal& signal) {
  std::lock_guard guard(state_->lock);
  state_->frontEnd.setInputSignal(channel, signal);
}

void OstraneIsaBoard::setDigitalInput(unsigned index, std::optional<std::uint8_t> value) {
  std::lock_guard guard(state_->lock);
  state_->registers.setDigitalInput(index, value);
}

void OstraneIsaBoard::pulseCounter(std::uint32_t pulses) {
  std::lock_guard guard(state_->lock);
  state_->registers.pulseCounter(pulses);
}

void OstraneIsaBoard::fireTrigger() {
  std::lock_guard guard(state_->lock);
  state_->registers.fireTrigger();
}

void OstraneIsaBoard::setExternalClock(std::int64_t periodTicks) {
  std::lock_guard guard(state_->lock);
  state_->registers.setExternalClock(periodTicks);
}

// Catches the acquisition up with the clock and settles as a host access would. The other knobs
// only change state; an interrupt or DMA block that follows from them comes with this call, a wake
// or the next host access.
void OstraneIsaBoard::advance() {
  bool edge = false;
  {
    std::lock_guard guard(state_->lock);
    state_->registers.advance();
    edge = state_->settle();
  }
  state_->pulseIf(edge);
}

// ---- observers ----

std::uint8_t OstraneIsaBoard::registerValue(unsigned index) const {
  std::lock_guard guard(state_->lock);
  return state_->registers.registerValue(index);
}

std::vector<std::uint8_t> OstraneIsaBoard::commands() const {
  std::lock_guard guard(state_->lock);
  return state_->registers.commands();
}

// Catching up first can itself send samples out through the DMA stream, so the level is what
// remains after that. No interrupt is pulsed here; a terminal count reached on the way waits for
// the next settle().
std::size_t OstraneIsaBoard::fifoLevel() const {
  std::lock_guard guard(state_->lock);
  state_->registers.advance();
  return state_->registers.fifoLevel();
}

std::uint8_t OstraneIsaBoard::statusRegister() const {
  std::lock_guard guard(state_->lock);
  state_->registers.advance();
  return state_->registers.status();
}

bool OstraneIsaBoard::acquiring() const {
  std::lock_guard guard(state_->lock);
  return state_->registers.running();
}

std::int64_t OstraneIsaBoard::scanPeriodTicks() const {
  std::lock_guard guard(state_->lock);
  return state_->registers.scanPeriodTicks();
}

std::uint64_t OstraneIsaBoard::scansAcquired() const {
  std::lock_guard guard(state_->lock);
  state_->registers.advance();
  return state_->registers.scansAcquired();
}

std::vector<std::uint32_t> OstraneIsaBoard::takeServicePeaks() {
  std::lock_guard guard(state_->lock);
  return state_->registers.takeServicePeaks();
}

std::uint32_t OstraneIsaBoard::timeBaseHz() const {
  std::lock_guard guard(state_->lock);
  return state_->registers.timeBaseHz();
}

std::vector<unsigned> OstraneIsaBoard::scanChannels() const {
  std::lock_guard guard(state_->lock);
  std::vector<unsigned> channels;
  // Kept in scan order, with repeats: a channel sampled twice per scan is listed twice.
  for (const parallel_unit::ScanEntry& entry : state_->registers.scanSequence()) channels.push_back(entry.channel);
  return channels;
}

std::uint16_t OstraneIsaBoard::dac(unsigned n) const {
  std::lock_guard guard(state_->lock);
  const State& s = *state_;
  // A word played from the FIFO takes precedence over the register file's value and is cut to 12
  // bits, so 0xF123 reads as 0x123.
  if (const std::optional<std::uint16_t> played = s.dacFifo.output(n, s.now(), s.dacPeriod())) return *played & 0x0FFF;
  return s.registers.dac(n);
}

std::vector<std::uint16_t> OstraneIsaBoard::dacHistory(unsigned n) const {
  std::lock_guard guard(state_->lock);
  return state_->registers.dacHistory(n);
}

std::vector<std::uint16_t> OstraneIsaBoard::dacFifo() const {
  std::lock_guard guard(state_->lock);
  return state_->dacFifo.words();
}

unsigned OstraneIsaBoard::dacFifoMode() const {
  std::lock_guard guard(state_->lock);
  return state_->dacFifo.mode();
}

std::int64_t OstraneIsaBoard::dacPeriodTicks() const {
  std::lock_guard guard(state_->lock);
  return state_->dacPeriod();
}

std::uint64_t OstraneIsaBoard::samplesMovedByDma() const {
  std::lock_guard guard(state_->lock);
  return state_->dmaSamples;
}

bool OstraneIsaBoard::dioGroup2Selected() const {
  std::lock_guard guard(state_->lock);
  return (state_->registers.registerValue(kDmaSelect) & kGroup2) != 0;
}

}  // namespace sim
