// The board: its windows' register dispatch, the time keeping that brings
// the engines and DMA channels up to the clock, the knobs and the trace.
#include <algorithm>
#include <bit>
#include <mutex>
#include <stdexcept>

#include "acquisition_engine.h"
#include "bridge_dma.h"
#include "cal_eeprom.h"
#include "cards/card_rack.h"
#include "column_tables.h"
#include "digital_counters.h"
#include "expansion_outputs.h"
#include "fpga_loader.h"
#include "input_signal.h"
#include "kernel/clock.h"
#include "output_engine.h"
#include "sim/ostrane2000.h"

namespace sim {

using namespace ostrane2000;

namespace {

// Once 1,048,576 accesses are held, record() drops later ones and keeps the earliest.
constexpr std::size_t kTraceLimit = 1u << 20;
constexpr unsigned kInputChannels = 16;
constexpr unsigned kExpansionChannels = 256;
constexpr unsigned kFirstExpansionChannel = 16;
// Samples (and output updates) the board catches up on per register access
// at most; the rest stays owed for the next access, so a board that falls
// behind a fast clock never makes one access endless.
constexpr std::size_t kCatchUpSamples = 8192;
// Descriptors the board looks ahead for one that asks for an interrupt.
constexpr int kInterruptLookahead = 80;
// Catch-up passes of one wake at most (each as one access's); a board still
// behind is woken again at once.
constexpr int kWakePasses = 64;

PciIdentity identityOf(const Ostrane2000Config& config) {
  if (config.model < 0 || config.model >= kModels)
    throw std::invalid_argument("ostrane2000: model must be 0 to 5, not " + std::to_string(config.model));
  PciIdentity identity;
  identity.vendorId = kVendorId;
  identity.deviceId = config.compactPci ? kDeviceIdCompactPci : kDeviceIdPci;
  identity.revision = 1;
  identity.classCode = 0x118000;  // signal processing controller, other
  identity.subsystemVendorId = kVendorId;
  identity.subsystemId = static_cast<std::uint16_t>(kSubsystemIdFirst + config.model);
  return identity;
}

std::array<PciBar, PciDevice::kBars> barsOf() {
  std::array<PciBar, PciDevice::kBars> bars{};
  bars[kBridgeBar] = {PciBar::Kind::Memory, kBridgeWindowSize};
  bars[kFpgaBar] = {PciBar::Kind::Memory, kFpgaWindowSize};
  return bars;
}

// A shift by 32 would be undefined, so Dword is a case of its own. The width's numeric value is
// its byte count: 1 gives 0xFF, 2 gives 0xFFFF.
std::uint32_t widthMask(AccessWidth width) {
  return width == AccessWidth::Dword ? 0xFFFFFFFFu : (1u << (8 * static_cast<unsigned>(width))) - 1;
}

}  // namespace

// What the board holds, guarded by `lock`: these functions expect the caller to hold it. They work
// out whether an interrupt is wanted but do not touch the PCI line, which Ostrane2000Board changes
// after releasing the lock.
struct Ostrane2000Board::State {
  explicit State(const Ostrane2000Config& settings)
      : config(settings),
        clock(settings.clock ? settings.clock : std::function<std::int64_t()>(kernel::HardwareTimeTicks)),
        loader(settings.cpldVersion),
        acquisition(settings.fifoSamples),
        eeprom(settings.serialNumber, kFirstDeviceType + static_cast<std::uint32_t>(settings.model)) {
    for (unsigned channel = 0; channel < kInputChannels; ++channel)
      signals[channel] = InputSignal{.level = defaultInputLevel(channel)};
  }

  Ostrane2000Config config;
  std::function<std::int64_t()> clock;
  // Not recursive, so code that runs under it must not call back into the board's public functions
  // that lock it. Mutable so that const views can lock too.
  mutable std::mutex lock;
  // Orders the line's changes, which are made after `lock` is released.
  std::recursive_mutex lineLock;

  std::uint32_t control = kControlBase;
  std::uint32_t intCsr = 0;
  std::uint32_t threshold = 0;
  FpgaLoader loader;
  // Channel 0 copies host memory to the output FIFO, channel 1 copies the sample FIFO to host
  // memory. The number also selects the channel's register block.
  std::array<BridgeDmaChannel, 2> dma;
  AcquisitionEngine acquisition;
  OutputEngine output;
  DigitalCounters digital;
  ExpansionOutputs expansionOutputs;
  cards::CardRack cards;
  CalEeprom eeprom;
  std::array<InputSignal, kInputChannels> signals;
  std::array<std::optional<InputSignal>, kExpansionChannels> expansionSignals;
  // The block path's columns, remade when the scan list or a signal changes.
  ColumnTables columns;
  std::uint64_t columnsScanList = 0;
  // True at first, so the columns are built even if the list's version still equals the 0 above.
  bool columnsStale = true;
  bool acquisitionDma = false;
  bool outputDma = false;
  bool dmaStall = false;
  // The line level settled last under `lock`; the line itself may lag until raiseOrLower() runs.
  bool interruptRaised = false;
  // Scans the pacer ran ahead (runAhead) that the next advance makes in one.
  std::uint64_t burst = 0;
  // The tick last handed to the wake queue, so an unchanged one is not scheduled again.
  std::optional<std::int64_t> wakeScheduled;
  bool closing = false;  // no more wakes

  bool tracing = false;
  std::vector<BoardAccess> trace;

  void record(BoardAccess::Window window, bool write, std::uint32_t offset, AccessWidth width, std::uint32_t value) {
    if (tracing && trace.size() < kTraceLimit)
      trace.push_back({window, write, offset, static_cast<std::uint8_t>(width), value});
  }
  bool localReset() const { return (control & kControlLocalReset) != 0; }
  // The FPGA's registers answer once it is configured and out of reset; the
  // CPLD port answers out of reset.
  bool answers(std::uint32_t offset) const {
    return !localReset() && (offset == kCpldPort || loader.done());
  }

  // ---- time ----
  void advance(Bus& bus) {
    // One reading serves the whole call: with `now` fixed, the work due is finite and the loop
    // below comes to an end.
    const std::int64_t now = clock();
    // Before production, since a trigger that fires at an earlier tick makes scans due in this
    // same call.
    compareTrigger(now);
    const std::size_t scanLength = std::max<std::size_t>(acquisition.scanList().size(), 1);
    // The sample budget as scans: a list of 4 entries gets 2048 per call, and a list longer than
    // the budget still gets one. The burst comes on top, so scans run ahead are not held back by
    // the limit.
    std::size_t scansLeft = std::max<std::size_t>(kCatchUpSamples / scanLength, 1) + static_cast<std::size_t>(burst);
    burst = 0;
    std::size_t updatesLeft = kCatchUpSamples;
    const auto sampler = [this](const ScanEntry& entry, std::uint64_t scan, std::int64_t tick) {
      return sample(entry, scan, tick);
    };
    const bool blocks = blockPath();
    const auto blockSampler = [this](std::span<std::uint16_t> out, std::uint64_t first, std::size_t scans) {
      columns.fill(out, first, scans);
    };
    // Each pass moves what the FIFOs allow, and draining makes room for the next. With a FIFO of
    // 1024 samples, 4 entries and 2048 scans due, a DMA that keeps pace needs eight passes of 256
    // scans. The loop ends when a full pass moves nothing in either direction.
    for (;;) {
      const std::size_t produced = blocks ? acquisition.produceBlock(now, blockSampler, scansLeft)
                                          : acquisition.produce(now, sampler, scansLeft);
      scansLeft -= produced;
      output.acquisitionScans(produced);
      const std::size_t drained = drainAcquisition(bus);
      const std::size_t updated = output.run(now, updatesLeft);
      updatesLeft -= updated;
      const std::size_t filled = fillOutput(bus);
      if (produced == 0 && drained == 0 && updated == 0 && filled == 0) break;
    }
    // Judged only after the loop, when the DMA has had its turns; a FIFO that was full between
    // passes is no overrun.
    acquisition.checkOverrun(now, acquisitionDma && !dmaStall && dma[1].running());
    output.checkUnderrun(now, outputDma && !dmaStall && dma[0].running());
  }

  // Whether scans are made a block at a time: the knob, and a scan list
  // whose samples depend on the scan number alone. Remakes the columns
  // when the scan list or a signal changed.
  bool blockPath() {
    if (!config.blockProduction) return false;
    const std::vector<ScanEntry>& entries = acquisition.scanList();
    if (std::any_of(entries.begin(), entries.end(), [](const ScanEntry& e) { return e.digital(); })) return false;
    // A card's reading follows its bank and inputs, which may change mid-run.
    if (std::any_of(entries.begin(), entries.end(),
                    [&](const ScanEntry& e) { return cards.fitted(e.analogChannel() % kInputChannels); })) {
      return false;
    }
    // The version catches a changed list, the flag a changed input signal; either alone would
    // leave old values in the columns.
    if (columnsStale || columnsScanList != acquisition.scanListVersion()) {
      std::vector<InputSignal> signalsOfEntries;
      signalsOfEntries.reserve(entries.size());
      for (const ScanEntry& entry : entries) signalsOfEntries.push_back(analogSignal(entry));
      columns.build(signalsOfEntries);
      columnsScanList = acquisition.scanListVersion();
      columnsStale = false;
    }
    return true;
  }

  // The analog trigger watches the first scan entry's input.
  void compareTrigger(std::int64_t now) {
    if (!acquisition.waitingForComparator()) return;
    const ScanEntry& first = acquisition.scanList().front();
    // A digital first entry has no analog input to watch; the default entry takes its place, which
    // resolves to channel 0.
    const ScanEntry watched = first.digital() ? ScanEntry{} : first;
    bool started = false;
    acquisition.compare(
        now, [&](std::uint64_t index) { return analogValue(watched, index); }, output.triggerThreshold(),
        output.triggerHysteresis(), started);
    if (started) output.start(now);
  }

  std::uint16_t sample(const ScanEntry& entry, std::uint64_t scan, std::int64_t tick) {
    if (!entry.digital()) return analogValue(entry, scan);
    const std::uint16_t source = entry.sourceRegister();
    // Two bytes per counter, so kCounter0 + 2 is counter 1. It is read as of the scan's tick, not
    // the present time, so scans made late still carry the count of their moment. Any other source
    // goes through readFpga(), with that register's side effects.
    if (source >= kCounter0 && source < kCounter0 + 2 * DigitalCounters::kCounters)
      return digital.scanCounter((source - kCounter0) / 2, tick);
    return readFpga(source);
  }

  // A main channel with an expansion module: the module's multiplexer picks
  // the local channel of the entry.
  bool expansionModule(unsigned main) const {
    // Main channel 2 owns slots 32 to 47. One signal set among them is enough to count as a fitted
    // module.
    const auto first = expansionSignals.begin() + main * 16;
    return std::any_of(first, first + 16, [](const auto& signal) { return signal.has_value(); });
  }
  std::uint16_t analogValue(const ScanEntry& entry, std::uint64_t scan) const {
    return signalValue(analogSignal(entry), scan);
  }
  // The signal an analog entry reads: its board input's, or its module's local channel's.
  InputSignal analogSignal(const ScanEntry& entry) const {
    const unsigned main = entry.analogChannel() % kInputChannels;
    // Order of precedence: a card's sample hides a module, and a module hides the board's own
    // input.
    if (const std::optional<std::uint16_t> card = cards.sample(main, entry.c, entry.d)) {
      return InputSignal{.level = *card};
    }
    if (!expansionModule(main)) return signals[main];
    // Main channel 2 with local channel 5 is 16 + 32 + 5 = 53, slot 37. An unset local channel of
    // a module reads its default level, not the main input.
    const unsigned channel = kFirstExpansionChannel + main * 16 + entry.expansionLocal();
    const std::optional<InputSignal>& local = expansionSignals[channel - kFirstExpansionChannel];
    return local ? *local : InputSignal{.level = defaultExpansionLevel(channel)};
  }

  std::size_t drainAcquisition(Bus& bus) {
    BridgeDmaChannel& channel = dma[1];
    if (!acquisitionDma || dmaStall || !channel.running()) return 0;
    // Whole pairs only: with 5 samples held, 4 may go and the last waits for a partner.
    const std::size_t samples = acquisition.pairsAvailable() * 2;
    if (samples == 0) return 0;
    // The local bus is little-endian, as is the host: the FIFO's samples
    // are the bytes the DMA moves.
    static_assert(std::endian::native == std::endian::little);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(acquisition.fifoSamples().data()),
                                              samples * 2);
    const std::size_t moved = channel.move(bus, bytes.size(), [&](PhysicalAddress address, std::size_t at, std::size_t length) {
      return bus.writeHostMemory(address, bytes.subspan(at, length));
    });
    if (channel.failed()) acquisition.setDmaError();
    // Dropped only after the move, because `bytes` points into the FIFO's own storage. What move()
    // reports as moved is dropped even when the channel failed; the rest stays queued.
    acquisition.dropSamples(moved / 2);
    return moved / 2;
  }

  std::size_t fillOutput(Bus& bus) {
    BridgeDmaChannel& channel = dma[0];
    if (!outputDma || dmaStall || !channel.running()) return 0;
    const std::size_t samples = output.fifoRoom();
    if (samples == 0) return 0;
    std::vector<std::uint8_t> bytes(samples * 2);
    const std::size_t moved = channel.move(bus, bytes.size(), [&](PhysicalAddress address, std::size_t at, std::size_t length) {
      return bus.readHostMemory(address, std::span<std::uint8_t>(bytes).subspan(at, length));
    });
    // Low byte first: 0x34, 0x12 makes 0x1234. The bound skips an odd byte at the end, which has
    // no high half.
    for (std::size_t i = 0; i + 1 < moved; i += 2)
      output.pushSample(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return moved / 2;
  }

  // A channel's interrupt reaches the PCI line only through INTCSR's enables.
  bool interruptWanted() const {
    if ((intCsr & kIntCsrPciEnable) == 0) return false;
    return (dma[0].interruptAsserted() && (intCsr & kIntCsrDma0Enable) != 0) ||
           (dma[1].interruptAsserted() && (intCsr & kIntCsrDma1Enable) != 0);
  }

  // When the acquisition DMA's next interrupt falls due: the chain has one
  // ahead, the bridge lets it reach the line, and scanning feeds the DMA.
  std::optional<std::int64_t> interruptDue(Bus& bus) const {
    // No answer means no wake is scheduled. The tests follow the path to the line: the DMA must be
    // moving, then the bridge's enables, then the channel's own routing to PCI; if one is shut,
    // the interrupt would not reach the host.
    if (!acquisitionDma || dmaStall || !dma[1].running()) return std::nullopt;
    if ((intCsr & kIntCsrPciEnable) == 0 || (intCsr & kIntCsrDma1Enable) == 0) return std::nullopt;
    if ((dma[1].readRegister(kDmaMode) & kModeInterruptToPci) == 0) return std::nullopt;
    const std::optional<std::size_t> bytes = dma[1].bytesToInterrupt(bus, kInterruptLookahead);
    if (!bytes) return std::nullopt;
    // Bytes become samples rounded up, 4097 giving 2049, since the interrupt needs the sample that
    // holds the last byte. The count starts at the oldest sample in the FIFO, the next one the DMA
    // takes.
    return acquisition.tickOfSamples((*bytes + 1) / 2);
  }

  // Whether an access brings the board up to date first. Writes to the
  // interrupt control register and to the acquisition DMA's command byte
  // that start nothing (clearing its interrupt, pausing or aborting it) do
  // not: a service routine that masks or clears the interrupt leaves the
  // board as its interrupt left it, and no scans move on behind the back
  // of the driver that is about to take them.
  static bool keepsTime(int bar, std::uint32_t offset, bool write, std::uint32_t value) {
    if (bar != kBridgeBar || !write) return true;
    if ((offset & ~3u) == kBridgeIntCsr) return false;
    // Only a write placed exactly on channel 1's command byte; one that starts the channel needs
    // the board up to date first, and a wider write from channel 0's byte counts as an ordinary
    // access.
    return !(offset == kDmaCommandStatus[1] && (value & kDmaStart) == 0);
  }

  // ---- bridge window ----
  std::uint32_t readBridgeDword(std::uint32_t offset) const {
    if (offset == kBridgeControl) {
      // Both bits are worked out at each read; whatever the host wrote into them is masked out
      // first.
      std::uint32_t value = control & ~(kControlFpgaDone | kControlEepromPresent);
      if (loader.done()) value |= kControlFpgaDone;
      if (config.bridgeEepromFitted) value |= kControlEepromPresent;
      return value;
    }
    if (offset == kBridgeIntCsr) {
      std::uint32_t value = intCsr & ~(kIntCsrDma0Active | kIntCsrDma1Active);
      if (dma[0].interruptAsserted()) value |= kIntCsrDma0Active;
      if (dma[1].interruptAsserted()) value |= kIntCsrDma1Active;
      return value;
    }
    if (offset == kDmaThreshold) return threshold;
    // The two command bytes share this dword, channel 0 in bits 0 to 7 and channel 1 in bits 8 to
    // 15.
    if (offset == kDmaCommandStatus[0])
      return dma[0].commandStatus() | static_cast<std::uint32_t>(dma[1].commandStatus()) << 8;
    for (int n = 0; n < 2; ++n)
      if (offset >= kDmaChannelBase[n] && offset <= kDmaChannelBase[n] + kDmaDescriptorPointer)
        return dma[n].readRegister(offset - kDmaChannelBase[n]);
    return 0;
  }

  void writeBridgeDword(Bus& bus, std::uint32_t offset, std::uint32_t value) {
    if (offset == kBridgeControl) {
      writeControl(value);
      return;
    }
    if (offset == kBridgeIntCsr) intCsr = value;
    if (offset == kDmaThreshold) threshold = value;
    for (int n = 0; n < 2; ++n)
      if (offset >= kDmaChannelBase[n] && offset <= kDmaChannelBase[n] + kDmaDescriptorPointer)
        dma[n].writeRegister(offset - kDmaChannelBase[n], value);
    (void)bus;
  }

  void writeControl(std::uint32_t value) {
    // Taken before `control` is overwritten, so only a change from 0 to 1 acts. With old 0x1 and
    // new 0x3 just 0x2 is rising; writing the same value again resets nothing.
    const std::uint32_t rising = value & ~control;
    control = value;
    loader.setProg((value & kControlProgPin) != 0);
    if ((rising & kControlReload) != 0) {
      // The bridge reloads its registers from its serial EEPROM: the DMA
      // channels come back idle.
      dma[0].reset();
      dma[1].reset();
      intCsr = 0;
      threshold = 0;
    }
    // Once, on the way into reset. While the bit stays set, answers() keeps the FPGA window
    // closed, so host writes cannot fill the cleared registers until it is released.
    if ((rising & kControlLocalReset) != 0) resetLocal();
  }

  // The local-bus reset clears the FPGA's registers (not its configuration).
  void resetLocal() {
    // The scan list, pacer and sample FIFO go with this. The bridge's own DMA channels are left as
    // they are, but with both switches off below nothing moves through them.
    acquisition.resetRegisters();
    output.writeControl(kDacReset, clock());
    acquisitionDma = outputDma = false;
  }

  std::uint32_t readBridge(std::uint32_t offset, AccessWidth width) const {
    // A byte read at offset 1 shifts by 8 and so returns bits 8 to 15 of the register.
    const std::uint32_t shift = 8 * (offset & 3);
    return (readBridgeDword(offset & ~3u) >> shift) & widthMask(width);
  }

  void writeBridge(Bus& bus, std::uint32_t offset, AccessWidth width, std::uint32_t value) {
    const std::uint32_t base = offset & ~3u;
    const std::uint32_t shift = 8 * (offset & 3);
    // Handled byte by byte, since a command byte acts when written: merging with the old dword
    // would repeat the other channel's command. A word 0x0301 at channel 0's byte sends 0x01 to
    // channel 0 and 0x03 to channel 1; bytes beyond those two are ignored.
    if (base == kDmaCommandStatus[0]) {
      for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(width); ++i) {
        const std::uint32_t at = offset + i;
        if (at == kDmaCommandStatus[0] || at == kDmaCommandStatus[1])
          dma[at - kDmaCommandStatus[0]].writeCommand(bus, static_cast<std::uint8_t>(value >> (8 * i)));
      }
      return;
    }
    const std::uint32_t mask = widthMask(width) << shift;
    // Narrow writes keep the other bytes: 0xAB at offset 2 turns 0x11223344 into 0x11AB3344. The
    // control register merges with its stored value, as the read value carries the live done and
    // EEPROM bits, which must not be stored.
    const std::uint32_t old = base == kBridgeControl ? control : readBridgeDword(base);
    writeBridgeDword(bus, base, (old & ~mask) | ((value << shift) & mask));
  }

  // ---- FPGA window ----
  std::uint16_t readFpga(std::uint32_t offset) {
    if (offset >= kPort0 && offset < kPort0 + 2 * kExpansionPorts) return digital.readPort((offset - kPort0) / 2);
    if (offset >= kCounter0 && offset < kCounter0 + 8) return digital.readCounter((offset - kCounter0) / 2, clock());
    switch (offset) {
      case kAcqStatus: return acquisition.status() | (output.underrun() ? kAcqStatusOutputUnderrun : 0);
      case kAcqScanCounter: return acquisition.scanCounter();
      case kAcqResults: return acquisition.popResult();
      case kDacScanCounter: return output.scanCounter();
      case kDacStatus: return output.readStatus();
      case kHsioPort: return digital.readHighSpeed();
      case kTrigStatus: return acquisition.triggerStatus();
      case kCalEepromData: {
        const std::uint16_t value = eeprom.readData();
        // A read occupies the serial interface too: until the busy state ends, a data write is
        // lost.
        output.setBusy(kDacStatusEepromBusy);
        return value;
      }
      case kCpldPort: return loader.readCpld();
      default: return 0;
    }
  }

  void writeFpga(std::uint32_t offset, AccessWidth width, std::uint32_t value) {
    const std::uint16_t word = static_cast<std::uint16_t>(value);
    const std::int64_t now = clock();
    if (offset >= kDac0 && offset < kDac0 + 2 * kDacs) return output.writeDac((offset - kDac0) / 2, word);
    if (offset >= kPort0 && offset < kPort0 + 2 * kExpansionPorts) {
      const unsigned port = (offset - kPort0) / 2;
      // Expansion outputs and cards see port writes only while the expansion bank is selected; the
      // digital block gets each port write, whichever bank is in use.
      if (digital.expansionBankSelected()) {
        expansionOutputs.writePort(port, word);
        cards.writePort(port, word);
      }
      return digital.writePort(port, word);
    }
    if (offset >= kTimerDivisor0 && offset < kTimerDivisor0 + 6)
      return digital.writeTimerDivisor((offset - kTimerDivisor0) / 2, word);
    switch (offset) {
      case kAcqControl:
        if (acquisition.writeControl(word, now)) output.start(now);
        break;
      case kAcqScanListLoader: acquisition.writeScanListByte(word); break;
      case kAcqPacerLow:
        // A word write must leave the upper half alone, which comes through the address two bytes
        // on.
        if (width == AccessWidth::Dword)
          acquisition.writePacerLow(value);
        else
          acquisition.writePacerLowHalf(0, word);
        break;
      case kAcqPacerLow + 2: acquisition.writePacerLowHalf(1, word); break;
      case kAcqPacerHigh: acquisition.writePacerHigh(word); break;
      case kDacControl: output.writeControl(word, now); break;
      case kDacPacer: output.writePacer(word); break;
      case kRefDac: output.writeReferenceDac(word); break;
      case kDioControl: digital.writeDioControl(word); break;
      case kHsioPort: digital.writeHighSpeed(word); break;
      case kCalEepromControl: eeprom.writePhase(word); break;
      case kTmrCtrControl: digital.writeControl(word, now); break;
      case kDmaControl: writeDmaControl(word); break;
      case kTrigControl:
        if (acquisition.writeTriggerControl(word, now)) output.start(now);
        break;
      case kCalEepromData:
        // The serial interface is still shifting: the word is lost.
        if (output.busy(kDacStatusEepromBusy)) break;
        eeprom.writeData(word);
        output.setBusy(kDacStatusEepromBusy);
        break;
      case kTrigDac: output.writeTriggerDac(word); break;
      case kCpldPort: loader.writeCpld(word); break;
      default: break;
    }
  }

  // 0x11 and 0x10 switch the acquisition DMA on and off, 1 and 0 the output DMA. Each write leaves
  // the other switch alone.
  void writeDmaControl(std::uint16_t value) {
    // Bit 4 names the acquisition DMA, bit 0 switches it; without bit 4 the
    // value switches the output DMA.
    if ((value & 0x10) != 0)
      acquisitionDma = (value & 1) != 0;
    else
      outputDma = (value & 1) != 0;
  }
};

// plug() comes last, when the state exists and both windows have their addresses, because accesses
// can arrive from then on.
Ostrane2000Board::Ostrane2000Board(Bus& bus, const Ostrane2000Config& config)
    : PciDevice(bus, "Ostrane/200" + std::to_string(config.model), identityOf(config), barsOf()),
      state_(std::make_unique<State>(config)) {
  const PciAddress& at = config.address;
  // Without configured addresses each slot gets its own 0x8000 bytes: bus 1, device 3 gives
  // 0xE0000000 + 0x100000 + 0x18000 = 0xE0118000 for the bridge and 0xE011C000 for the FPGA.
  const std::uint64_t slotBase = 0xE0000000ull + (static_cast<std::uint64_t>(at.bus) << 20) +
                                 (static_cast<std::uint64_t>(at.device & 31) << 15);
  std::array<std::uint64_t, kBars> bases{};
  bases[kBridgeBar] = config.bridgeBase != 0 ? config.bridgeBase : slotBase;
  bases[kFpgaBar] = config.fpgaBase != 0 ? config.fpgaBase : slotBase + 0x4000;
  plug(at, bases, config.interruptLine);
}

Ostrane2000Board::~Ostrane2000Board() {
  // Accesses in flight must end before the state goes, and so must a wake.
  unplug();
  {
    std::lock_guard lock(state_->lock);
    // Set under the lock, so a wake still finishing schedules nothing new through settleLine().
    state_->closing = true;
  }
  // After the lock is released, since a wake already running needs it to finish.
  bus().wakes().cancel(this);
}

const Ostrane2000Config& Ostrane2000Board::config() const { return state_->config; }

// Brings the board up to the clock, reads, then settles the interrupt; the line changes only once
// the lock is free, so whatever handles it can access the board again. All ones are returned where
// nothing answers, such as an FPGA in reset or not yet configured.
std::uint32_t Ostrane2000Board::readRegister(int bar, std::uint64_t offset, AccessWidth width) {
  std::uint32_t value = widthMask(width);
  bool wanted = false;
  bool changed = false;
  {
    std::lock_guard lock(state_->lock);
    State& s = *state_;
    s.advance(bus());
    const auto at = static_cast<std::uint32_t>(offset);
    if (bar == kBridgeBar) {
      value = s.readBridge(at, width);
      s.record(BoardAccess::Window::Bridge, false, at, width, value);
    } else if (bar == kFpgaBar) {
      // The FPGA window is decoded at even addresses, and its registers have 16 bits, so a Dword
      // read of one has a zero upper half.
      if (s.answers(at & ~1u)) value = s.readFpga(at & ~1u) & widthMask(width);
      s.record(BoardAccess::Window::Fpga, false, at, width, value);
    }
    changed = settleLine(s, &wanted);
  }
  raiseOrLower(changed, wanted);
  return value;
}

// The board is brought up to date before the write, so work due earlier runs under the old
// settings, and again after it, so that a freshly started DMA moves at once. Writes that
// keepsTime() turns down skip both, and no scans are made around them.
void Ostrane2000Board::writeRegister(int bar, std::uint64_t offset, AccessWidth width, std::uint32_t value) {
  bool wanted = false;
  bool changed = false;
  {
    std::lock_guard lock(state_->lock);
    State& s = *state_;
    const auto at = static_cast<std::uint32_t>(offset);
    const bool keepsTime = State::keepsTime(bar, at, true, value);
    if (keepsTime) s.advance(bus());
    if (bar == kBridgeBar) {
      s.record(BoardAccess::Window::Bridge, true, at, width, value);
      s.writeBridge(bus(), at, width, value);
    } else if (bar == kFpgaBar) {
      s.record(BoardAccess::Window::Fpga, true, at, width, value);
      if (s.answers(at & ~1u)) s.writeFpga(at & ~1u, width, value);
    }
    const bool cleared = s.interruptRaised && !s.interruptWanted();
    if (keepsTime) s.advance(bus());
    changed = settleLine(s, &wanted);
    // Cleared and at once wanted again (the DMA passed the next interrupt):
    // the line stays asserted, which the host must hear as a new edge.
    if (cleared && wanted) changed = true;
  }
  raiseOrLower(changed, wanted);
}

void Ostrane2000Board::advance() {
  bool wanted = false;
  bool changed = false;
  {
    std::lock_guard lock(state_->lock);
    state_->advance(bus());
    changed = settleLine(*state_, &wanted);
  }
  raiseOrLower(changed, wanted);
}

void Ostrane2000Board::runAhead(std::uint64_t scans) {
  bool wanted = false;
  bool changed = false;
  {
    std::lock_guard lock(state_->lock);
    state_->burst += state_->acquisition.runAhead(scans);
    state_->advance(bus());
    changed = settleLine(*state_, &wanted);
  }
  raiseOrLower(changed, wanted);
}

// Needs `lock` held. Compares the wanted level with the one settled last and leaves the change to
// raiseOrLower(), which the caller runs after unlocking.
bool Ostrane2000Board::settleLine(State& s, bool* wanted) {
  const std::optional<std::int64_t> due = s.closing ? std::nullopt : s.interruptDue(bus());
  if (due != s.wakeScheduled) {
    s.wakeScheduled = due;
    bus().wakes().schedule(this, due, [this] { wake(); });
  }
  *wanted = s.interruptWanted();
  const bool changed = *wanted != s.interruptRaised;
  s.interruptRaised = *wanted;
  return changed;
}

// Two threads may both have changed the line before either applies it (a
// service routine clearing the interrupt, a wake making the next): a rise
// is applied as a fresh edge, so the host always hears the newest one.
void Ostrane2000Board::raiseOrLower(bool changed, bool wanted) {
  if (!changed) return;
  std::lock_guard line(state_->lineLock);
  // Lowered even when it is to rise: a line that is already up would otherwise show no edge.
  lowerInterrupt();
  if (wanted) raiseInterrupt();
}

// Runs from the wake queue when the next DMA interrupt should be due, and makes scans until it is
// wanted, is no longer due, or the clock is reached.
void Ostrane2000Board::wake() {
  bool wanted = false;
  bool changed = false;
  {
    std::lock_guard lock(state_->lock);
    State& s = *state_;
    // This wake is spent. Forgetting its tick lets settleLine() schedule the same tick again if
    // the board is still behind.
    s.wakeScheduled.reset();
    if (s.closing) return;
    // Only towards an interrupt that is due: a wake that runs after the
    // service routine masked the interrupt (scheduled just before) would
    // otherwise catch up with the clock past the driver's ring.
    for (int pass = 0; pass < kWakePasses && !s.interruptWanted() && s.interruptDue(bus()); ++pass) {
      const std::uint64_t before = s.acquisition.scans();
      s.advance(bus());
      if (s.acquisition.scans() == before) break;  // caught up with the clock
    }
    changed = settleLine(s, &wanted);
  }
  raiseOrLower(changed, wanted);
}

// Flips a knob without advancing the board, so a fault acts on work still owed as well as on what
// follows.
void Ostrane2000Board::setFault(Ostrane2000Fault fault, bool on) {
  std::lock_guard lock(state_->lock);
  State& s = *state_;
  switch (fault) {
    case Ostrane2000Fault::FpgaNeverDone: s.loader.neverDone = on; break;
    case Ostrane2000Fault::FpgaDoneSecondPass: s.loader.doneSecondPass = on; break;
    case Ostrane2000Fault::FifoOverrun: s.acquisition.forceOverrun = on; break;
    case Ostrane2000Fault::DmaStall: s.dmaStall = on; break;
    case Ostrane2000Fault::EepromWriteFailure: s.eeprom.writeFailure = on; break;
    case Ostrane2000Fault::BusyStuck: s.output.busyStuck = on; break;
  }
}

void Ostrane2000Board::setInputSignal(unsigned channel, const InputSignal& signal) {
  std::lock_guard lock(state_->lock);
  // at() throws for a channel above 15, before the columns are marked stale. Scans still owed will
  // use the new signal, as the board is not advanced first.
  state_->signals.at(channel) = signal;
  state_->columnsStale = true;
}

InputSignal Ostrane2000Board::inputSignal(unsigned channel) const {
  std::lock_guard lock(state_->lock);
  return state_->signals.at(channel);
}

void Ostrane2000Board::fitCard(const CardDescription& card) {
  std::lock_guard guard(state_->lock);
  // The columns need no rebuild here: blockPath() turns to single samples while a scanned channel
  // has a card.
  state_->cards.fit(card);
}

void Ostrane2000Board::removeCard(unsigned baseChannel) {
  std::lock_guard guard(state_->lock);
  state_->cards.remove(baseChannel);
}

std::optional<CardObservation> Ostrane2000Board::cardObservation(unsigned baseChannel) const {
  std::lock_guard guard(state_->lock);
  return state_->cards.observation(baseChannel);
}

// Channels 16 to 31 belong to main channel 0, 32 to 47 to main channel 1, and so on. Passing
// nothing clears the slot, and clearing the last one set among a main channel's sixteen removes
// its module.
void Ostrane2000Board::setExpansionSignal(unsigned channel, std::optional<InputSignal> signal) {
  if (channel < kFirstExpansionChannel || channel >= kFirstExpansionChannel + kExpansionChannels)
    throw std::out_of_range("ostrane2000: expansion channel must be 16 to 271, not " + std::to_string(channel));
  std::lock_guard lock(state_->lock);
  state_->expansionSignals[channel - kFirstExpansionChannel] = signal;
  state_->columnsStale = true;
}

void Ostrane2000Board::setCounterInput(unsigned counter, std::uint16_t value) {
  std::lock_guard lock(state_->lock);
  // Advanced first, so scans already due read the old count; the budget of one call applies here
  // too.
  state_->advance(bus());
  state_->digital.setCounter(counter, value, state_->clock());
}

void Ostrane2000Board::setCounterClock(unsigned counter, std::int64_t periodTicks) {
  std::lock_guard lock(state_->lock);
  state_->advance(bus());
  state_->digital.setCounterClock(counter, periodTicks, state_->clock());
}

void Ostrane2000Board::pulseCounter(unsigned counter, std::uint32_t pulses) {
  std::lock_guard lock(state_->lock);
  state_->advance(bus());
  state_->digital.pulseCounter(counter, pulses, state_->clock());
}

std::uint16_t Ostrane2000Board::counter(unsigned n) const {
  std::lock_guard lock(state_->lock);
  return state_->digital.readCounter(n, state_->clock());
}

void Ostrane2000Board::setExternalClock(Ostrane2000Clock which, std::int64_t periodTicks) {
  std::lock_guard lock(state_->lock);
  State& s = *state_;
  // Edges due on the old clock are worked off, within the limit of one call, before it is
  // replaced; the new one counts from now.
  s.advance(bus());
  const ostrane2000::PulseTrain train{s.clock(), periodTicks, true};
  if (which == Ostrane2000Clock::Acquisition)
    s.acquisition.setExternalClock(train);
  else
    s.output.setExternalClock(train);
}

void Ostrane2000Board::setPortInput(bool expansion, unsigned port, std::optional<std::uint16_t> value) {
  std::lock_guard lock(state_->lock);
  state_->digital.setPortInput(expansion, port, value);
}

void Ostrane2000Board::setHighSpeedInput(std::optional<std::uint16_t> value) {
  std::lock_guard lock(state_->lock);
  state_->digital.setHighSpeedInput(value);
}

void Ostrane2000Board::fireHardwareTrigger() {
  std::lock_guard lock(state_->lock);
  State& s = *state_;
  s.advance(bus());
  const std::int64_t now = s.clock();
  if (s.acquisition.pulseTriggerInput(now)) s.output.start(now);
}

void Ostrane2000Board::setTriggerInput(bool high) {
  std::lock_guard lock(state_->lock);
  State& s = *state_;
  s.advance(bus());
  const std::int64_t now = s.clock();
  if (s.acquisition.setTriggerInput(high, now)) s.output.start(now);
}

bool Ostrane2000Board::fpgaConfigured() const {
  std::lock_guard lock(state_->lock);
  return state_->loader.done();
}
int Ostrane2000Board::progPulses() const {
  std::lock_guard lock(state_->lock);
  return state_->loader.passes();
}
bool Ostrane2000Board::localBusInReset() const {
  std::lock_guard lock(state_->lock);
  return state_->localReset();
}
std::uint64_t Ostrane2000Board::scansAcquired() const {
  std::lock_guard lock(state_->lock);
  // Scans made so far; those owed but not made yet are not counted, as this view does not advance
  // the board.
  return state_->acquisition.scans();
}
std::optional<std::int64_t> Ostrane2000Board::scanMadeAt(std::uint64_t scan) const {
  std::lock_guard lock(state_->lock);
  // Counts from 1 and covers the current or last run only, unlike scansAcquired(), which runs on
  // across starts until a reset.
  return state_->acquisition.tickOfScan(scan);
}
std::uint16_t Ostrane2000Board::acquisitionStatus() const {
  std::lock_guard lock(state_->lock);
  return state_->acquisition.status();
}
std::uint16_t Ostrane2000Board::dac(unsigned n) const {
  std::lock_guard lock(state_->lock);
  // An index past the last DAC wraps round instead of failing.
  return state_->output.dac(n % kDacs);
}
std::vector<std::uint16_t> Ostrane2000Board::dacHistory(unsigned n) const {
  std::lock_guard lock(state_->lock);
  return state_->output.history(n % kDacs);
}
std::vector<std::uint16_t> Ostrane2000Board::digitalOutputHistory() const {
  std::lock_guard lock(state_->lock);
  return state_->output.history(kOutputChannels - 1);
}
std::uint64_t Ostrane2000Board::outputUpdates() const {
  std::lock_guard lock(state_->lock);
  return state_->output.updates();
}
std::uint16_t Ostrane2000Board::referenceDac(bool positive) const {
  std::lock_guard lock(state_->lock);
  return state_->output.referenceDac(positive);
}
std::uint16_t Ostrane2000Board::triggerThreshold() const {
  std::lock_guard lock(state_->lock);
  return state_->output.triggerThreshold();
}
std::uint16_t Ostrane2000Board::triggerHysteresis() const {
  std::lock_guard lock(state_->lock);
  return state_->output.triggerHysteresis();
}
std::uint16_t Ostrane2000Board::portOutput(bool expansion, unsigned port) const {
  std::lock_guard lock(state_->lock);
  return state_->digital.portOutput(expansion, port);
}
std::uint16_t Ostrane2000Board::highSpeedOutput() const {
  std::lock_guard lock(state_->lock);
  return state_->digital.highSpeedOutput();
}
bool Ostrane2000Board::highSpeedIsOutput() const {
  std::lock_guard lock(state_->lock);
  return state_->digital.highSpeedIsOutput();
}
std::vector<std::uint16_t> Ostrane2000Board::counterTimerControlHistory() const {
  std::lock_guard lock(state_->lock);
  return state_->digital.controlHistory();
}
std::uint16_t Ostrane2000Board::timerDivisor(unsigned n) const {
  std::lock_guard lock(state_->lock);
  return state_->digital.timerDivisor(n);
}
bool Ostrane2000Board::timerEnabled(unsigned n) const {
  std::lock_guard lock(state_->lock);
  return state_->digital.timerEnabled(n);
}
double Ostrane2000Board::timerFrequency(unsigned n) const {
  std::lock_guard lock(state_->lock);
  const std::uint16_t divisor = state_->digital.timerDivisor(n);
  // A disabled timer or a divisor of 0 gives 0.0, which also avoids the division by zero.
  return state_->digital.timerEnabled(n) && divisor != 0 ? DigitalCounters::kTimerClockHz / divisor : 0.0;
}
std::uint16_t Ostrane2000Board::expansionOutput(unsigned channel) const {
  std::lock_guard lock(state_->lock);
  return state_->expansionOutputs.value(channel);
}
std::vector<std::uint16_t> Ostrane2000Board::expansionOutputHistory(unsigned channel) const {
  std::lock_guard lock(state_->lock);
  return state_->expansionOutputs.history(channel);
}
std::uint16_t Ostrane2000Board::eepromWord(std::uint32_t address) const {
  std::lock_guard lock(state_->lock);
  return state_->eeprom.word(address);
}
void Ostrane2000Board::setEepromWord(std::uint32_t address, std::uint16_t value) {
  std::lock_guard lock(state_->lock);
  state_->eeprom.setWord(address, value);
}
bool Ostrane2000Board::eepromUpdateMode() const {
  std::lock_guard lock(state_->lock);
  return state_->eeprom.updateMode();
}

void Ostrane2000Board::setTracing(bool on) {
  std::lock_guard lock(state_->lock);
  // Stopping keeps what was recorded; clearTrace() empties it.
  state_->tracing = on;
}
std::vector<BoardAccess> Ostrane2000Board::trace() const {
  std::lock_guard lock(state_->lock);
  return state_->trace;
}
void Ostrane2000Board::clearTrace() {
  std::lock_guard lock(state_->lock);
  state_->trace.clear();
}

}  // namespace sim
