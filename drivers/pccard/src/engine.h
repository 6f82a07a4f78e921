// The PC card's acquisition engine: the command subset the card serves, its
// configuration (scan list, pacer, trigger), the FIFO handling, the
// transfer step that moves samples into the caller's buffer, and the card
// tests. The engine keeps the card lock (held by ADC_ARM, ADC_DISARM,
// ADC_START, ADC_STOP, ADC_STATUS and the whole transfer step, so a stop
// never gives back a buffer a step is writing into); the driver shell
// schedules the step and locks the caller's buffer, and the engine calls
// back for those.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "card_ports.h"
#include "driver_contract/command_record.h"
#include "drivers/common/host/os_sync.h"

namespace drivers::pccard {

using driver_contract::CommandRecord;

// Error numbers of the card's commands.
inline constexpr std::uint32_t kErrorRegister = 4;
inline constexpr std::uint32_t kErrorTriggerSource = 18;
inline constexpr std::uint32_t kErrorDigitalValue = 25;
inline constexpr std::uint32_t kErrorTransferActive = 36;
inline constexpr std::uint32_t kErrorBuffer = 48;
inline constexpr std::uint32_t kErrorPeriod = 65;
inline constexpr std::uint32_t kErrorArmed = 99;
inline constexpr std::uint32_t kErrorSubCode = 114;
inline constexpr std::uint32_t kCompletionNotOnline = 2;
inline constexpr std::uint32_t kCompletionOverrun = 5;

// The pacer for a scan period of `ms` milliseconds and `ns` nanoseconds with
// `entries` scan entries, raised to the least period the entries take: the
// time base code (1: 5 MHz, 2: 1 MHz, 3: 100 kHz), the divisor and the
// period it counts in nanoseconds; nothing for a period the card cannot make.
struct PacerSetting {
  std::uint32_t clockCode;
  std::uint32_t divisor;
  std::uint64_t pacedNs;
};
std::optional<PacerSetting> pacerFor(std::uint32_t ms, std::uint32_t ns, std::uint32_t entries);

// What the engine needs of the driver shell.
class CardShell {
 public:
  virtual ~CardShell() = default;
  // Queues the transfer step (it runs at DISPATCH_LEVEL, never twice at once).
  virtual void queueStep() = 0;
  // Gives the caller's locked buffer back.
  virtual void releaseBuffer() = 0;
  // Every end of a transfer step (a step that goes on, or one that ends the
  // transfer): the 9x build sets its client's event; the NT build has none.
  virtual void stepEnded() {}
  // The FIFO input speed test's clock: a reading, and the samples per second
  // of `samples` read between two readings.
  virtual std::uint64_t speedClock() = 0;
  virtual std::uint32_t samplesPerSecond(std::uint32_t samples, std::uint64_t begin, std::uint64_t end) = 0;
};

class Engine {
 public:
  // The card lock in the shell's form: a kernel mutex under the NT driver,
  // the instance's VMM mutex under the VxD, made here and destroyed with
  // the engine.
  Engine(CardShell& shell, common::OsForm form) : shell_(shell) { common::osMutexInit(lock_, form); }
  ~Engine() { common::osNoOp(lock_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  CardPorts& ports() { return ports_; }
  // The card lock, taken and released by this guard on every path.
  class Lock {
   public:
    explicit Lock(Engine& engine);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    Engine& engine_;
  };

  // At device start: flags cleared, FIFO measured, thresholds programmed.
  void start();

  // ---- commands (record in, reply in the record) ----
  void registerRead(CommandRecord& record);
  void registerWrite(CommandRecord& record);
  void digitalWrite(CommandRecord& record);
  void digitalRead(CommandRecord& record);
  void configure(CommandRecord& record);  // ADC_CONFIG (adcConfigure)
  void arm(CommandRecord& record);
  void disarm();
  void softTrigger();
  void status(CommandRecord& record);
  void test(CommandRecord& record);  // VYX_TEST
  // The check a 9x open makes after the FIFO is measured: the digital port's
  // upper bits read 0, and 512 words written to the data FIFO come back in
  // order. False for a card that fails it.
  bool checkCard();
  // False when nothing drives the card's lines (pulled from its socket).
  bool cardPresent();

  // ---- the transfer (ADC_START, ADC_STOP) ----
  bool transferActive() const { return transferActive_; }
  bool armed() const { return armed_; }
  // With the lock held: the buffer the shell locked becomes the transfer's.
  void beginTransfer(std::int16_t* buffer, std::uint32_t samples, bool circular, bool singleScan);
  // adcStopTransfer: interrupts off, transfer inactive, buffer given back.
  void stopTransfer();
  // Queues the step when armed and none is queued (after ADC_START).
  void queueStepIfArmed();

  // ---- interrupt and deferred call ----
  // True when the interrupt test runs (the interrupt is only recorded).
  bool recordTestInterrupt();
  // Marks the step queued; false when it already was.
  bool markStepQueued() { return !stepQueued_.exchange(true); }
  void transferStep();  // adcTransferStep

  std::uint32_t fifoSize() const { return fifoSize_; }

 private:
  // configuration steps
  std::uint32_t loadScanList(std::uint32_t token, std::uint32_t count);
  // The period in force, in nanoseconds.
  std::optional<std::uint64_t> programPacer(std::uint32_t ms, std::uint32_t ns);
  bool programTrigger(const CommandRecord& record);
  void writeControl() { ports_.write(Port::Control, control_); }

  // FIFO
  std::uint32_t emptyFifo();
  void measureFifo();  // adcGetFifoSize
  void programDataFifo();
  void configureTestAcquisition();
  bool waitForStatus(std::uint8_t bit);
  void halfFullTest();

  // transfer step
  void endStep(int type);  // adcEndStep
  void readSamples(std::uint32_t count, bool advance);
  std::uint32_t bufferRoom() const { return bufferSamples_ - position_; }
  // At the buffer's end: a pass and a restart when circular; false when it is full.
  bool wrapIfFull();
  bool serviceBlock(std::uint32_t block);  // false when the step ended
  // At a disarm of a running transfer, once the converter has halted: every
  // scan the FIFO still holds goes to the buffer before the disarm clears it.
  void takeRestOfFifo();

  // tests
  std::uint32_t fifoDataTest(std::uint32_t count);
  std::uint32_t interruptTest(std::uint32_t count);
  std::uint32_t inputSpeedTest(std::uint32_t count);

  CardShell& shell_;
  CardPorts ports_;
  common::OsMutex lock_;

  std::uint8_t control_ = 0;
  bool armed_ = false;
  bool triggered_ = false;
  bool transferActive_ = false;
  std::uint32_t completion_ = 0;
  int state_ = 0;  // 0 idle, 1 pre-trigger, 2 trigger search, 3 post-trigger
  std::uint32_t preCollected_ = 0;
  std::uint32_t postCollected_ = 0;
  std::int16_t* buffer_ = nullptr;
  std::uint32_t bufferSamples_ = 0;
  std::uint32_t position_ = 0;
  std::uint32_t passes_ = 0;
  bool circular_ = false;
  bool singleScan_ = false;
  std::uint32_t entries_ = 1;
  std::uint64_t pacedNs_ = 0;  // the period in force
  std::uint32_t triggerSource_ = 0;
  bool rising_ = false;
  std::uint16_t level_ = 0;
  std::uint16_t hysteresis_ = 0;
  std::uint32_t triggerChannel_ = 0;
  std::uint32_t mode_ = 0;
  std::uint32_t preCount_ = 0;
  std::uint32_t postCount_ = 0;
  bool hysteresisPassed_ = false;
  std::uint32_t partial_ = 0;
  std::uint32_t fifoSize_ = 512;
  std::atomic<bool> testRunning_{false};
  std::atomic<bool> testInterrupt_{false};
  std::atomic<bool> stepQueued_{false};
};

}  // namespace drivers::pccard
