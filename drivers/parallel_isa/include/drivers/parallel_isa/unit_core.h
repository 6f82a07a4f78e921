// The engine the PELMR, KELTHN and OSTRNE drivers share: analog input (the
// acquisition core with its thread), the interrupt path's latches, analog
// output, counters and digital I/O, all over the 128 unit registers
// (registers.h). The shells own the transport and hand the core its bus.
//
// Locks: the register lock (registers.h) serialises every register
// sequence; stateLock guards the acquisition's flags and counters, which the
// command handlers, the thread and the deferred call all change. Neither is
// held while waiting on the other's owner.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "driver_contract/command_record.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/engine_mutex.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/common/vxd/vxd_event_chain.h"
#include "drivers/common/host/worker_thread.h"
#include "drivers/parallel_isa/registers.h"
#include "kernel/event.h"

namespace drivers::parallel_isa {

using driver_contract::CommandRecord;

class VxdInterrupt;

enum class Model { Pelmora, Kelthorn, IsaBoard };

// Acquisition flags (ADC_STATUS word 2).
namespace acq_flag {
inline constexpr std::uint32_t kArmed = 1;
inline constexpr std::uint32_t kTriggered = 2;
inline constexpr std::uint32_t kTransfer = 4;
}  // namespace acq_flag

// Unit status register 11 and the interrupt status of register 31.
namespace unit_status {
inline constexpr std::uint8_t kRunning = 1;
inline constexpr std::uint8_t kOverrun = 2;
inline constexpr std::uint8_t kHalfFull = 4;
inline constexpr std::uint8_t kNotEmpty = 8;
}  // namespace unit_status

// What an acquisition reads by system DMA instead of the data port (the ISA
// board on a 16-bit DMA channel). Answers 0, or the acquisition error.
using DmaRead = std::function<std::uint32_t(std::uint16_t* destination, std::uint32_t samples)>;

// A system DMA channel kept running in auto-initialise mode over a buffer of
// the driver's own for a whole transfer: the board's FIFO drains into it
// while the thread is late, so the thread's margin is this buffer, not half
// the FIFO. Each step takes what the channel wrote since the last one.
class DmaRing {
 public:
  virtual ~DmaRing() = default;
  // False when the channel cannot be had; the transfer then reads by blocks.
  virtual bool start() = 0;
  virtual void stop() = 0;
  // Samples written and not yet taken; nullopt when the channel went round
  // over samples not yet taken (they are lost).
  virtual std::optional<std::uint32_t> pending() = 0;
  // The next `samples` of what pending() counted.
  virtual void take(std::uint16_t* destination, std::uint32_t samples) = 0;
};

struct AcquisitionState {
  // Words 0..22 of the last accepted ADC_CONFIG.
  std::array<std::uint32_t, 23> config{};
  std::uint8_t triggerSelect = 0;
  std::int32_t triggerDacValue = 0;
  bool reducedPeriod = false;
  // ADC_START.
  std::array<std::uint32_t, 5> start{};
  std::unique_ptr<common::UserBufferLock> buffer;
  std::uint16_t* bufferStart = nullptr;
  // Changed under the state lock; read without it by the interrupt path.
  std::atomic<std::uint8_t> interruptMask{0};
  std::atomic<std::uint32_t> flags{0};
  std::uint32_t spaceLeft = 0;
  std::uint32_t wrapCount = 0;
  std::uint32_t preLeft = 0;
  std::uint32_t postLeft = 0;
  bool draining = false;
  // The overrun was seen: the FIFO's rest is being taken before the run ends.
  bool overrunDrain = false;
  std::uint16_t* writePointer = nullptr;
  // Copied at arm.
  std::uint32_t chanCount = 0;
  std::uint32_t mode = 0;
  std::uint32_t triggerSource = 0;
  bool triggered = false;
  bool rising = false;
  std::uint32_t triggerIndex = 0;
  std::int32_t level1 = 0;
  std::int32_t level2 = 0;
  bool levelArmed = false;
  std::uint32_t kept = 0;
  std::uint32_t pendingError = 0;
  std::uint32_t signedTrigger = 0;  // 4: the trigger channel is compared signed
  bool dmaEnabled = false;
  // The DMA self-test.
  bool dmaTestMode = false;
  bool dmaTestDone = false;
  std::uint32_t dmaTestResult = 0;
};

// Gives a waveform block back to where it came from.
struct WaveformFree {
  void (*free)(void*) = nullptr;
  void operator()(std::uint16_t* block) const {
    if (block != nullptr && free != nullptr) free(block);
  }
};

struct OutputState {
  std::uint16_t dacShift = 0;
  bool triggerDacAvailable = false;
  std::uint32_t selector0 = 0;
  std::uint32_t selector1 = 0;
  // The board's output FIFO.
  std::uint32_t fifoSize = 0;
  std::uint32_t halfMark = 0;
  // One block per channel of the FIFO's size, from the pool (NT) or the
  // manager's heap (VxD).
  std::array<std::unique_ptr<std::uint16_t[], WaveformFree>, 2> waveform;
  std::array<std::uint32_t, 2> length{};
  std::array<std::array<std::uint32_t, 9>, 2> config{};
};

class UnitCore {
 public:
  // `writeLastError` leaves an open's failure text for the applet.
  UnitCore(Model model, std::uint32_t deviceType, std::uint32_t protocol,
           std::function<void(const char*)> writeLastError);
  ~UnitCore();
  UnitCore(const UnitCore&) = delete;
  UnitCore& operator=(const UnitCore&) = delete;

  Model model() const { return model_; }
  std::uint32_t deviceType() const { return deviceType_; }
  Registers& registers() { return registers_; }
  void setDmaRead(DmaRead read) { dmaRead_ = std::move(read); }
  void setDmaRing(DmaRing* ring) { dmaRing_ = ring; }

  // The VxD builds' forms, chosen before initializeAdc: the acquisition
  // steps run in an event chain in place of the thread, and ADC_STATUS
  // keeps the completion status (ADC_ARM clears it).
  void useVxdForms();
  bool vxdForms() const { return vxdForms_; }
  // The VxD builds' pacing. When the unit's interrupt paces the steps, each
  // service request the interrupt routine takes schedules one step as a
  // global event and the 2 ms time-outs run only for a transfer that asked
  // to poll (ADC_START word 2 bit 2, until ADC_STOP); otherwise the
  // time-outs pace every step.
  void setVxdInterruptPaces(bool paces) { vxdInterruptPaces_ = paces; }
  void setVxdForcedPolling(bool poll) { vxdForcedPolling_ = poll; }
  // The VxD's interrupt, for the interrupt test; null when none is taken.
  void attachVxdInterrupt(VxdInterrupt* interrupt) { vxdInterrupt_ = interrupt; }
  VxdInterrupt* vxdInterrupt() const { return vxdInterrupt_; }
  // A step asked for by the interrupt: at most one waits at a time, and
  // none is scheduled while the core closes.
  void scheduleVxdStep();
  // ADC_START's transfer is running.
  bool transferActive() const { return (acq_.flags.load() & acq_flag::kTransfer) != 0; }
  // The client's event named by the last ADC_START (its word 4; 0: none).
  std::uint32_t clientEvent();

  // Open and close.
  bool initializeAdc();
  void uninitializeAdc();
  // False when the board's waveform blocks cannot be had (the text is
  // left); the NT open goes on regardless, the VxD's load fails.
  bool initializeDac();
  std::uint32_t halfFullCount() const { return halfFull_; }

  // ADC commands (handlers of the record in place).
  void adcConfigure(CommandRecord& record);
  void adcArm(CommandRecord& record);
  void adcStart(CommandRecord& record);
  void adcStop();
  void adcDisarm();
  void adcSoftTrig();
  void adcGetStatus(CommandRecord& record);
  void waitForStatusChg(CommandRecord& record);

  // DAC commands.
  void dacMode(CommandRecord& record);
  void dacWriteMany(CommandRecord& record);
  void dacConfigure(CommandRecord& record);
  void dacStart(CommandRecord& record);
  void dacArm(CommandRecord& record);
  void dacDisarm();
  void dacWriteLocal(std::uint32_t channel, std::uint16_t value);
  std::uint32_t dacTestFifoOutputSpeed(std::uint32_t count);
  const OutputState& output() const { return output_; }

  // Counters and digital I/O.
  void ctrRead(CommandRecord& record);
  void ctrWrite(CommandRecord& record);
  void dioRead(CommandRecord& record);
  void dioWrite(CommandRecord& record);
  std::uint32_t dioTestInputSpeed(std::uint32_t count);
  std::uint32_t dioTestOutputSpeed(std::uint32_t count);

  // Tests.
  std::uint32_t testcomm();
  std::uint32_t adcTestFifoInputSpeed(std::uint32_t count);
  // The one-channel test acquisition run until the FIFO is half full, then
  // halted; false when it never filled.
  bool fillHalfFull() { return adcAcquireHalfFull(); }
  std::uint32_t dmaUsageTest();
  void enableDma(bool on);

  // The interrupt path: the latched interrupt status and what wakes the
  // thread.
  void latchInterruptStatus(std::uint8_t bits) { latchedInterrupt_.fetch_or(bits); }
  // Clears `bits` of the latched status; answers which of them were set.
  std::uint8_t takeLatched(std::uint8_t bits) {
    return latchedInterrupt_.fetch_and(static_cast<std::uint8_t>(~bits)) & bits;
  }
  std::uint8_t interruptMask();
  bool armed();
  std::atomic<bool>& busy() { return busy_; }
  // Deferred call of the units: reads the unit's statuses and wakes the
  // thread or lets the next interrupt queue again.
  void unitDeferredCall();
  // The board's: wakes the thread.
  void wakeThread() { thread_.wake(); }

 private:
  // The register a digital I/O request names, its group selected on the
  // unit (register lock held); nullopt, the error set, for a bad group or offset.
  std::optional<unsigned> selectDigitalRegister(CommandRecord& record);
  struct ScanSetup;
  // Configuration.
  std::uint32_t adcTestConfiguration(const CommandRecord& record,
                                     const std::vector<driver_contract::ScanEntry>& entries);
  void adcSetScanSeq(const std::vector<driver_contract::ScanEntry>& entries);
  void adcSetPeriod(CommandRecord& record);
  void adcSetTrig(std::uint32_t source);
  void adcSetClock(std::uint32_t n, std::uint32_t k);
  void adcHaltAcq();
  void applyConfiguration(CommandRecord& record, const std::vector<driver_contract::ScanEntry>& entries);
  // The one-channel acquisition of the FIFO measurement and the DMA test.
  void configureForTest(std::uint32_t post, std::uint32_t periodNs);
  bool adcAcquireHalfFull();
  std::uint32_t adcCalcFifoHalfFull();
  void setStatusChanged();
  bool slowModel() const;
  // The thread.
  void adcEvent();
  // Wakes the thread, or in the VxD forms starts a new chain of steps
  // (outside the chain's own step, and not while closing); false when the
  // old chain would not end.
  bool wakeWorker();
  // One step of the chain: at most a budget of 32 blocks; true while the
  // acquisition is armed or transferring.
  bool vxdStep();
  // The watch beside interrupt-paced steps: runs a step once the unit no
  // longer answers; true while the transfer runs.
  bool vxdWatch();
  // Waits until no step the interrupt scheduled is left to run (not on the
  // event thread, where it could not end).
  void waitForVxdSteps();
  // One block into the caller's buffer, as much as the unit's status, read
  // here, says is due; answers the samples moved.
  std::uint32_t transferStep(std::int64_t& timeoutTicks);
  // At a stop of a running transfer, once the converter has halted: what
  // the FIFO still holds (less than a block) goes to the buffer before the
  // disarm clears it.
  void takeRestOfFifo();
  bool levelSearch(std::uint32_t& count);
  // Whether the DMA ring serves the transfer, and whether it holds samples
  // (or lost some) for a step.
  bool ringRunning();
  bool ringPending();
  // Whether the unit still answers: a unit its link's identity query; the
  // board (free of cost) unless its status read all ones, as the bus's
  // floating lines give with no board behind them.
  bool unitAnswers();
  static bool boardGone(std::uint8_t status) { return status == 0xFF; }
  // Ends the run of a unit that stopped answering with error 2, keeping
  // what was taken before.
  void endUnanswered(std::int64_t& timeoutTicks);
  // Ends a run whose unit overran: the scans its FIFO kept (converted
  // before the overrun) go to the buffer first; the run ends complete when
  // they are all it asked for, else with error 5.
  void endOverrun(std::int64_t& timeoutTicks);
  // Output.
  std::uint32_t dacGetFifoMode() const;
  void dacSetFifoControl(std::uint32_t mode, bool updateFlag);
  void dacHaltFifo();
  void dacResetFifo();
  void dacCalcFifoSize();
  void dacSetPeriod(std::uint32_t& ms, std::uint32_t& ns);
  std::uint32_t dacTestSystemConf();
  void dacSetClockSource(std::uint32_t source);

  const Model model_;
  const std::uint32_t deviceType_;
  const std::uint32_t protocol_;
  std::function<void(const char*)> writeLastError_;
  Registers registers_;
  DmaRead dmaRead_;
  DmaRing* dmaRing_ = nullptr;
  // The ring serves the running transfer (changed under transferLock_).
  bool ringRunning_ = false;
  // Samples read from the FIFO since a step's status showed no overrun
  // (under transferLock_).
  std::uint32_t fifoReadSinceCleanStatus_ = 0;

  // Held by the thread while samples go into the caller's buffer, by
  // adcStop before it lets the buffer go, and around the FIFO's reset.
  std::recursive_mutex transferLock_;
  common::EngineMutex stateLock_;
  AcquisitionState acq_;
  OutputState output_;
  std::uint32_t halfFull_ = 0;
  std::atomic<std::uint8_t> latchedInterrupt_{0};
  std::atomic<bool> busy_{false};
  KEVENT statusChange_{};
  common::WorkerThread thread_;
  bool vxdForms_ = false;
  std::atomic<bool> closing_{false};
  std::unique_ptr<common::VxdEventChain> chain_;
  std::unique_ptr<common::VxdEventChain> watch_;
  VxdInterrupt* vxdInterrupt_ = nullptr;
  std::atomic<bool> vxdInterruptPaces_{false};
  std::atomic<bool> vxdForcedPolling_{false};
  std::atomic<bool> vxdStepPending_{false};
  std::atomic<int> vxdStepsQueued_{0};  // interrupt steps scheduled and not yet ended
};

}  // namespace drivers::parallel_isa
