// The unit: one lock around the FPGA, its parallel link and its network
// personality, and the knobs and observers of sim/pelmora2000.h.
#include <mutex>

#include "cabled_link.h"
#include "pelmora2000/fpga.h"
#include "sim/pelmora2000.h"

namespace sim {

using pelmora2000::Fpga;

namespace {

// Register address byte of the network link (bank << 4 | g) to a register.
std::optional<unsigned> registerOfAddress(std::uint8_t address) {
  // Groups run from 1 to 8, and group 8 takes slot 0 of its bank: address 0x21 is register 17,
  // address 0x18 is register 8. Groups 0 and 9 to 15 name no register.
  const unsigned group = address & 0x0F;
  if (group < 1 || group > 8) return std::nullopt;
  return ((address >> 4) << 3 | (group & 7)) & 0x7F;
}

}  // namespace

// The FPGA is declared before the cable, which is built on a reference to it. As the network
// unit's personality this object is reached by plain pointer, so it has to outlive that unit. Each
// override takes the lock itself, since the network and the cable work on the same FPGA.
struct Pelmora2000::State final : NetworkPersonality {
  explicit State(const Pelmora2000Config& settings) : config(settings), fpga(settings), cable(fpga) {}

  const Pelmora2000Config config;
  // Mutable because fault() locks it through a const State.
  mutable std::mutex lock;
  Fpga fpga;
  CabledLink cable;
  // Null unless a start has succeeded; startNetwork() stores the unit here last.
  std::unique_ptr<NetworkUnit> network;

  // NetworkPersonality
  void writeRegister(std::uint8_t address, std::uint8_t value) override {
    // A write to an address without a register is dropped, and a read of one gives 0.
    std::lock_guard guard(lock);
    if (const std::optional<unsigned> index = registerOfAddress(address)) fpga.writeByte(*index, value);
  }
  std::uint8_t readRegister(std::uint8_t address) override {
    std::lock_guard guard(lock);
    const std::optional<unsigned> index = registerOfAddress(address);
    return index ? fpga.readByte(*index) : 0;
  }
  // Fills whole samples, low byte first: 0x1234 becomes 0x34, 0x12. An empty FIFO yields zeros
  // rather than a shorter answer, and the last byte of an odd-sized span is left as it was, so
  // five bytes take two samples.
  void readFifo(std::span<std::uint8_t> bytes) override {
    std::lock_guard guard(lock);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const std::uint16_t sample = fpga.takeSample().value_or(0);
      bytes[i] = static_cast<std::uint8_t>(sample);
      bytes[i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
  }
  // Appends to what the caller already holds. The vector first grows by max to give the FPGA room,
  // then shrinks to what was really taken: with 10 samples held, max 256 and 40 available, it goes
  // to 266 and ends at 50.
  std::uint8_t takeStreamSamples(std::vector<std::uint16_t>& samples, std::size_t max) override {
    std::lock_guard guard(lock);
    const std::size_t at = samples.size();
    samples.resize(at + max);
    samples.resize(at + fpga.takeSamples(std::span(samples).subspan(at)));
    // Read under the same lock as the samples, so the status belongs to this block. The two error
    // bits pass and the other status bits are masked off.
    const std::uint8_t status = fpga.fifoStatus();
    return static_cast<std::uint8_t>(status & (pelmora2000::kFifoOverrun | pelmora2000::kFifoFault));
  }
  std::size_t streamSamplesHeld() override {
    std::lock_guard guard(lock);
    return fpga.fifoLevel();
  }
};

Pelmora2000::Pelmora2000(const Pelmora2000Config& config) : state_(std::make_unique<State>(config)) {}

// The network unit holds a plain pointer to the state, so it is stopped while the state is still
// whole.
Pelmora2000::~Pelmora2000() { stopNetwork(); }

const Pelmora2000Config& Pelmora2000::config() const { return state_->config; }

// ---- network peer ----

bool Pelmora2000::startNetwork(const NetworkUnitConfig& config, std::string* error) {
  // The old peer goes first, so a failed start leaves the unit without any peer, even if one was
  // running before.
  stopNetwork();
  auto unit = std::make_unique<NetworkUnit>(config);
  // Set before the start, so that the first request already finds the registers.
  unit->setPersonality(state_.get());
  if (!unit->start(error)) return false;
  state_->network = std::move(unit);
  return true;
}

// Does not take the unit's lock: the personality's methods lock it themselves and the mutex is not
// recursive, so a request still being served during stop() must be able to get it. Calling this
// without a running peer does nothing.
void Pelmora2000::stopNetwork() {
  if (state_->network) state_->network->stop();
  state_->network.reset();
}

// The pointer is null without a peer and dangles after the next startNetwork() or stopNetwork().
NetworkUnit* Pelmora2000::network() { return state_->network.get(); }

// ---- knobs ----

void Pelmora2000::setFault(Pelmora2000Fault fault, bool on) {
  State& s = *state_;
  std::lock_guard guard(s.lock);
  switch (fault) {
    case Pelmora2000Fault::Unplugged: s.cable.unplugged = on; break;
    case Pelmora2000Fault::LostHandshake: s.cable.loseHandshake(on); break;
    case Pelmora2000Fault::FifoOverrun: s.fpga.forcedOverrun = on; break;
    case Pelmora2000Fault::EepromBusy: s.fpga.eeprom().writeFailure = on; break;
  }
}

bool Pelmora2000::fault(Pelmora2000Fault fault) const {
  const State& s = *state_;
  std::lock_guard guard(s.lock);
  switch (fault) {
    case Pelmora2000Fault::Unplugged: return s.cable.unplugged;
    case Pelmora2000Fault::LostHandshake: return s.cable.lostHandshake;
    case Pelmora2000Fault::FifoOverrun: return s.fpga.forcedOverrun;
    case Pelmora2000Fault::EepromBusy: return s.fpga.eeprom().writeFailure;
  }
  // Reached only by a value outside the four enumerators.
  return false;
}

void Pelmora2000::knockOutOfStep() {
  std::lock_guard guard(state_->lock);
  state_->fpga.knockOutOfStep();
}

void Pelmora2000::fitCard(const CardDescription& card) {
  std::lock_guard guard(state_->lock);
  state_->fpga.cards.fit(card);
}

void Pelmora2000::removeCard(unsigned baseChannel) {
  std::lock_guard guard(state_->lock);
  state_->fpga.cards.remove(baseChannel);
}

std::optional<CardObservation> Pelmora2000::cardObservation(unsigned baseChannel) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.cards.observation(baseChannel);
}

void Pelmora2000::setInputSignal(unsigned channel, const InputSignal& signal) {
  std::lock_guard guard(state_->lock);
  state_->fpga.signals[channel] = signal;
}

InputSignal Pelmora2000::inputSignal(unsigned channel) const {
  std::lock_guard guard(state_->lock);
  const auto found = state_->fpga.signals.find(channel);
  // Looked up with find(), since indexing the map would add an entry for a channel nobody has set.
  // Such a channel reports its default level.
  return found != state_->fpga.signals.end() ? found->second : InputSignal{.level = defaultInputLevel(channel)};
}

void Pelmora2000::setCounterInput(unsigned counter, std::uint16_t value) {
  std::lock_guard guard(state_->lock);
  // Counter numbers wrap at four, so 5 addresses counter 1.
  state_->fpga.counterInputs[counter % 4] = value;
}

void Pelmora2000::pulseCounter(unsigned counter, std::uint32_t pulses) {
  std::lock_guard guard(state_->lock);
  state_->fpga.pulseCounter(counter, pulses);
}

// Port numbers wrap within their own group: unit port 5 is port 1, expansion port 37 is port 5. An
// empty optional is stored too and replaces an earlier value.
void Pelmora2000::setPortInput(bool expansion, unsigned port, std::optional<std::uint16_t> value) {
  std::lock_guard guard(state_->lock);
  if (expansion) state_->fpga.expansionPortInputs[port % 32] = value;
  else state_->fpga.unitPortInputs[port % 4] = value;
}

void Pelmora2000::setHighSpeedInput(std::optional<std::uint16_t> value) {
  std::lock_guard guard(state_->lock);
  state_->fpga.highSpeedInput = value;
}

void Pelmora2000::fireHardwareTrigger() {
  std::lock_guard guard(state_->lock);
  state_->fpga.fireHardwareTrigger();
}

void Pelmora2000::advance() {
  std::lock_guard guard(state_->lock);
  state_->fpga.advance();
}

// ---- observers ----

Pelmora2000Link Pelmora2000::link() const {
  std::lock_guard guard(state_->lock);
  return state_->cable.link.mode();
}

bool Pelmora2000::inStep() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.inStep();
}

std::uint16_t Pelmora2000::registerValue(unsigned index) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.registerValue(index);
}

// The result is returned by value, so the caller can go through it without the lock while the host
// keeps writing.
std::vector<std::uint16_t> Pelmora2000::writeHistory(unsigned index) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.history(index);
}

std::uint64_t Pelmora2000::scansAcquired() const {
  std::lock_guard guard(state_->lock);
  // Advances the FPGA before reading, so the count is not that of the last access. The method can
  // be const because state_ is a pointer, but it does change the simulated unit.
  state_->fpga.advance();
  return state_->fpga.scansAcquired();
}

std::size_t Pelmora2000::fifoLevel() const {
  std::lock_guard guard(state_->lock);
  // Advances first, as scansAcquired() does; fifoStatus() and pacerRunning() read without that
  // step.
  state_->fpga.advance();
  return state_->fpga.fifoLevel();
}

std::uint8_t Pelmora2000::fifoStatus() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.fifoStatus();
}

bool Pelmora2000::pacerRunning() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.pacerRunning();
}

std::uint64_t Pelmora2000::pacerDivisor() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.pacerDivisor();
}

std::uint16_t Pelmora2000::dac(unsigned n) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.dac(n);
}

std::vector<std::uint16_t> Pelmora2000::dacHistory(unsigned n) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.dacHistory(n);
}

// The copy is made before the guard is released, as the option hands out a reference to its live
// memory. It holds all 0x40000 samples, 512 KB a call, loaded or not; optionSamplesLoaded() tells
// how many came from the host.
std::vector<std::uint16_t> Pelmora2000::optionMemory() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.option().memory();
}

std::uint32_t Pelmora2000::optionLimit() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.option().limit();
}

std::uint8_t Pelmora2000::optionEnable() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.option().enable();
}

std::size_t Pelmora2000::optionSamplesLoaded() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.option().samplesLoaded();
}

bool Pelmora2000::waveformRunning() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.waveformRunning();
}

std::uint16_t Pelmora2000::referenceDac(bool positive) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.referenceDac(positive);
}

std::uint16_t Pelmora2000::triggerThreshold() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.triggerThreshold();
}

std::uint16_t Pelmora2000::triggerHysteresis() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.triggerHysteresis();
}

std::uint16_t Pelmora2000::portOutput(bool expansion, unsigned port) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.portOutput(expansion, port);
}

std::uint16_t Pelmora2000::highSpeedOutput() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.highSpeedOutput();
}

std::vector<std::uint16_t> Pelmora2000::counterTimerControlHistory() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.counterTimerHistory();
}

std::uint16_t Pelmora2000::timerDivisor(unsigned n) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.timerDivisor(n);
}

// Addresses wrap at the flash size of 0x80000, so 0x80010 reads byte 0x10.
std::uint8_t Pelmora2000::flashByte(std::uint32_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.option().flashByte(address);
}

// Writes the byte directly, without the JEDEC sequence, and so can also set bits that programming
// could only clear.
void Pelmora2000::setFlashByte(std::uint32_t address, std::uint8_t value) {
  std::lock_guard guard(state_->lock);
  state_->fpga.option().setFlashByte(address, value);
}

std::uint16_t Pelmora2000::eepromWord(std::uint32_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.eeprom().word(address);
}

void Pelmora2000::setEepromWord(std::uint32_t address, std::uint16_t value) {
  std::lock_guard guard(state_->lock);
  state_->fpga.eeprom().setWord(address, value);
}

bool Pelmora2000::eepromUpdateMode() const {
  std::lock_guard guard(state_->lock);
  return state_->fpga.eeprom().updateMode();
}

// ---- LinkedParallelUnit ----

std::mutex& Pelmora2000::unitLock() const { return state_->lock; }

// Returned without locking. Whoever works on the link holds unitLock() meanwhile, the same mutex
// that the knobs, the observers and the network side take.
CabledLink& Pelmora2000::cabledLink() const { return state_->cable; }

}  // namespace sim
