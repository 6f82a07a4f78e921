// The simulated Ostrane/2000 PCI board: PCI identity and BARs, the bridge
// (control register, two scatter-gather DMA channels), the CPLD through which
// the FPGA is loaded, the FPGA's registers (acquisition, output, counters,
// timers, digital ports), and the calibration EEPROM. Register map:
// sim/ostrane2000_registers.h.
//
// Time: the board owes what elapsed hardware time says (scans = elapsed /
// pacer period, bounded by the FIFO), brought up to date at every register
// access (but writes to the interrupt control register and the acquisition
// DMA's command writes that start nothing) and by advance(), by at most
// 8,192 samples and 8,192 output updates per access: a board behind its
// clock carries what it owes to the next access. It overruns only when its
// FIFO is full and no DMA drains it. While the acquisition DMA runs a chain
// with an interrupt ahead and the bridge lets that interrupt through, the
// board also wakes itself (the bus's device wakes) when the interrupt falls
// due, catches up and raises it. Analog inputs give deterministic signals
// per channel.
//
// Thread-safe: one lock guards the board; interrupts are raised after it is
// released, so a service routine may read the board's registers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/expansion_card.h"
#include "sim/machine.h"
#include "sim/ostrane2000_registers.h"
#include "sim/pci_device.h"

namespace sim {

// One analog input's signal, in raw 16-bit codes, as a function of the scan
// number s (0 at the start of each acquisition):
//   Level: level;  Ramp: level + step x s (mod 65536);
//   Sine: level + amplitude x sin(2 pi s / period), rounded.
struct InputSignal {
  enum class Kind : std::uint8_t { Level, Ramp, Sine };
  Kind kind = Kind::Level;
  std::uint16_t level = 0;
  std::int32_t step = 1;
  std::uint16_t amplitude = 0;
  std::uint32_t period = 100;  // scans per sine period, at least 1
  friend bool operator==(const InputSignal&, const InputSignal&) = default;
};

// The default level of board channel c: distinct per channel.
inline constexpr std::uint16_t defaultInputLevel(unsigned channel) {
  return static_cast<std::uint16_t>(0x4000 + 0x0100 * (channel & 0x3F));
}

// The default level of expansion channel c (16..271) on a fitted module.
inline constexpr std::uint16_t defaultExpansionLevel(unsigned channel) {
  return static_cast<std::uint16_t>(0x2000 + 0x20 * ((channel - 16) & 0xFF));
}

struct Ostrane2000Config {
  PciAddress address{0, 5, 0};
  int model = 0;                  // 0..5: Ostrane/2000 .. Ostrane/2005
  bool compactPci = false;        // the second board id
  std::uint32_t serialNumber = 20001;
  std::uint8_t interruptLine = 11;
  std::uint64_t bridgeBase = 0;   // 0: derived from the address
  std::uint64_t fpgaBase = 0;     // 0: derived from the address
  std::uint16_t cpldVersion = 5;  // 5 handshakes each word with its ready bit
  bool bridgeEepromFitted = true;
  std::size_t fifoSamples = 8192;
  // Scans made a block at a time from per-channel tables when every scan
  // entry is analog; false (or a digital or counter entry in the scan list)
  // makes them one sample at a time. Both give the same samples.
  bool blockProduction = true;
  // Hardware time in 100-ns ticks; null: kernel::HardwareTimeTicks.
  std::function<std::int64_t()> clock{};
};

enum class Ostrane2000Fault : std::uint8_t {
  FpgaNeverDone,       // DONE never rises
  FpgaDoneSecondPass,  // the first configuration after power-up fails to raise DONE
  FifoOverrun,         // the next scan overflows the FIFO
  DmaStall,            // both DMA channels stop moving data
  EepromWriteFailure,  // block writes are not stored and the status stays busy
  BusyStuck,           // the output status's busy bits never clear once set
};

// The board's two external clock inputs.
enum class Ostrane2000Clock : std::uint8_t {
  Acquisition,  // scans on its edges when the select names the external clock
  Output,       // output updates on its edges when the output clock names it
};

// One access to the bridge or FPGA window, for tests of reset, reload and
// load sequences.
struct BoardAccess {
  enum class Window : std::uint8_t { Bridge, Fpga };
  Window window = Window::Bridge;
  bool write = false;
  std::uint32_t offset = 0;
  std::uint8_t width = 0;  // bytes
  std::uint32_t value = 0;
  friend bool operator==(const BoardAccess&, const BoardAccess&) = default;
};

class Ostrane2000Board final : public PciDevice, public DeviceModel {
 public:
  // Plugs in at config.address; throws BusError when the slot or a window is
  // taken, std::invalid_argument for a model outside 0..5.
  Ostrane2000Board(Bus& bus, const Ostrane2000Config& config);
  ~Ostrane2000Board() override;

  const Ostrane2000Config& config() const;

  // ---- knobs ----
  void setFault(Ostrane2000Fault fault, bool on);
  void setInputSignal(unsigned channel, const InputSignal& signal);  // channel 0..15
  InputSignal inputSignal(unsigned channel) const;
  // Expansion channel 16..271 on the module of main channel (c >> 4) - 1;
  // a main channel with any expansion signal set reads through its module
  // (unset locals give defaultExpansionLevel). nullopt removes the signal.
  void setExpansionSignal(unsigned channel, std::optional<InputSignal> signal);
  // A signal-conditioning card on its base channel (replacing any there):
  // entries on that main channel read the card (sim/expansion_card.h).
  // Throws std::invalid_argument for a description that cannot be built.
  void fitCard(const CardDescription& card);
  void removeCard(unsigned baseChannel);
  // What the card on a base channel last saw; nothing without a card.
  std::optional<CardObservation> cardObservation(unsigned baseChannel) const;
  // Loads counter 0..3 with a value.
  void setCounterInput(unsigned counter, std::uint16_t value);
  // Pulses on counter 0..3's input from now on, one every periodTicks
  // (100-ns ticks; 0 stops them); a gated counter counts their rising edges.
  void setCounterClock(unsigned counter, std::int64_t periodTicks);
  // `pulses` rising edges on counter 0..3's input at once; a gated counter counts them.
  void pulseCounter(unsigned counter, std::uint32_t pulses);
  // A square wave on an external clock input from now on, one period every
  // periodTicks (0 silences it). Bit 8 of the select (or output clock word)
  // picks the rising edges, else the falling ones half a period later.
  void setExternalClock(Ostrane2000Clock which, std::int64_t periodTicks);
  // What drives a port's pins from outside; nullopt: it reads back what was written.
  void setPortInput(bool expansion, unsigned port, std::optional<std::uint16_t> value);
  void setHighSpeedInput(std::optional<std::uint16_t> value);
  // The digital trigger input: a pulse (low, high, low), or a level held.
  // An enabled digital trigger fires on the edge or level its control word
  // names (1 rising, 5 falling, 3 high, 7 low) and starts the scan. The
  // analog trigger needs no knob: its comparator watches the first scan
  // entry's input against the trigger DACs (same words, the input's top 12
  // bits against the 12-bit codes; an edge must first pass the hysteresis).
  void fireHardwareTrigger();
  void setTriggerInput(bool high);
  // Brings the board up to the clock: scans, DMA, output updates.
  void advance();
  // The pacer runs `scans` scans ahead while scanning, as for a host that
  // did not look for that long: the board makes them at once and its DMA
  // moves them on round its chain (a driver whose ring holds fewer has
  // lost scans). Nothing while not scanning.
  void runAhead(std::uint64_t scans);

  // ---- what the board shows ----
  bool fpgaConfigured() const;
  int progPulses() const;  // FPGA configurations started since power-up
  bool localBusInReset() const;
  std::uint64_t scansAcquired() const;          // since the last start, not wrapped
  // When scan `scan` (1 = the first since the last start) was made, in the
  // board's hardware time (100-ns ticks of its clock); nothing for a scan
  // not made yet.
  std::optional<std::int64_t> scanMadeAt(std::uint64_t scan) const;
  std::uint16_t acquisitionStatus() const;
  std::uint16_t dac(unsigned n) const;          // last value, n 0..3
  std::vector<std::uint16_t> dacHistory(unsigned n) const;  // every value, direct or waveform
  std::vector<std::uint16_t> digitalOutputHistory() const;  // output channel 4
  std::uint64_t outputUpdates() const;
  std::uint16_t referenceDac(bool positive) const;
  std::uint16_t triggerThreshold() const;
  std::uint16_t triggerHysteresis() const;
  std::uint16_t portOutput(bool expansion, unsigned port) const;  // last written
  std::uint16_t highSpeedOutput() const;
  bool highSpeedIsOutput() const;
  std::vector<std::uint16_t> counterTimerControlHistory() const;
  std::uint16_t counter(unsigned n) const;  // n 0..3, as it stands now
  std::uint16_t timerDivisor(unsigned n) const;  // n 0..2
  bool timerEnabled(unsigned n) const;           // n 0..2: its control word's enable bit
  // The square wave on timer n's pin: the 1 MHz timer clock over its divisor
  // while enabled, 0 while stopped (or with divisor 0).
  double timerFrequency(unsigned n) const;
  // An expansion analog output card's channel (16 x (base channel + 1) + its
  // channel on the card), written over the expansion port bus: the last value
  // (0 before any) and every value in order.
  std::uint16_t expansionOutput(unsigned channel) const;
  std::vector<std::uint16_t> expansionOutputHistory(unsigned channel) const;
  std::uint16_t eepromWord(std::uint32_t address) const;
  void setEepromWord(std::uint32_t address, std::uint16_t value);
  bool eepromUpdateMode() const;

  // ---- trace of bridge and FPGA accesses (off by default) ----
  void setTracing(bool on);
  std::vector<BoardAccess> trace() const;
  void clearTrace();

 protected:
  std::uint32_t readRegister(int bar, std::uint64_t offset, AccessWidth width) override;
  void writeRegister(int bar, std::uint64_t offset, AccessWidth width, std::uint32_t value) override;

 private:
  struct State;
  // Under the lock: whether the interrupt line must change (*wanted: its
  // new level), after asking to be woken when the acquisition DMA's next
  // interrupt falls due.
  bool settleLine(State& s, bool* wanted);
  void raiseOrLower(bool changed, bool wanted);
  // The wake: the board catches up with its clock on its own, as the real
  // one scans and moves data while the host leaves it alone.
  void wake();

  std::unique_ptr<State> state_;
};

// The machine-description kind "ostrane2000": settings bus, slot (device
// number), serial, model (0..5), cpci (true/false), irq; its cards. Registered with
// the sim library's built-in kinds.
inline constexpr const char* kOstrane2000Kind = "ostrane2000";
std::unique_ptr<DeviceModel> makeOstrane2000(Machine& machine, const DeviceDescription& description);

}  // namespace sim
