// The simulated Tremolux portable unit (/512, /512H, /516, /516E): the unit
// registers behind a parallel-port cable or a network link, and behind them
// a signal processor whose resident monitor answers the mailbox.
//
// On a parallel port it is a ParallelUnit (ParallelPort::attach(&unit)),
// speaking every protocol of the shared unit link (nibble and byte modes
// woken by their byte sequence, EPP and ECP by IEEE 1284 negotiation). As a
// network peer (startNetwork) it is the register, FIFO and signal-processor
// personality of a sim::NetworkUnit on loopback.
//
// Unit registers (bytes): 3 expansion-bus byte; 4 status (0x80 idle, 0x40
// expansion bus ready, 0x20 mailbox byte for the host, 0x10 mailbox free,
// 0x08 FIFO not empty, 0x04 half full, 0x02 overflow); 5 control (written:
// 5 then 4 restarts the processor, 7 then 6 strobes a FIFO command, 0x0B
// resets the expansion bus; read: the interrupt id, 0x80 idle, 0x02 FIFO
// full); 6 mailbox;
// 7 two-wire EEPROM bus (0x80 clock, 0x40 data; read: bits 0x3C while the
// sample clock runs; written 0xC0: halt); 13 ADC-flash page; the others hold
// what was written. Register 5 written 13 makes the next sample interrupt
// enter the program at PM word 16, 1 starts the sample clock (register 0
// its count: period (count + 2) x 50 ns) or, with the clock running, is the
// software trigger; 0 hands the start to the trigger hardware and 2 starts
// the clock while the trigger hardware looks for its condition, its latch
// on the processor's flag-in pin (tremolux/start_trigger.h); each sample interrupt runs the
// vector at PM word 4 until its return, and a write to the port at DM
// 0x3300 ends the run (the unit shows idle again); the /516 family strobes
// that port in pairs, and the run ends at the second strobe of a pair.
//
// The processor runs the routines the host uploads (register 6 written
// 0xE0 + n runs the routine at DM 0x39E0 + n) on an interpreter of the
// instruction subset the driver's words use; memory-mapped ports in data
// memory: 0x2100 boot-flash control, 0x2300 ADC-flash command (on the /516
// also the converter's result while the flash is not selected), 0x3000 front
// end, 0x3100 FIFO, 0x3200 and 0x3300 outputs, 0x3400 + p digital port p,
// 0x3500 ADC-flash address, 0x3700 trigger DAC. The front end converts the
// selected channel at each sample interrupt; the /512 keeps the entry words
// written to 0x3000 in a two-word pipeline and gives a conversion to the
// reads of 0x3000 one interrupt later, the /516 selects at once and gives it
// to the reads of 0x2300 three interrupts later (tremolux/front_end.h).
//
// Thread-safe: one lock guards the unit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/linked_parallel_unit.h"
#include "sim/machine.h"
#include "sim/machine_description.h"
#include "sim/network_unit.h"
#include "sim/ostrane2000.h"
#include "sim/parallel_unit.h"
#include "sim/unit_link_mode.h"

namespace sim {

enum class TremoluxModel : std::uint8_t { T512, T512H, T516, T516E };

struct TremoluxConfig {
  TremoluxModel model = TremoluxModel::T516;
  // The main image's card identification; 0: the model's own.
  std::uint32_t identification = 0;
  std::uint16_t firmwareField = 600;  // PM word 2, bits 4..17
  std::uint16_t firmwareMajor = 2, firmwareMinor = 6, firmwareBuild = 1;  // DM 0x39D6..0x39D8
  std::uint16_t programOrigin = 0x0400;  // first free PM address (PM word 3, bits 4..17)
  // Sample FIFO: the /512 models carry type 1 (65,536 words, half full
  // shown from 2,048 on); the /516 models type 2 with this size code
  // (code << 23 words).
  unsigned fifoSizeCode = 1;
  std::size_t fifoHalfFull = 4096;  // type 2: the level at which half full shows
  // An option card on the main unit: its identification (0: none).
  std::uint32_t optionIdentification = 0;
  // The /516 models' serial-line and front-end values of the main image
  // (bytes 58..60 and 64..66, read at bring-up); the /512 models' images
  // hold none there.
  std::uint8_t serialLineBytes[3] = {0x12, 0x34, 0x56};
  std::uint8_t frontEndBytes[3] = {0x21, 0x43, 0x65};
  // The factory calibration: bytes of the main image and of its option
  // card's image by offset (offsets inside the 13-byte header are ignored),
  // and boot-flash bytes by page x 0x4000 + address. Empty: blank.
  std::map<std::size_t, std::uint8_t> calibration, optionCalibration;
  std::map<std::uint32_t, std::uint8_t> bootFlash;
  // The main image keeps a copy of the option card's header at offset 72:
  // the system was calibrated with this card (the boot flash holds it).
  bool systemCalibratedWithOption = false;
  // The period of the signal on the /516's external sample-clock input, in
  // ns (0: nothing drives it). Register 18 bit 3 paces the samples by it,
  // with bit 2 divided by register 17.
  std::int64_t externalClockNs = 0;
  // Hardware time in 100-ns ticks for the sample clock; null: kernel::HardwareTimeTicks.
  std::function<std::int64_t()> clock{};
};

// An expansion module in bank 1..8 with its identification and, with an
// option card fitted to it, the card's. A module of the counter
// identification counts its inputs (tremolux/counter_module.h); one of a
// bridge identification (card types 14 and 21) takes its bridge settings
// and, asked for them, drives its bridge level or offset (signed converter
// codes) on its read-back channel (tremolux/bridge_module.h); the counter
// module, the type-25 card, also presents its two levels and its status
// byte there when asked (tremolux/type25_presenter.h); the others answer
// with their EEPROM and keep their card commands.
struct TremoluxModule {
  static constexpr std::uint32_t kCounterIdentification = 1064;
  static constexpr std::uint32_t kBridgeIdentifications[] = {494, 4590};
  static bool isBridge(std::uint32_t identification) {
    return identification == kBridgeIdentifications[0] || identification == kBridgeIdentifications[1];
  }
  unsigned bank = 1;
  std::uint32_t identification = 0;
  std::uint32_t optionIdentification = 0;
  std::int16_t bridgeLevel = 0, bridgeOffset = 0;
  std::array<std::uint8_t, 2> type25Levels{};
  std::uint8_t type25Status = 0;
  // The module's image keeps a copy of its option card's header at offset
  // 73: the module was calibrated with this card.
  bool calibratedWithOption = false;
};

// A bridge module's levels and what it was sent: its shunt, its two
// excitation codes (the first four inputs' and the last four's), what it
// drives on its read-back channel now (0 the bridge level, 1 the offset) and
// each input's six setting bytes as its last 0xD0 packet carried them
// (empty: none came).
struct TremoluxBridgeState {
  std::int16_t level = 0, offset = 0;
  bool shunt = false;
  std::uint16_t excitationFirst = 0, excitationLast = 0;
  std::optional<std::uint8_t> readBack;
  std::array<std::vector<std::uint8_t>, 8> settings;
};

// The unit's external TTL trigger input, in ns since the trigger hardware
// began to look for its trigger (each arm; with the clock already running,
// since it started): `high` until the first of edgesNs, toggling at each.
// With periodNs > 0 the edges repeat every period (a pulse train): then
// they are an even number, all inside the period. The trigger hardware
// catches every edge, however short the pulse between two of its looks.
struct TremoluxTtlSignal {
  bool high = false;
  std::vector<std::int64_t> edgesNs;  // ascending, at or after 0
  std::int64_t periodNs = 0;
  // Empty when the signal is well formed, else what is wrong with it.
  std::string problem() const;
  bool levelAt(std::int64_t ns) const;
  // Whether the input went to `toHigh` at a moment in (afterNs, untilNs].
  bool wentBetween(std::int64_t afterNs, std::int64_t untilNs, bool toHigh) const;
  friend bool operator==(const TremoluxTtlSignal&, const TremoluxTtlSignal&) = default;
};

// A card command the expansion bus carried (0xD0..0xDF), with the bank
// selected then (0: none).
struct TremoluxBusCommand {
  unsigned bank;
  std::uint8_t command;
  std::vector<std::uint8_t> data;
  friend bool operator==(const TremoluxBusCommand&, const TremoluxBusCommand&) = default;
};

// A packet the processor clocked out on the main unit's option-card serial
// lines, with its line set (0 outside the /516 family).
struct TremoluxSerialPacket {
  unsigned lineSet = 0;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const TremoluxSerialPacket&, const TremoluxSerialPacket&) = default;
};

enum class TremoluxFault : std::uint8_t {
  Unplugged,            // nothing answers: status lines dead, EPP cycles time out
  LostHandshake,        // status lines frozen; nothing the host drives reaches the unit
  WrongIdentification,  // the link's identification cycles answer other bytes
  FifoOverrun,          // the FIFO reports an overflow until cleared
  EepromBusy,           // the main EEPROM acknowledges nothing (a write cycle that never ends)
};

class Tremolux final : public LinkedParallelUnit, public DeviceModel {
 public:
  static constexpr std::size_t kEepromBytes = 2048;

  explicit Tremolux(const TremoluxConfig& config = {});
  ~Tremolux() override;
  Tremolux(const Tremolux&) = delete;
  Tremolux& operator=(const Tremolux&) = delete;

  const TremoluxConfig& config() const;
  static std::uint32_t identificationOf(TremoluxModel model);
  static bool is516(TremoluxModel model) { return model == TremoluxModel::T516 || model == TremoluxModel::T516E; }

  // ---- network peer ----
  bool startNetwork(const NetworkUnitConfig& config, std::string* error = nullptr);
  void stopNetwork();
  NetworkUnit* network();

  // ---- knobs ----
  void setFault(TremoluxFault fault, bool on);
  bool fault(TremoluxFault fault) const;
  // The next `count` checksum answers of the mailbox arrive corrupted.
  void corruptMailboxChecksums(unsigned count);
  // What drives digital port p (0..31; the 16-bit port is 0) from outside;
  // nullopt: it reads back what was written.
  void setPortInput(unsigned port, std::optional<std::uint16_t> value);
  // The signal of analog channel 1..72 in raw converter codes, counted in
  // conversions of that channel from the start of the sample clock; a
  // channel without one holds defaultInputLevel(channel).
  void setInputSignal(unsigned channel, const InputSignal& signal);
  // What drives the external TTL trigger input (by default it stays low).
  // Throws std::invalid_argument for a signal with a problem().
  void setTtlInput(const TremoluxTtlSignal& signal);
  TremoluxTtlSignal ttlInput() const;
  // Fits a module on the expansion bus (replacing one in its bank); its
  // EEPROM (4,096 bytes) holds its image at 0 and its option card's at 1024
  // (a Tqm18 module's image, 3,113 bytes, fills both places). Throws
  // std::invalid_argument for a bank outside 1..8.
  void fitModule(const TremoluxModule& module);
  // The expansion bus's control lines of group 0..7 (read-back channel
  // 9 + 8 g) break: a module answering on them drives nothing.
  void breakExpansionControlLine(unsigned group, bool broken);
  // The square wave on input 1..8 of the counter module that expansion
  // channel 9..72 belongs to (0 Hz: none). Throws std::invalid_argument when
  // no counter module sits in that bank.
  void setCounterInput(unsigned channel, double hertz);
  // The digital output byte of the counter module in a bank (nullopt: none there).
  std::optional<std::uint8_t> counterOutput(unsigned bank) const;
  // The bridge module in a bank drives these levels when asked for its
  // level or offset; throws std::invalid_argument when no bridge module sits
  // in that bank.
  void setBridgeLevels(unsigned bank, std::int16_t level, std::int16_t offset);
  // The type-25 module in a bank presents these levels and this status
  // byte when asked; throws std::invalid_argument when none sits there.
  void setType25Levels(unsigned bank, std::array<std::uint8_t, 2> levels, std::uint8_t status);
  // What the bridge module in a bank was sent (nullopt: none there).
  std::optional<TremoluxBridgeState> bridgeModule(unsigned bank) const;

  // ---- what the unit shows ----
  UnitLinkMode link() const;
  std::uint8_t registerValue(unsigned index) const;  // last byte written, 0..127
  // The bytes the host wrote to register 0..127, in order (the first
  // 4,096), and how many times it read the register.
  std::vector<std::uint8_t> registerWrites(unsigned index) const;
  std::uint64_t registerReads(unsigned index) const;
  std::uint16_t dataMemory(std::uint16_t address) const;
  void setDataMemory(std::uint16_t address, std::uint16_t value);
  std::uint32_t programMemory(std::uint16_t address) const;
  void setProgramMemory(std::uint16_t address, std::uint32_t value);
  // The words the processor or the host wrote to a port address, in order
  // (the first 65,536 of each port).
  std::vector<std::uint16_t> portWrites(std::uint16_t address) const;
  // The bytes the host put on the expansion bus and the card commands they
  // made, in order: the most recent 65,536 bytes and 4,096 commands at
  // least (every open of the unit adds some; older ones are let go).
  std::vector<std::uint8_t> expansionBusBytes() const;
  std::vector<TremoluxBusCommand> expansionCommands() const;
  std::vector<TremoluxSerialPacket> optionSerialPackets() const;
  unsigned selectedBank() const;  // 0: none
  // The levels the selected module presents on the read-back channel for
  // its last EEPROM read: start marker, one level a byte, end marker.
  std::vector<std::int16_t> readBackLevels() const;
  std::uint8_t moduleEepromByte(unsigned bank, std::uint16_t address) const;
  // Bytes the host wrote to the mailbox, and the last complete request.
  std::uint64_t mailboxBytesReceived() const;
  std::vector<std::uint8_t> lastMailboxRequest() const;
  // The PM address of every PM write request the mailbox carried, in order.
  std::vector<std::uint16_t> mailboxProgramWrites() const;
  // When the processor stored each sample in the FIFO, in unit time (ns)
  // since the sample clock last started; the first 65,536 stores.
  std::vector<std::int64_t> sampleStoreTimes() const;
  // How many samples the processor stored in the FIFO since the sample
  // clock last started: every one the unit converted in the run.
  std::uint64_t samplesStored() const;
  std::size_t fifoLevel() const;
  std::uint16_t fifoStandingBits() const;
  std::uint32_t fifoFiniteSize() const;
  std::uint16_t fifoScanPosition() const;
  std::size_t fifoHalfFullLevel() const;
  // Why the processor stopped in the last routine (unknown word, ...).
  std::optional<std::string> processorFault() const;
  std::uint64_t instructionsExecuted() const;
  // Thread CPU time spent serving sample interrupts (the processor's
  // program, the front end and the FIFO), in nanoseconds.
  std::uint64_t interruptCpuNs() const;
  // The most catch-up slices (each at most 65,536 sample interrupts) one
  // network request or stream look served in one hold of the unit's lock.
  std::uint64_t mostSlicesInOneLook() const;
  std::uint8_t eepromByte(std::uint16_t address) const;
  // Bytes the main EEPROM has sent the host.
  std::uint64_t eepromBytesSent() const;
  void loadEeprom(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
  std::uint8_t bootFlashByte(unsigned page, std::uint16_t address) const;
  std::uint16_t adcFlashWord(unsigned page, std::uint16_t address) const;

 private:
  // LinkedParallelUnit: the face the port calls.
  std::mutex& unitLock() const override;
  CabledLink& cabledLink() const override;

  struct State;
  std::unique_ptr<State> state_;
};

// Machine-description kinds: "tremolux" as a parallel port's unit,
// "tremoluxnet" as a device, the same unit as a network peer (settings in
// tremolux/machine_kind.cpp). Factories throw std::invalid_argument for a
// setting that makes no unit.
inline constexpr const char* kTremoluxKind = "tremolux";
inline constexpr const char* kTremoluxNetworkKind = "tremoluxnet";
std::unique_ptr<ParallelUnit> makeTremoluxUnit(Machine& machine, ParallelPort& port, const DeviceDescription& description);
std::unique_ptr<DeviceModel> makeTremoluxNetwork(Machine& machine, const DeviceDescription& description);

}  // namespace sim
