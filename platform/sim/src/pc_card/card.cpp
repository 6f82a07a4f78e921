// The PC card: its ports on the bus, the command protocol, the scan list,
// the pacer, the FIFO with its threshold and the interrupt line.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "kernel/clock.h"
#include "kernel/host_priority.h"
#include "recent_history.h"
#include "sim/pc_card.h"

namespace sim {
namespace {

// Port offsets from the card's base. The divisor takes three ports, 4 to 6, low byte first, of
// which only the first has a name.
enum Offset : unsigned { kData = 0, kScanList = 1, kControl = 2, kDigital = 3, kDivisor = 4, kCommand = 7 };

constexpr std::uint8_t kStatusEmpty = 0x01;
constexpr std::uint8_t kStatusThreshold = 0x02;
constexpr std::uint8_t kStatusFull = 0x04;
// Set while the FIFO holds at least as many samples as the scan list has entries.
constexpr std::uint8_t kStatusScan = 0x10;
constexpr std::uint8_t kStatusOverrun = 0x20;

constexpr std::uint8_t kControlTrigger = 0x02;
constexpr std::uint8_t kControlPacer = 0x04;
constexpr std::uint8_t kControlThresholdIrq = 0x08;
constexpr std::uint8_t kControlScanIrq = 0x10;
constexpr std::uint8_t kControlExpanded = 0x20;
// Pacer clock rates in Hz, picked by bits 7..6 of the control byte. Selection 0 has no clock:
// periodTicks() then returns 0 and no scans are converted.
constexpr std::uint32_t kTimeBases[4] = {0, 5'000'000, 1'000'000, 100'000};

// The longest the worker sleeps while the card acquires, in real time.
constexpr std::chrono::milliseconds kWatchPeriod{1};
// Bounds what notePeak() records when nobody collects the peaks.
constexpr std::size_t kServicePeakLimit = 1u << 20;
// The most recent commands kept (at least this many): every open gives some.
constexpr std::size_t kCommandsKept = 4096;

struct Entry {
  unsigned channel = 0;
  unsigned gain = 0;
};

}  // namespace

// The whole card behind one mutex. Time does not run by itself here: bringUp() converts the scans
// owed so far, and port accesses, the worker and some observers call it before they look at the
// FIFO. The helpers that touch card state expect the lock to be held, while the port handlers and
// watch() take it themselves. An interrupt is decided under the lock by takePulse() and sent by
// pulseIf() after it is released.
struct PcCard::State final : BytePortHandler {
  State(Bus& b, const PcCardConfig& settings) : bus(b), config(settings) {
    for (unsigned i = 0; i < kInputs; ++i) volts[i] = defaultPcCardVolts(i);
  }

  Bus& bus;
  const PcCardConfig config;
  mutable std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  Claim claim;
  std::thread worker;

  double volts[kInputs];
  std::uint8_t control = 0;
  std::uint8_t outputs = 0;
  std::uint8_t inputs = 0;
  std::uint8_t divisor[3] = {};
  std::vector<std::uint8_t> commandLog;
  // The last command byte, as some commands count only right after another. The initial value
  // matches neither predecessor that is tested for, 0x11 and 0x00.
  std::uint8_t previous = 0xFF;

  bool scanLoad = false;
  bool scanHalf = false;
  std::uint8_t scanFirst = 0;
  std::vector<Entry> scanList;

  // While set, bytes written to the data port fill the threshold words instead of the FIFO. Only
  // command 0x01 ends it.
  bool thresholdLoad = false;
  unsigned thresholdBytes = 0;
  // Both words are stored and reported, but only the second one sets the level in pastThreshold().
  std::uint16_t threshold[2] = {};

  std::deque<std::uint16_t> fifo;
  bool overrun = false;
  bool readHigh = false;
  // The sample being read. It leaves the FIFO with its low byte, and its high byte is served from
  // here.
  std::uint16_t latched = 0;
  bool writeHigh = false;
  std::uint8_t writeLow = 0;

  bool running = false;
  bool waitingTrigger = false;
  std::int64_t startTick = 0;
  std::uint64_t scansDone = 0;
  std::size_t peak = 0;
  // Whether the FIFO was past its threshold at the last notePeak(), which is how the fall below it
  // is noticed.
  bool pastMark = false;
  std::vector<std::uint32_t> servicePeaks;
  bool answered = true;  // no pulse owed: the last one was answered by a read, or none is due
  bool absent = false;

  std::int64_t now() const { return config.clock ? config.clock() : kernel::HardwareTimeTicks(); }

  std::int64_t periodTicks() const {
    const std::uint32_t base = kTimeBases[control >> 6 & 3];
    if (base == 0) return 0;
    const std::uint32_t count = divisor[0] | divisor[1] << 8 | divisor[2] << 16;
    // The pacer divides by one more than the loaded count: 4999 at 5 MHz gives 5000 clocks, a scan
    // each millisecond. The lower bound of 1 keeps a period shorter than a tick from becoming 0,
    // which bringUp() takes as no clock.
    return std::max<std::int64_t>(static_cast<std::int64_t>(count + 1) * kernel::kTicksPerSecond / base, 1);
  }

  std::uint16_t sample(const Entry& entry) const {
    const double volts = entry.channel < kInputs ? this->volts[entry.channel] : 0.0;
    // Full scale halves with each gain step and stays at the value of step 6 beyond that. At gain
    // 0, 5 V is half of 10 V: code 16384, stored as 0xC000; 0 V is stored as 0x8000.
    const double full = 10.0 / static_cast<double>(1u << std::min(entry.gain, 6u));
    // Clamped before the low bits are cut, so an input at or above full scale gives 0xFFFF on the
    // 16-bit type and 0xFFF0 on type 9 instead of wrapping round.
    long code = std::clamp(std::lround(volts / full * 32768.0), -32768L, 32767L);
    if (config.deviceType == 9) code &= ~0xFL;  // twelve bits, left-justified
    return static_cast<std::uint16_t>(code + 0x8000);
  }

  // Converts the scans the pacer owes by now.
  void bringUp() {
    if (!running || !(control & kControlPacer) || scanList.empty()) return;
    const std::int64_t period = periodTicks();
    if (period == 0) return;
    // Counts the whole periods since the start, so the first scan falls one period after it: with
    // a period of 100 ticks, 350 elapsed ticks make 3 scans due. A clock reading before the start
    // counts as no time elapsed.
    const std::uint64_t due = static_cast<std::uint64_t>(std::max<std::int64_t>(now() - startTick, 0) / period);
    // Past a full FIFO every further scan is lost alike: skip to the last ones.
    const std::uint64_t room = config.fifoSamples / scanList.size() + 1;
    // Limits the loop after a long pause. With 4096 samples and 4 channels, room is 1025 scans, or
    // 4100 samples, enough to overfill even an empty FIFO. If 10000 scans are due and none done,
    // 8975 are skipped and the last 1025 are run.
    if (due > scansDone + room) {
      scansDone = due - room;
      overrun = overrun || fifo.size() + scanList.size() > config.fifoSamples;
    }
    for (; scansDone < due; ++scansDone) {
      for (const Entry& entry : scanList) {
        // A full FIFO drops the new sample and keeps the old ones. The scan still counts in
        // scansDone, and its first entries may have been stored while the rest were lost.
        if (fifo.size() >= config.fifoSamples) {
          overrun = true;
          continue;
        }
        fifo.push_back(sample(entry));
      }
    }
    notePeak();
  }

  // The level a service found: recorded when reads take the FIFO back below its threshold.
  void notePeak() {
    // bringUp() calls this as the level rises, dataRead() as it falls. With a mark of 1024
    // samples, a FIFO that reached 1100 and is read down to 1023 records 1100. Below the mark the
    // peak simply follows the level, so the next crossing starts afresh.
    peak = std::max(peak, fifo.size());
    const bool past = pastThreshold();
    if (pastMark && !past && servicePeaks.size() < kServicePeakLimit) servicePeaks.push_back(static_cast<std::uint32_t>(peak));
    if (!past) peak = fifo.size();
    pastMark = past;
  }

  bool pastThreshold() const {
    // The threshold word is the free space in bytes at which the FIFO counts as due for service.
    // With 4096 samples (8192 bytes) and a word of 4096, the mark is 4096 bytes, or 2048 samples.
    // A word of 0 means a full FIFO; one that covers the whole FIFO means any sample at all.
    // Signed arithmetic is needed because the mark can go below zero.
    const std::int64_t mark = 2 * static_cast<std::int64_t>(config.fifoSamples) - threshold[1];
    return mark <= 0 ? !fifo.empty() : 2 * static_cast<std::int64_t>(fifo.size()) >= mark;
  }
  // The test for an empty list matters: without it, zero samples would already make a complete
  // scan.
  bool scanWaiting() const { return !scanList.empty() && fifo.size() >= scanList.size(); }

  std::uint8_t status() const {
    std::uint8_t bits = 0;
    if (fifo.empty()) bits |= kStatusEmpty;
    if (pastThreshold()) bits |= kStatusThreshold;
    if (fifo.size() >= config.fifoSamples) bits |= kStatusFull;
    if (scanWaiting()) bits |= kStatusScan;
    // Reading the status does not clear the overrun; it stays until command 0x40 follows 0x00.
    if (overrun) bits |= kStatusOverrun;
    return bits;
  }

  bool interruptCondition() const {
    return ((control & kControlThresholdIrq) && pastThreshold()) || ((control & kControlScanIrq) && scanWaiting());
  }

  // Whether the line owes a pulse now.
  bool takePulse() {
    // Gives one pulse per service: after it, nothing more is due until a sample is read or the
    // control port is written, even though the condition still holds. If it still holds after that
    // read, the next check sends another.
    if (!answered || !interruptCondition()) return false;
    answered = false;
    return true;
  }

  void pulseIf(bool pulse) {
    // Call this with the lock released. The mutex is not recursive, so a service routine that read
    // the card from within the pulse would block. An irq of 0 means that no line is connected.
    if (pulse && config.irq != 0) bus.pulseInterrupt(config.irq);
  }

  void start(std::int64_t at) {
    running = true;
    waitingTrigger = false;
    startTick = at;
    scansDone = 0;
    // Wakes the worker from its untimed wait so that it begins to poll. The FIFO is not emptied by
    // a start.
    wake.notify_all();
  }

  void stop() {
    // Must come before running is cleared, since bringUp() does nothing on a stopped card and the
    // scans due up to now would be lost.
    bringUp();
    running = false;
    waitingTrigger = false;
  }

  void command(std::uint8_t value) {
    appendRecent(commandLog, value, kCommandsKept);
    switch (value) {
      case 0x01:
        stop();
        thresholdLoad = false;
        readHigh = writeHigh = false;
        break;
      case 0x11:
        stop();
        break;
      case 0x21:
        // Loading starts only directly after 0x11, which has stopped the pacer, so the list is not
        // emptied under a running acquisition. Otherwise 0x21 has no effect.
        if (previous == 0x11) {
          scanLoad = true;
          scanHalf = false;
          scanList.clear();
        }
        break;
      case 0x41:
        scanLoad = false;
        break;
      case 0x40:
        // 0x40 has two meanings. Directly after 0x00 it opens the threshold load and resets the
        // FIFO, the overrun and both byte halves; after any other command it stops the
        // acquisition. 0x00 does nothing by itself.
        if (previous == 0x00) {
          thresholdLoad = true;
          thresholdBytes = 0;
          fifo.clear();
          overrun = false;
          readHigh = writeHigh = false;
        } else {
          stop();
        }
        break;
      case 0x20:
        stop();
        break;
      case 0x81:
        // The trigger bit is looked at when the command arrives, so the control port must be
        // written first. With the bit set, the card is only armed and fireTrigger() makes the
        // start.
        if (control & kControlTrigger) {
          running = false;
          waitingTrigger = true;
        } else {
          start(now());
        }
        break;
      default:
        break;
    }
    // Recorded for unknown commands too, so any byte between the two halves of a sequence breaks
    // it.
    previous = value;
  }

  void scanByte(std::uint8_t value) {
    if (!scanLoad) return;
    // A list entry takes two writes. The first is held back, and the entry is made when the second
    // arrives.
    if (!scanHalf) {
      scanFirst = value;
      scanHalf = true;
      return;
    }
    scanHalf = false;
    Entry entry;
    if (control & kControlExpanded) {
      // Expanded channels start at 16. The bytes 0x25 then 0x11 give channel 16 + 16 + 5 = 37 and
      // gain 2 | 4 = 6, the second byte supplying the upper two gain bits.
      entry.channel = 16 + ((value & 0x0F) << 4) + (scanFirst & 0x0F);
      entry.gain = (scanFirst >> 4 & 3) | (value >> 2 & 0x0C);
    } else {
      // Without expansion the second byte says it all and the first is ignored: 0x23 is channel 3
      // at gain 2.
      entry.channel = value & 0x0F;
      entry.gain = value >> 4 & 3;
    }
    scanList.push_back(entry);
  }

  void dataByte(std::uint8_t value) {
    if (thresholdLoad) {
      // Two words, low byte first: 00 08 00 10 loads 0x0800 and 0x1000. Bytes after the fourth are
      // swallowed and do not reach the FIFO while the load is open.
      if (thresholdBytes < 4) {
        std::uint16_t& word = threshold[thresholdBytes / 2];
        word = thresholdBytes % 2 == 0 ? static_cast<std::uint16_t>((word & 0xFF00) | value)
                                       : static_cast<std::uint16_t>((word & 0x00FF) | value << 8);
        ++thresholdBytes;
      }
      return;
    }
    // Outside a threshold load the host fills the FIFO itself, low byte first; the sample enters
    // with its high byte. On a full FIFO it is dropped and the overrun is set.
    if (!writeHigh) {
      writeLow = value;
      writeHigh = true;
      return;
    }
    writeHigh = false;
    if (fifo.size() >= config.fifoSamples) {
      overrun = true;
      return;
    }
    fifo.push_back(static_cast<std::uint16_t>(writeLow | value << 8));
  }

  // One read of the data port: a sample's low byte, then its high byte.
  std::uint8_t dataRead() {
    if (readHigh) {
      readHigh = false;
      return static_cast<std::uint8_t>(latched >> 8);
    }
    // An empty FIFO reads 0xFF and leaves readHigh alone, so the next successful read still begins
    // with a low byte.
    if (fifo.empty()) return 0xFF;
    latched = fifo.front();
    fifo.pop_front();
    notePeak();
    readHigh = true;
    answered = true;
    return static_cast<std::uint8_t>(latched);
  }

  // A string read of the data port takes the bytes in one hold of the card:
  // the pacer catches up once, and again only if the FIFO runs dry within
  // it, and the interrupt line owes at most one pulse afterwards (the reads
  // answer it together, not one pulse per sample).
  void readPortBuffer(std::uint32_t port, AccessWidth width, void* out, std::uint32_t count) override {
    // Wider accesses and the other ports have no shortcut and go to the base class. This must
    // happen before the lock is taken, in case the base class comes back through readByte().
    if (width != AccessWidth::Byte || ((port - config.base) & 7) != kData) {
      BytePortHandler::readPortBuffer(port, width, out, count);
      return;
    }
    auto* bytes = static_cast<std::uint8_t*>(out);
    bool pulse = false;
    {
      std::lock_guard guard(lock);
      if (absent) {
        std::fill(bytes, bytes + count, std::uint8_t{0xFF});
        return;
      }
      bringUp();
      for (std::uint32_t i = 0; i < count; ++i) {
        // Skipped in the middle of a sample, whose high byte is already latched.
        if (!readHigh && fifo.empty()) bringUp();
        bytes[i] = dataRead();
      }
      pulse = takePulse();
    }
    pulseIf(pulse);
  }

  std::uint8_t readByte(std::uint32_t port) override {
    bool pulse = false;
    std::uint8_t value = 0xFF;
    {
      std::lock_guard guard(lock);
      if (absent) return value;  // nothing drives the lines: they float high
      // Comes before the read, so that a status or data read sees the scans due up to this moment.
      bringUp();
      switch ((port - config.base) & 7) {
        case kData: value = dataRead(); break;
        case kControl: value = status(); break;
        case kDigital: value = inputs & 0x0F; break;
        default: break;
      }
      pulse = takePulse();
    }
    pulseIf(pulse);
    return value;
  }

  void writeByte(std::uint32_t port, std::uint8_t value) override {
    bool pulse = false;
    {
      std::lock_guard guard(lock);
      if (absent) return;
      // Converts the scans due before the write while the old control byte, divisor and scan list
      // still apply.
      bringUp();
      const unsigned offset = (port - config.base) & 7;
      switch (offset) {
        case kData: dataByte(value); break;
        case kScanList: scanByte(value); break;
        case kControl:
          control = value;
          answered = true;  // a write of the enables owes a fresh pulse while their condition holds
          break;
        case kDigital: outputs = value & 0x0F; break;
        case kCommand: command(value); break;
        // Only offsets 4 to 6 get here, so the index stays within 0 to 2.
        default: divisor[offset - kDivisor] = value; break;
      }
      pulse = takePulse();
    }
    pulseIf(pulse);
  }

  void watch() {
    // The card's interrupts come on time whatever else the host runs.
    kernel::ServeCallingThreadAt(kernel::kHardwareRank);
    std::unique_lock guard(lock);
    while (!stopping) {
      if (running) {
        // While scans run, the worker looks in every millisecond, so the threshold interrupt comes
        // even if the host never touches the card. When stopped it sleeps until notified; a
        // spurious wake-up just passes through the loop again.
        wake.wait_for(guard, kWatchPeriod);
      } else {
        wake.wait(guard);
      }
      if (stopping) break;
      if (absent) continue;
      bringUp();
      const bool pulse = takePulse();
      if (pulse) {
        // Released around the pulse for the reason given at pulseIf(). The card may change
        // meanwhile, including `stopping`, which the loop tests again before it waits.
        guard.unlock();
        pulseIf(true);
        guard.lock();
      }
    }
  }
};

PcCard::PcCard(Bus& bus, const PcCardConfig& config) : state_(std::make_unique<State>(bus, config)) {
  if (config.socket > 3) throw BusError("a PC card sits in socket 0 to 3");
  if (config.deviceType != 9 && config.deviceType != 10) throw BusError("a PC card is of type 9 or 10");
  state_->claim = bus.claimPorts(config.base, kPorts, *state_, "PC card in socket " + std::to_string(config.socket));
  // Started last, so that a refused configuration or port claim throws before any thread exists.
  // It uses the State by raw pointer, which the destructor honours by joining before the State
  // goes.
  state_->worker = std::thread([state = state_.get()] { state->watch(); });
}

PcCard::~PcCard() {
  {
    std::lock_guard guard(state_->lock);
    // Set under the lock so that the worker cannot miss the notification between its test of the
    // flag and its wait.
    state_->stopping = true;
  }
  state_->wake.notify_all();
  state_->worker.join();
  state_->claim.release();
}

const PcCardConfig& PcCard::config() const { return state_->config; }

// The model is written as four upper-case hex digits, so 0x2A becomes 002A. Tools that match
// devices by this string depend on its exact form.
std::string pcCardDeviceId(unsigned deviceType, std::uint16_t model) {
  char text[64];
  std::snprintf(text, sizeof text, "Zantro_Inc-PCMCIA_%s_Analog_Input-%04X", deviceType == 9 ? "12-bit" : "16-bit",
                model);
  return text;
}

std::vector<kernel::PlugAndPlayDevice> PcCard::plugAndPlayDevices() const {
  const PcCardConfig& c = state_->config;
  kernel::PlugAndPlayDevice device;
  device.enumerator = "PCMCIA";
  device.deviceId = pcCardDeviceId(c.deviceType, c.model);
  device.hardwareId = "PCMCIA\\" + device.deviceId;
  // The whole hardware id is put in upper case, unlike deviceId. The unsigned char parameter
  // matters, as toupper is undefined for negative values.
  std::transform(device.hardwareId.begin(), device.hardwareId.end(), device.hardwareId.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  device.service = kPcCardService;
  device.uiNumber = c.socket;
  // The interrupt first, then the ports, as the socket controller lists them.
  device.resources = {{kernel::PlugAndPlayResource::Kind::Interrupt, c.irq, 0},
                      {kernel::PlugAndPlayResource::Kind::Port, c.base, kPorts}};
  return {device};
}

// ---- knobs ----

void PcCard::setInputVolts(unsigned input, double volts) {
  std::lock_guard guard(state_->lock);
  // Scans due before the change are converted with the old voltage. An input number out of range
  // is ignored.
  state_->bringUp();
  if (input < kInputs) state_->volts[input] = volts;
}

void PcCard::setAbsent(bool absent) {
  {
    std::lock_guard guard(state_->lock);
    state_->absent = absent;
    // What it held is gone with it; put back, it comes up stopped.
    if (absent) {
      state_->fifo.clear();
      state_->running = false;
      state_->waitingTrigger = false;
    }
  }
  state_->wake.notify_all();
}

void PcCard::setDigitalInputs(std::uint8_t value) {
  std::lock_guard guard(state_->lock);
  state_->inputs = value & 0x0F;
}

void PcCard::fireTrigger() {
  std::lock_guard guard(state_->lock);
  // Has no effect unless command 0x81 armed the card. The scan times count from this call, not
  // from the command.
  if (state_->waitingTrigger) state_->start(state_->now());
}

// ---- observers ----

std::uint8_t PcCard::controlByte() const {
  std::lock_guard guard(state_->lock);
  return state_->control;
}

std::uint8_t PcCard::digitalOutputs() const {
  std::lock_guard guard(state_->lock);
  return state_->outputs;
}

std::uint32_t PcCard::pacerDivisor() const {
  std::lock_guard guard(state_->lock);
  const std::uint8_t* d = state_->divisor;
  // The count as loaded; the pacer divides by one more than this.
  return d[0] | d[1] << 8 | d[2] << 16;
}

std::vector<std::uint8_t> PcCard::commands() const {
  std::lock_guard guard(state_->lock);
  return state_->commandLog;
}

std::vector<std::uint16_t> PcCard::thresholds() const {
  std::lock_guard guard(state_->lock);
  return {state_->threshold[0], state_->threshold[1]};
}

std::vector<unsigned> PcCard::scanChannels() const {
  std::lock_guard guard(state_->lock);
  std::vector<unsigned> channels;
  for (const Entry& entry : state_->scanList) channels.push_back(entry.channel);
  return channels;
}

std::uint64_t PcCard::scansAcquired() const {
  std::lock_guard guard(state_->lock);
  // Catches up first, but sends no interrupt; a pulse that becomes due is left to the worker or
  // the next port access. The count restarts with each start and includes scans whose samples were
  // lost.
  state_->bringUp();
  return state_->scansDone;
}

std::size_t PcCard::fifoLevel() const {
  std::lock_guard guard(state_->lock);
  state_->bringUp();
  return state_->fifo.size();
}

std::vector<std::uint32_t> PcCard::takeServicePeaks() {
  std::lock_guard guard(state_->lock);
  // A FIFO still past its threshold (never served, or ran over) counts its level so far.
  if (state_->pastMark) state_->servicePeaks.push_back(static_cast<std::uint32_t>(state_->peak));
  state_->peak = state_->fifo.size();
  return std::exchange(state_->servicePeaks, {});
}

bool PcCard::acquiring() const {
  std::lock_guard guard(state_->lock);
  // False for a card that is armed and still waits for its trigger.
  return state_->running;
}

}  // namespace sim
