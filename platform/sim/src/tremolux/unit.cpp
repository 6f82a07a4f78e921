// The unit: one lock around its hardware, the shared parallel link and its
// network personality, and the knobs and observers of sim/tremolux.h.
#include <mutex>
#include <stdexcept>

#include "tremolux/eeprom_image.h"

#include "sim/tremolux.h"
#include "tremolux/unit_hardware.h"
#include "cabled_link.h"

namespace sim {

using tremolux::UnitHardware;

namespace {

// Register address byte of the network link (bank << 4 | g) to a register.
std::optional<unsigned> registerOfAddress(std::uint8_t address) {
  const unsigned group = address & 0x0F;
  // The group counts from 1 to 8, and its 8 becomes low bits 0 below: address 0x11 is register 9,
  // 0x18 is register 8 and 0xF7 is register 127. The result therefore always fits the 128
  // registers.
  if (group < 1 || group > 8) return std::nullopt;
  return ((address >> 4) << 3 | (group & 7)) & 0x7F;
}

// Card identifications of the models' main images.
constexpr std::uint32_t kIdentification512 = 476, kIdentification512H = 262, kIdentification516 = 489,
                        kIdentification516E = 1104;

}  // namespace

// Holds the unit's hardware and answers the network peer's callbacks, each under the one lock. The
// hardware is declared before the cable because the cable is built on a reference to it.
struct Tremolux::State final : NetworkPersonality, NetworkSignalProcessor {
  explicit State(const TremoluxConfig& settings) : hardware(settings), cable(hardware) {}

  // One hold of the lock by a network request or a stream look: the unit
  // catches up by one slice at most before it answers with what it has.
  class Look {
   public:
    // The lock is taken before beginLook, and the destructor's body runs endLook before guard_
    // releases it, so the slice count of one look never mixes with another's. The mutex is not
    // recursive: a thread holding a Look must not open a second one or call a method that locks.
    explicit Look(State& state) : guard_(state.lock), hardware_(state.hardware) { hardware_.beginLook(); }
    ~Look() { hardware_.endLook(); }
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;

   private:
    std::lock_guard<std::mutex> guard_;
    UnitHardware& hardware_;
  };

  // Mutable because fault() locks it through a const State.
  mutable std::mutex lock;
  UnitHardware hardware;
  CabledLink cable;
  // Kept here as well as passed to the link, so that fault() can report the setting.
  bool wrongIdentification = false;
  // Calls back into this State through plain pointers, so it must not outlive it. Declared last,
  // it is also the first member destroyed.
  std::unique_ptr<NetworkUnit> network;

  // NetworkPersonality
  void writeRegister(std::uint8_t address, std::uint8_t value) override {
    std::lock_guard guard(lock);
    // An address whose group is 0 or above 8 names no register, and the write is dropped; reading
    // such an address gives 0.
    if (const std::optional<unsigned> index = registerOfAddress(address)) hardware.writeByte(*index, value);
  }
  std::uint8_t readRegister(std::uint8_t address) override {
    const Look look(*this);
    const std::optional<unsigned> index = registerOfAddress(address);
    return index ? hardware.readByte(*index) : 0;
  }
  void readFifo(std::span<std::uint8_t> bytes) override {
    const Look look(*this);
    // Samples go out low byte first: 0x1234 becomes 0x34, 0x12. Once the FIFO has nothing to give,
    // the rest is filled with zero samples, and the odd last byte of an odd-sized span stays
    // untouched.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const std::uint16_t sample = hardware.takeSample().value_or(0);
      bytes[i] = static_cast<std::uint8_t>(sample);
      bytes[i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
  }
  // The unit streams what its FIFO holds; the frame's id is the interrupt id.
  std::uint8_t takeStreamSamples(std::vector<std::uint16_t>& samples, std::size_t max) override {
    const Look look(*this);
    // Samples are appended to what the caller's vector already holds, at most max of them, ending
    // early when the FIFO gives none.
    for (std::size_t n = 0; n < max; ++n) {
      const std::optional<std::uint16_t> sample = hardware.takeSample();
      if (!sample) break;
      samples.push_back(*sample);
    }
    // Taking the id clears the pending events, so each is reported in one frame only. It is taken
    // under the same hold of the lock as the samples it goes out with.
    return hardware.takeInterruptId();
  }
  std::size_t streamSamplesHeld() override {
    const Look look(*this);
    return hardware.fifo.level();
  }

  // NetworkSignalProcessor: the monitor's memory requests without the mailbox.
  void writeDataMemory(std::uint16_t address, std::uint16_t value) override {
    std::lock_guard guard(lock);
    // Goes through the bus function the processor core itself uses, whereas setDataMemory stores
    // straight into the memory array.
    hardware.writeDm(address, value);
  }
  std::uint16_t readDataMemory(std::uint16_t address) override {
    std::lock_guard guard(lock);
    return hardware.readDm(address);
  }
  void writeProgramMemory(std::uint16_t address, std::uint32_t value) override {
    std::lock_guard guard(lock);
    hardware.writePm(address, value);
  }
  std::uint32_t readProgramMemory(std::uint16_t address) override {
    std::lock_guard guard(lock);
    return hardware.readPm(address);
  }
};

Tremolux::Tremolux(const TremoluxConfig& config) : state_(std::make_unique<State>(config)) {}

// The network unit holds pointers into state_, so it is stopped while the state is still whole.
Tremolux::~Tremolux() { stopNetwork(); }

// Needs no lock: the hardware's config is a const member, fixed at construction.
const TremoluxConfig& Tremolux::config() const { return state_->hardware.config; }

std::uint32_t Tremolux::identificationOf(TremoluxModel model) {
  switch (model) {
    case TremoluxModel::T512: return kIdentification512;
    case TremoluxModel::T512H: return kIdentification512H;
    case TremoluxModel::T516: return kIdentification516;
    case TremoluxModel::T516E: return kIdentification516E;
  }
  // Reached only by a value outside the enumeration.
  return 0;
}

// ---- network peer ----

bool Tremolux::startNetwork(const NetworkUnitConfig& config, std::string* error) {
  // The old network unit goes first, so a failed start leaves the unit with no network at all, not
  // with the previous one.
  stopNetwork();
  auto unit = std::make_unique<NetworkUnit>(config);
  // Both interfaces are attached before start(), so that the first request already finds them.
  unit->setPersonality(state_.get());
  unit->setSignalProcessor(state_.get());
  if (!unit->start(error)) return false;
  // Stored only once it has started; on failure the local pointer destroys the unit on return.
  state_->network = std::move(unit);
  return true;
}

void Tremolux::stopNetwork() {
  // Does nothing when no network runs, which lets the destructor and startNetwork call it
  // unconditionally. Neither this nor network() takes the unit's lock, so callers must not overlap
  // them with each other or with startNetwork.
  if (state_->network) state_->network->stop();
  state_->network.reset();
}

// Null while no network runs. The pointer stays owned by the state and dangles after the next
// stopNetwork or startNetwork.
NetworkUnit* Tremolux::network() { return state_->network.get(); }

// ---- knobs ----

void Tremolux::setFault(TremoluxFault fault, bool on) {
  State& s = *state_;
  std::lock_guard guard(s.lock);
  switch (fault) {
    case TremoluxFault::Unplugged: s.cable.unplugged = on; break;
    case TremoluxFault::LostHandshake: s.cable.loseHandshake(on); break;
    case TremoluxFault::WrongIdentification:
      // Set in two places: the flag answers fault(), the link acts on the setting.
      s.wrongIdentification = on;
      s.cable.link.setWrongIdentity(on);
      break;
    case TremoluxFault::FifoOverrun: s.hardware.fifo.forceOverrun(on); break;
    case TremoluxFault::EepromBusy: s.hardware.eeprom.setBusy(on); break;
  }
}

void Tremolux::breakExpansionControlLine(unsigned group, bool broken) {
  std::lock_guard guard(state_->lock);
  state_->hardware.expansion.breakControlLine(group, broken);
}

bool Tremolux::fault(TremoluxFault fault) const {
  const State& s = *state_;
  std::lock_guard guard(s.lock);
  // Each answer comes from the part that holds the state; wrongIdentification is the one flag the
  // State keeps itself.
  switch (fault) {
    case TremoluxFault::Unplugged: return s.cable.unplugged;
    case TremoluxFault::LostHandshake: return s.cable.lostHandshake;
    case TremoluxFault::WrongIdentification: return s.wrongIdentification;
    case TremoluxFault::FifoOverrun: return s.hardware.fifo.overflowed();
    case TremoluxFault::EepromBusy: return s.hardware.eeprom.busy();
  }
  return false;
}

void Tremolux::corruptMailboxChecksums(unsigned count) {
  std::lock_guard guard(state_->lock);
  state_->hardware.monitor.corruptChecksums(count);
}

std::uint64_t Tremolux::mailboxBytesReceived() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.monitor.bytesReceived();
}

std::vector<std::uint8_t> Tremolux::lastMailboxRequest() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.monitor.lastRequest();
}

std::vector<std::uint16_t> Tremolux::mailboxProgramWrites() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.monitor.pmWrites();
}

void Tremolux::setInputSignal(unsigned channel, const InputSignal& signal) {
  std::lock_guard guard(state_->lock);
  state_->hardware.frontEnd.setSignal(channel, signal);
}

void Tremolux::setTtlInput(const TremoluxTtlSignal& signal) {
  // The check reads only the argument, so it runs before the lock is taken, and a rejected signal
  // leaves the previous input in force.
  if (const std::string problem = signal.problem(); !problem.empty()) throw std::invalid_argument(problem);
  std::lock_guard guard(state_->lock);
  state_->hardware.startTrigger.setTtlInput(signal);
}

TremoluxTtlSignal Tremolux::ttlInput() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.startTrigger.ttlInput();
}

void Tremolux::setPortInput(unsigned port, std::optional<std::uint16_t> value) {
  std::lock_guard guard(state_->lock);
  // at() throws std::out_of_range for a port above 31; nullopt takes a value set earlier away
  // again.
  state_->hardware.portInput.at(port) = value;
}

void Tremolux::fitModule(const TremoluxModule& module) {
  if (module.bank < 1 || module.bank > 8)
    throw std::invalid_argument("expansion bank " + std::to_string(module.bank) + " is not 1 to 8");
  // The module's EEPROM starts as all zeros, then takes its own image at 0 and the option's at
  // 1024. A main image longer than 1024 bytes would have its tail overwritten by the option's.
  std::array<std::uint8_t, tremolux::ExpansionBus::kEepromBytes> eeprom{};
  const std::vector<std::uint8_t> option = tremolux::buildImage(module.optionIdentification, {});
  std::map<std::size_t, std::uint8_t> data;
  constexpr std::size_t kOptionHeaderCopy = 73;
  // Puts the option image's header into the module image's data from offset 73 on, byte k at 73 +
  // k. It is handed to buildImage as data instead of being patched in afterwards, so the image is
  // built with it.
  if (module.calibratedWithOption)
    for (std::size_t k = 0; k < tremolux::kImageHeader; ++k) data[kOptionHeaderCopy + k] = option[k];
  const std::vector<std::uint8_t> image = tremolux::buildImage(module.identification, data);
  std::copy(image.begin(), image.end(), eeprom.begin());
  // An option identification of 0 means no option: the image built for it above is then not stored
  // at 1024.
  if (module.optionIdentification) std::copy(option.begin(), option.end(), eeprom.begin() + 1024);
  // The images are finished before the lock is taken, so the unit is held up only while the module
  // is fitted.
  std::lock_guard guard(state_->lock);
  state_->hardware.expansion.fit(module.bank, eeprom);
  // Every module gets its EEPROM; only counter and bridge modules also get a model of their
  // behaviour, started from the levels in the description.
  if (module.identification == TremoluxModule::kCounterIdentification)
    state_->hardware.expansion.fitCounter(module.bank, tremolux::Type25Presenter(module.type25Levels, module.type25Status));
  if (TremoluxModule::isBridge(module.identification))
    state_->hardware.expansion.fitBridge(module.bank, tremolux::BridgeModule(module.bridgeLevel, module.bridgeOffset));
}

void Tremolux::setBridgeLevels(unsigned bank, std::int16_t level, std::int16_t offset) {
  std::lock_guard guard(state_->lock);
  // The pointer belongs to the expansion bus, so the lookup and the change share one hold of the
  // lock; keeping it longer would let a later fitModule replace the module behind it.
  tremolux::BridgeModule* module = state_->hardware.expansion.bridge(bank);
  if (module == nullptr) throw std::invalid_argument("no bridge module sits in bank " + std::to_string(bank));
  module->setLevels(level, offset);
}

void Tremolux::setType25Levels(unsigned bank, std::array<std::uint8_t, 2> levels, std::uint8_t status) {
  std::lock_guard guard(state_->lock);
  tremolux::Type25Presenter* module = state_->hardware.expansion.presenter(bank);
  if (module == nullptr) throw std::invalid_argument("no type-25 module sits in bank " + std::to_string(bank));
  module->set(levels, status);
}

std::optional<TremoluxBridgeState> Tremolux::bridgeModule(unsigned bank) const {
  std::lock_guard guard(state_->lock);
  const tremolux::BridgeModule* module = state_->hardware.expansion.bridge(bank);
  if (module == nullptr) return std::nullopt;
  TremoluxBridgeState state;
  state.level = module->level();
  state.offset = module->offset();
  state.shunt = module->shunt();
  state.excitationFirst = module->excitationFirst();
  state.excitationLast = module->excitationLast();
  // readBack is filled only while the module has something selected.
  if (module->selection()) state.readBack = static_cast<std::uint8_t>(*module->selection());
  for (unsigned channel = 1; channel <= tremolux::BridgeModule::kChannels; ++channel) {
    // Channels count from 1 and the array from 0. A channel without settings keeps the entry
    // TremoluxBridgeState starts with.
    if (const auto& bytes = module->settings(channel)) state.settings[channel - 1].assign(bytes->begin(), bytes->end());
  }
  return state;
}

void Tremolux::setCounterInput(unsigned channel, double hertz) {
  constexpr unsigned kFirst = 9, kLast = 72, kPerBank = 8;
  std::lock_guard guard(state_->lock);
  // Channels 9 to 72 lie eight to a bank, so channel 20 is bank 2, input 4: (20 - 9) / 8 + 1 and
  // (20 - 9) % 8 + 1. The range is tested first because channel - kFirst is unsigned and would
  // wrap below 9. A channel out of range and a bank without a counter module end in the same
  // exception.
  tremolux::CounterModule* module =
      channel < kFirst || channel > kLast ? nullptr : state_->hardware.expansion.counter((channel - kFirst) / kPerBank + 1);
  if (module == nullptr) throw std::invalid_argument("no counter module holds channel " + std::to_string(channel));
  module->setInput((channel - kFirst) % kPerBank + 1, hertz);
}

std::optional<std::uint8_t> Tremolux::counterOutput(unsigned bank) const {
  std::lock_guard guard(state_->lock);
  const tremolux::CounterModule* module = state_->hardware.expansion.counter(bank);
  // nullopt tells a bank without a counter module from one whose output is 0.
  return module == nullptr ? std::nullopt : std::optional<std::uint8_t>(module->output());
}

// ---- what the unit shows ----

UnitLinkMode Tremolux::link() const {
  std::lock_guard guard(state_->lock);
  return state_->cable.link.mode();
}

std::uint8_t Tremolux::registerValue(unsigned index) const {
  std::lock_guard guard(state_->lock);
  // Gives the stored byte without going through readByte, so looking at a register here takes no
  // events. An index above 127 throws std::out_of_range.
  return state_->hardware.registers.at(index);
}

std::vector<std::uint8_t> Tremolux::registerWrites(unsigned index) const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.registerHistory.at(index);
}

std::uint64_t Tremolux::registerReads(unsigned index) const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.registerReads.at(index);
}

std::uint16_t Tremolux::dataMemory(std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  // Reads the array itself, not the processor's bus, and throws std::out_of_range from address
  // 0x4000 on.
  return state_->hardware.dm.at(address);
}

void Tremolux::setDataMemory(std::uint16_t address, std::uint16_t value) {
  std::lock_guard guard(state_->lock);
  state_->hardware.dm.at(address) = value;
}

std::uint32_t Tremolux::programMemory(std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.pm.at(address);
}

void Tremolux::setProgramMemory(std::uint16_t address, std::uint32_t value) {
  std::lock_guard guard(state_->lock);
  // Program words are 24 bits wide, so 0x12345678 is stored as 0x345678.
  state_->hardware.pm.at(address) = value & 0xFFFFFF;
}

std::vector<std::uint16_t> Tremolux::portWrites(std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  const auto& history = state_->hardware.portHistory;
  const auto found = history.find(address);
  // A port with no recorded write gives an empty list, and find() adds no entry for it as
  // operator[] would. The list is copied before the lock is released.
  return found == history.end() ? std::vector<std::uint16_t>{} : found->second;
}

std::vector<std::uint8_t> Tremolux::expansionBusBytes() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.expansionBytes;
}

std::vector<TremoluxBusCommand> Tremolux::expansionCommands() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.expansion.commands();
}

std::vector<TremoluxSerialPacket> Tremolux::optionSerialPackets() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.optionLines.packets();
}

unsigned Tremolux::selectedBank() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.expansion.selectedBank();
}

std::vector<std::int16_t> Tremolux::readBackLevels() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.expansion.readBackLevels();
}

std::uint8_t Tremolux::moduleEepromByte(unsigned bank, std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.expansion.eepromByte(bank, address);
}

std::vector<std::int64_t> Tremolux::sampleStoreTimes() const {
  std::lock_guard guard(state_->lock);
  // The list stops growing at kStoreTimesKept entries, so in a long run it is shorter than
  // samplesStored().
  return state_->hardware.storeTimes;
}

std::uint64_t Tremolux::samplesStored() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.samplesStored;
}

std::size_t Tremolux::fifoLevel() const {
  std::lock_guard guard(state_->lock);
  // Takes the plain lock, unlike streamSamplesHeld, so it does not count as a look.
  return state_->hardware.fifo.level();
}

std::uint16_t Tremolux::fifoStandingBits() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.fifo.standingBits();
}

std::uint32_t Tremolux::fifoFiniteSize() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.fifo.finiteSize();
}

std::uint16_t Tremolux::fifoScanPosition() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.fifo.scanPosition();
}

std::size_t Tremolux::fifoHalfFullLevel() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.fifo.halfFullLevel();
}

std::optional<std::string> Tremolux::processorFault() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.lastFault;
}

std::uint64_t Tremolux::instructionsExecuted() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.core.executed;
}

std::uint64_t Tremolux::mostSlicesInOneLook() const {
  std::lock_guard guard(state_->lock);
  // Updated as a look ends, and a look holds the lock throughout, so the value covers finished
  // looks only.
  return state_->hardware.mostSlicesInOneLook;
}

std::uint64_t Tremolux::interruptCpuNs() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.interruptCpuNs;
}

std::uint8_t Tremolux::eepromByte(std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.eeprom.byte(address);
}

std::uint64_t Tremolux::eepromBytesSent() const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.eeprom.bytesSent();
}

void Tremolux::loadEeprom(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard guard(state_->lock);
  state_->hardware.eeprom.load(address, bytes);
}

std::uint8_t Tremolux::bootFlashByte(unsigned page, std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.bootFlash.byte(page, address);
}

std::uint16_t Tremolux::adcFlashWord(unsigned page, std::uint16_t address) const {
  std::lock_guard guard(state_->lock);
  return state_->hardware.adcFlash.word(page, address);
}

// ---- LinkedParallelUnit ----

std::mutex& Tremolux::unitLock() const { return state_->lock; }

// Returned without locking: the caller has to hold unitLock() while using the link, and must not
// meanwhile call the methods above that lock, since the mutex is not recursive.
CabledLink& Tremolux::cabledLink() const { return state_->cable; }

}  // namespace sim
