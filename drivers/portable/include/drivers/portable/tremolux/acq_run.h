// The acquisition run of a Tremolux unit: arming, the transfer into the
// caller's buffer, the software trigger, status, and the 2 ms event step
// that moves samples from the unit's FIFO into that buffer until the run
// ends.
//
//   ADC_ARM      adcArm        halt, program, FIFO mode, trigger start-up
//   ADC_START    adcStart      lock the caller's buffer, start the event task
//   ADC_STOP     adcStopCommand ends the transfer, unlocks the buffer
//   ADC_SOFTTRIG adcSoftTrig
//   ADC_STATUS   adcGetStatus  error (once), samples transferred, status bits
//   event task   adcEvent      one step: read while samples come, at most 40 ms
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver_contract/command_record.h"
#include "drivers/common/engine/acq_status.h"
#include "drivers/common/net/command_side_watch.h"
#include "drivers/common/shell/unit_context.h"
#include "drivers/common/requests/user_buffer.h"

namespace drivers::portable::tremolux {

using Unit = common::UnitDeviceContext;

namespace run {
// ADC_ARM word 1 that asks for the simulated (ramp) acquisition instead of
// the configured one.
inline constexpr std::uint32_t kSimulatedRequest = 0x53494D41;
// ADC_START word 2.
inline constexpr std::uint32_t kCircular = 0x01, kReadOneAtATime = 0x02, kTrickle = 0x04, kPositionTracking = 0x20;
// Error numbers the run reports through ADC_STATUS, once.
inline constexpr std::uint32_t kOverrun = 5, kRampError = 147;
// The status block's words 2 to 4 as this engine uses them.
enum Word : std::size_t { kCycleCount = 2, kBufferPosition = 3, kPackedCompletions = 4 };
// Interrupt-id bits of unit register 5.
inline constexpr std::uint8_t kIdTrigger = 0x01, kIdFifoFull = 0x02, kIdIdle = 0x80;
inline constexpr std::uint8_t kIdClearedAtArm = 0x8F;
inline constexpr std::uint32_t kStepPeriodMs = 2;
}  // namespace run

// The run's state beside the six working status words.
struct AcqRun {
  // Held by the command handlers and by the event step, so that the caller's
  // buffer is never released while the step writes into it.
  std::mutex lock;
  common::StatusWords working{};

  std::unique_ptr<common::UserBufferLock> buffer;
  std::uint32_t bufferSamples = 0;
  std::uint32_t startFlags = 0;
  // The caller's last reported read position and its wraps past 2^32.
  std::uint32_t lastCallerPosition = 0;
  std::uint64_t callerWraps = 0;
  std::uint8_t intIdBits = 0;  // collected from unit register 5
  std::uint32_t autoXferLoopCount = 0, autoXferSampleCount = 0;
  bool idleSeen = false;
  bool idleAtCount = false;  // the unit went idle by itself, not by a disarm
  bool packedFlushPending = false;
  bool endWait = false;
  // The step ended the run (its stop event) and no client's disarm has
  // halted the unit since: read without the run lock.
  std::atomic<bool> endedByStep{false};
  std::uint64_t endWaitStart = 0;
  std::atomic<bool> inStep{false};
  // An error a status look took from the published status without the run
  // lock; the step's next publish clears it from the working words.
  std::atomic<std::uint32_t> errorReported{0};
  // The step's questions to a streaming network unit's command side.
  common::CommandSideWatch commandSide;
  // The ramp check of the simulated acquisition.
  std::uint16_t nextRamp = 1;
  std::uint32_t rampCount = 0;
  // The /516 trigger events and flags last written, for the change log.
  std::uint8_t lastEvents[4] = {16, 80, 144, 208};
  std::uint8_t lastTriggerFlags = 0xC0;
  // What ADC_STATUS logged last, so that only changes are logged.
  std::uint32_t loggedError = 0, loggedStatus = 0, loggedCount = 0;
  std::uint64_t loggedCaller = 0;
  // What GetAcqStatus logged last.
  std::uint32_t loggedReadState[6] = {};
};

// ---- the arithmetic of status and tracking, on plain numbers ----

// Samples transferred since the start as ADC_STATUS reports them: in packed
// mode four samples travel in three words, less the single words merged at
// the end. Never below 0.
std::uint32_t transferCount(std::uint32_t bufferSamples, std::uint32_t cycleCount, std::uint32_t position, bool packed,
                            std::uint32_t packedCompletions);
// The caller's running read count as a (cycle, position) pair in a buffer
// of `bufferSamples` (cycle 0xFFFFFFFF for an empty buffer); packed counts
// are in samples and the buffer in words.
struct CallerPoint {
  std::uint32_t cycle = 0, position = 0;
  friend bool operator==(const CallerPoint&, const CallerPoint&) = default;
};
CallerPoint callerPoint(std::uint64_t readCount, std::uint32_t bufferSamples, bool packed);
// Samples the write point (cycle, position) may still write before it
// reaches the point the caller reported; 0 when the caller's point is behind
// it.
std::uint64_t trackingRoom(CallerPoint write, CallerPoint caller, std::uint32_t bufferSamples);

// ---- handlers ----
void adcArm(Unit& unit, driver_contract::CommandRecord& record);
void adcStart(Unit& unit, driver_contract::CommandRecord& record);
void adcStopCommand(Unit& unit, driver_contract::CommandRecord& record);
void adcSoftTrig(Unit& unit, driver_contract::CommandRecord& record);
void adcGetStatus(Unit& unit, driver_contract::CommandRecord& record);
// Ends the transfer and unlocks the buffer; `wait` waits for the event step
// to go idle (never from the step itself). The run lock must be held.
void adcStop(Unit& unit, bool wait);
// The event task's step: true keeps the task running.
bool adcEvent(Unit& unit);
// At the client's disarm of a running transfer, once the unit has halted:
// what its FIFO still holds (below half full, which the step waits for) or,
// over the network, what its stream still brings goes to the caller's buffer
// before the disarm resets the FIFO. Under the run lock.
void takeRestOfFifo(Unit& unit);
// Publishes the working status words.
void publishRun(Unit& unit);

// The arm step the card measurements and self-tests run too: halt, program,
// FIFO mode, trigger start-up; 0 or an error number.
std::uint32_t armStep(Unit& unit);
// The re-arm step of the measurements that changed the unit behind the
// program: a pending reconfiguration re-derives the counts, pacer and scan
// slots into the loaded program instead of generating a new one, then the
// arm step runs. 0, 99 (armed), 17 or 65 (the re-derivation) or 119.
std::uint32_t rearmStep(Unit& unit);
// The trigger hardware's start-up of each family (the arm step's last part).
void startTrigger512(Unit& unit);
void startTrigger516(Unit& unit);
// The first (and for the window modes all four) /516 trigger event bytes of
// a trigger source; `mode` is the analog or pulse mode, or the pattern mode.
struct TriggerEvents {
  std::uint8_t bytes[4];
  friend bool operator==(const TriggerEvents&, const TriggerEvents&) = default;
};
TriggerEvents triggerEvents516(std::uint32_t triggerIndex, std::uint32_t mode, bool swapped);

}  // namespace drivers::portable::tremolux
