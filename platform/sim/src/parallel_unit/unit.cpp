// The unit: one lock around the register file, the front end and the link,
// and the knobs and observers of sim/parallel_acq_unit.h.
#include <mutex>

#include "acquisition_registers.h"
#include "front_end.h"
#include "older_link.h"
#include "sim/parallel_acq_unit.h"
#include "sim/parallel_port.h"

namespace sim {

using parallel_unit::AcquisitionRegisters;

namespace {

// These are the two link command bytes that lastLinkCommand() can report. The link hands over its
// command bytes through a callback in State, which drops the others, so a sleep command, for
// instance, leaves the remembered select untouched.
constexpr std::uint8_t kSelectGroup1 = 0xCE, kSelectGroup2 = 0xDE;
constexpr unsigned kControlRegister = 30;
constexpr std::uint8_t kInterruptEnable = 0x02;  // register 30 bit 1

// Translates the public configuration into the one the register file takes. A family other than
// Kelthorn gets the Pelmora scan coding, so a new family needs its own branch here if it codes its
// scan list differently.
parallel_unit::AcquisitionConfig registersConfig(const ParallelAcqUnitConfig& config) {
  parallel_unit::AcquisitionConfig registers;
  registers.fifoSamples = config.fifoSamples;
  registers.coding = config.family == ParallelAcqFamily::Kelthorn ? parallel_unit::ScanCoding::Kelthorn
                                                                  : parallel_unit::ScanCoding::Pelmora;
  registers.clock = config.clock;
  registers.dacFromHighBits = ParallelAcqUnit::dacTakesHighBits(config);
  return registers;
}

}  // namespace

// Everything the unit owns, guarded by `lock`. Members are built in the order they are declared,
// not in that of the initializer list: the registers' callback reads frontEnd and the link keeps a
// reference to the registers, so frontEnd, registers and link must stay declared in this order.
// The callbacks capture `this`, so a State must not be copied or moved.
struct ParallelAcqUnit::State {
  explicit State(const ParallelAcqUnitConfig& settings)
      : config(settings),
        frontEnd(settings),
        registers(registersConfig(settings),
                  [this](const parallel_unit::ScanEntry& entry, std::uint64_t scan) {
                    // The registers pull each reading when they convert a scan and pass the scan's
                    // number, so an input signal can vary from one scan to the next.
                    return frontEnd.reading(entry.channel, entry.gain, scan);
                  }),
        link(registers, [this](std::uint8_t command) {
          if (command == kSelectGroup1 || command == kSelectGroup2) linkCommand = command;
        }) {}

  const ParallelAcqUnitConfig config;
  mutable std::mutex lock;
  parallel_unit::FrontEnd frontEnd;
  AcquisitionRegisters registers;
  parallel_unit::OlderLink link;
  // Empty until the first group select arrives; after that it holds the latest one.
  std::optional<std::uint8_t> linkCommand;
  // Not owned. While it is null, service requests are dropped in hostCycle instead of being sent.
  ParallelPort* port = nullptr;
  bool unplugged = false;
  bool lostHandshake = false;
  // The status byte held from the moment the handshake was lost; status() repeats it until that
  // fault is switched off.
  std::uint8_t frozenStatus = lpt::kIdleStatus;

  // The gate in front of the link: with either fault on, host cycles stop short of it and no
  // service request goes out.
  bool listening() const { return !unplugged && !lostHandshake; }
};

ParallelAcqUnit::ParallelAcqUnit(const ParallelAcqUnitConfig& config) : state_(std::make_unique<State>(config)) {}

ParallelAcqUnit::~ParallelAcqUnit() = default;

const ParallelAcqUnitConfig& ParallelAcqUnit::config() const { return state_->config; }

// Runs one host cycle under the unit's lock, then requests service on the
// acknowledge line when the FIFO asked for it and the host enabled the
// unit's interrupt. The request is held until the port's interrupt enable
// lets it through: the byte and nibble links turn that enable off for the
// length of every sequence, and a request that arises within one reaches
// the line when the sequence ends. It goes out after the lock is released:
// the port may call the host's service routine at once, and that reads the
// unit again.
template <class Cycle>
auto ParallelAcqUnit::hostCycle(State& s, Cycle cycle) {
  // Filled in under the lock and acted on after it. The inner lambda exists to limit the guard's
  // life: its return releases the lock before requestAck, so a service routine that reads the unit
  // from there does not block on a mutex its own thread holds.
  bool request = false;
  auto result = [&] {
    std::lock_guard guard(s.lock);
    auto answer = cycle();
    // takeServiceRequest stands first in the condition, so it is called in each cycle, even with
    // the interrupt disabled or a fault on. Moving it behind the other tests would leave it
    // uncalled whenever one of them fails.
    request = s.registers.takeServiceRequest() &&
              (s.registers.registerValue(kControlRegister) & kInterruptEnable) != 0 && s.listening();
    return answer;
  }();
  if (request && s.port) s.port->requestAck();
  return result;
}

// ---- knobs ----

void ParallelAcqUnit::setFault(ParallelAcqFault fault, bool on) {
  State& s = *state_;
  std::lock_guard guard(s.lock);
  switch (fault) {
    case ParallelAcqFault::Unplugged: s.unplugged = on; break;
    case ParallelAcqFault::LostHandshake:
      // The status is captured only when the fault goes from off to on. Setting it a second time
      // keeps the first frozen byte instead of sampling a link that the host no longer reaches.
      if (on && !s.lostHandshake) s.frozenStatus = s.link.status();
      s.lostHandshake = on;
      break;
    case ParallelAcqFault::FifoOverrun: s.registers.setForcedOverrun(on); break;
    case ParallelAcqFault::WrongIdentity: s.link.setWrongIdentity(on); break;
  }
}

bool ParallelAcqUnit::fault(ParallelAcqFault fault) const {
  const State& s = *state_;
  std::lock_guard guard(s.lock);
  switch (fault) {
    case ParallelAcqFault::Unplugged: return s.unplugged;
    case ParallelAcqFault::LostHandshake: return s.lostHandshake;
    case ParallelAcqFault::FifoOverrun: return s.registers.forcedOverrun();
    case ParallelAcqFault::WrongIdentity: return false;
  }
  return false;
}

// The knobs from here to setExternalClock take the lock themselves and bypass hostCycle, so they
// send no service request. One that results from them goes out with a later host cycle or
// advance().
void ParallelAcqUnit::setInputSignal(unsigned channel, const InputSignal& signal) {
  std::lock_guard guard(state_->lock);
  state_->frontEnd.setInputSignal(channel, signal);
}

void ParallelAcqUnit::setColdJunction(double celsius) {
  std::lock_guard guard(state_->lock);
  state_->frontEnd.setColdJunction(celsius);
}

void ParallelAcqUnit::setThermocouple(unsigned input, std::optional<double> celsius) {
  std::lock_guard guard(state_->lock);
  state_->frontEnd.setThermocouple(input, celsius);
}

void ParallelAcqUnit::setDigitalInput(unsigned index, std::optional<std::uint8_t> value) {
  std::lock_guard guard(state_->lock);
  state_->registers.setDigitalInput(index, value);
}

void ParallelAcqUnit::pulseCounter(std::uint32_t pulses) {
  std::lock_guard guard(state_->lock);
  state_->registers.pulseCounter(pulses);
}

void ParallelAcqUnit::fireTrigger() {
  std::lock_guard guard(state_->lock);
  state_->registers.fireTrigger();
}

void ParallelAcqUnit::setExternalClock(std::int64_t periodTicks) {
  std::lock_guard guard(state_->lock);
  state_->registers.setExternalClock(periodTicks);
}

void ParallelAcqUnit::advance() {
  State& s = *state_;
  // Going through hostCycle lets a FIFO that filled with time alone request service without any
  // access by the host. The 0 is a dummy: hostCycle stores the cycle's result in a variable, so
  // the lambda has to return a value.
  hostCycle(s, [&] {
    s.registers.advance();
    return 0;
  });
}

// ---- observers ----

UnitLinkMode ParallelAcqUnit::link() const {
  std::lock_guard guard(state_->lock);
  return state_->link.mode();
}

std::uint8_t ParallelAcqUnit::registerValue(unsigned index) const {
  std::lock_guard guard(state_->lock);
  return state_->registers.registerValue(index);
}

std::vector<std::uint8_t> ParallelAcqUnit::commands() const {
  std::lock_guard guard(state_->lock);
  return state_->registers.commands();
}

std::optional<std::uint8_t> ParallelAcqUnit::lastLinkCommand() const {
  std::lock_guard guard(state_->lock);
  return state_->linkCommand;
}

std::size_t ParallelAcqUnit::fifoLevel() const {
  std::lock_guard guard(state_->lock);
  // Brings the registers up to the present first, so the level includes what has been acquired
  // since the last host access. This works in a const method because the constness of state_ does
  // not extend to the State it points to. No service request is sent from here.
  state_->registers.advance();
  return state_->registers.fifoLevel();
}

std::size_t ParallelAcqUnit::fifoCapacity() const { return state_->registers.fifoCapacity(); }

std::uint8_t ParallelAcqUnit::statusRegister() const {
  std::lock_guard guard(state_->lock);
  state_->registers.advance();
  return state_->registers.status();
}

bool ParallelAcqUnit::acquiring() const {
  std::lock_guard guard(state_->lock);
  return state_->registers.running();
}

std::int64_t ParallelAcqUnit::scanPeriodTicks() const {
  std::lock_guard guard(state_->lock);
  return state_->registers.scanPeriodTicks();
}

std::uint64_t ParallelAcqUnit::scansAcquired() const {
  std::lock_guard guard(state_->lock);
  state_->registers.advance();
  return state_->registers.scansAcquired();
}

std::vector<std::uint32_t> ParallelAcqUnit::takeServicePeaks() {
  std::lock_guard guard(state_->lock);
  return state_->registers.takeServicePeaks();
}

// Lists channels in scan order and keeps repeats. Index i here belongs to index i of scanGains(),
// provided the sequence does not change between the two calls, as each takes the lock separately.
std::vector<unsigned> ParallelAcqUnit::scanChannels() const {
  std::lock_guard guard(state_->lock);
  std::vector<unsigned> channels;
  for (const parallel_unit::ScanEntry& entry : state_->registers.scanSequence()) channels.push_back(entry.channel);
  return channels;
}

std::vector<unsigned> ParallelAcqUnit::scanGains() const {
  std::lock_guard guard(state_->lock);
  std::vector<unsigned> gains;
  for (const parallel_unit::ScanEntry& entry : state_->registers.scanSequence()) gains.push_back(entry.gain);
  return gains;
}

std::uint16_t ParallelAcqUnit::dac(unsigned n) const {
  std::lock_guard guard(state_->lock);
  return state_->registers.dac(n);
}

std::vector<std::uint16_t> ParallelAcqUnit::dacHistory(unsigned n) const {
  std::lock_guard guard(state_->lock);
  return state_->registers.dacHistory(n);
}

std::uint16_t ParallelAcqUnit::counter0() const {
  std::lock_guard guard(state_->lock);
  return state_->registers.counter0();
}

// Asks the front end directly, as for scan number 0, without touching the FIFO or the scan
// sequence. With a signal that varies by scan, the result can differ from later samples in the
// FIFO.
std::uint16_t ParallelAcqUnit::reading(unsigned channel, unsigned gain) const {
  std::lock_guard guard(state_->lock);
  return state_->frontEnd.reading(channel, gain, 0);
}

// ---- the port's side ----

void ParallelAcqUnit::connected(ParallelPort* port) {
  std::lock_guard guard(state_->lock);
  state_->port = port;
}

// With a fault on, the byte is dropped before the link sees it, so the link's wake-up and mode
// state stay as they were and go on from there once the fault is cleared.
void ParallelAcqUnit::dataWritten(std::uint8_t data) {
  State& s = *state_;
  hostCycle(s, [&] {
    if (s.listening()) s.link.dataWritten(data);
    return 0;
  });
}

void ParallelAcqUnit::controlWritten(std::uint8_t control) {
  State& s = *state_;
  hostCycle(s, [&] {
    if (s.listening()) s.link.controlWritten(control);
    return 0;
  });
}

// Unplugged, the status lines read as a powered-down unit's: all low.
std::uint8_t ParallelAcqUnit::status() {
  State& s = *state_;
  return hostCycle(s, [&]() -> std::uint8_t {
    // Unplugged is tested before the lost handshake, so with both faults on the host reads 0 and
    // not the frozen byte.
    if (s.unplugged) return 0;
    if (s.lostHandshake) return s.frozenStatus;
    return s.link.status();
  });
}

std::uint8_t ParallelAcqUnit::controlLines(std::uint8_t written) {
  State& s = *state_;
  // A unit that does not listen pulls no line, so the host reads back what it wrote.
  return hostCycle(s, [&] { return s.listening() ? s.link.controlLines(written) : written; });
}

std::optional<std::uint8_t> ParallelAcqUnit::dataLines() {
  State& s = *state_;
  return hostCycle(s, [&] { return s.listening() ? s.link.dataLines() : std::nullopt; });
}

bool ParallelAcqUnit::eppWrite(EppRegister reg, std::uint8_t value) {
  State& s = *state_;
  // The && keeps the cycle from the link while a fault is on; the caller gets false, the same
  // answer as for a write the link refuses.
  return hostCycle(s, [&] { return s.listening() && s.link.eppWrite(reg, value); });
}

std::optional<std::uint8_t> ParallelAcqUnit::eppRead(EppRegister reg) {
  State& s = *state_;
  return hostCycle(s, [&] { return s.listening() ? s.link.eppRead(reg) : std::nullopt; });
}

// One host cycle for the whole string read: the FIFO's service request is
// looked at once, after it.
std::size_t ParallelAcqUnit::eppReadMany(EppRegister reg, std::span<std::uint8_t> out) {
  State& s = *state_;
  return hostCycle(s, [&] {
    std::size_t done = 0;
    // Stops at the first byte the link does not answer and returns how many were stored; the rest
    // of `out` is left untouched. Faults are switched under the same lock, so listening() cannot
    // change between two bytes. An empty span gives 0.
    for (; done < out.size() && s.listening(); ++done) {
      const std::optional<std::uint8_t> value = s.link.eppRead(reg);
      if (!value) break;
      out[done] = *value;
    }
    return done;
  });
}

bool ParallelAcqUnit::ecpForward(std::uint8_t byte, bool command) {
  State& s = *state_;
  return hostCycle(s, [&] { return s.listening() && s.link.ecpForward(byte, command); });
}

std::optional<std::uint8_t> ParallelAcqUnit::ecpReverse() {
  State& s = *state_;
  // Empty stands both for a unit that does not listen and for a link with nothing to send; the
  // caller cannot tell them apart.
  return hostCycle(s, [&] { return s.listening() ? s.link.ecpReverse() : std::nullopt; });
}

}  // namespace sim
