// The card's register, digital and acquisition-control commands.
#include "driver_contract/acquisition_codes.h"
#include "driver_contract/command_views.h"
#include "engine.h"

namespace drivers::pccard {
namespace {

namespace acq_mode = driver_contract::acq_mode;
namespace trigger_source = driver_contract::trigger_source;

using driver_contract::record_views::AdcStatus;
using driver_contract::record_views::DigitalIo;
using driver_contract::record_views::RegisterAccess;

constexpr std::uint32_t kPorts = 8;
constexpr std::uint32_t kDigitalValues = 16;
constexpr std::uint32_t kExternalTriggerSource = 1;
// With these sources arm() starts in a state that looks for the level in the samples themselves.
constexpr std::uint32_t kLevelSources[] = {trigger_source::kHardwareAnalog, trigger_source::kLevel};
constexpr std::uint32_t kArmedBit = 0x1;
constexpr std::uint32_t kTriggeredBit = 0x2;
constexpr std::uint32_t kTransferBit = 0x4;

// A read of offset 0 takes a byte out of the FIFO, and two bytes make one sample, so an odd number
// of such reads shifts the pairing of those that follow.
bool readableOffset(std::uint32_t offset) { return offset == 0 || offset == 2 || offset == 3; }

}  // namespace

// The owner takes this lock again while holding it: status() and endStep() call stopTransfer() and
// disarm(), which lock too. OsMutex must therefore allow nested waits by its holder.
Engine::Lock::Lock(Engine& engine) : engine_(engine) { common::osMutexWait(engine_.lock_); }
Engine::Lock::~Lock() { common::osMutexRelease(engine_.lock_); }

void Engine::registerRead(CommandRecord& record) {
  const std::uint32_t offset = record[RegisterAccess::index];
  if (!readableOffset(offset)) {
    record.errorCode() = kErrorRegister;
    return;
  }
  record[RegisterAccess::value] = ports_.readOffset(offset);
}

void Engine::registerWrite(CommandRecord& record) {
  const std::uint32_t offset = record[RegisterAccess::index];
  if (offset >= kPorts) {
    record.errorCode() = kErrorRegister;
    return;
  }
  // A write to offset 2 goes past control_, so the next writeControl() replaces it with the
  // engine's own bits.
  ports_.writeOffset(offset, static_cast<std::uint8_t>(record[RegisterAccess::value]));
}

void Engine::digitalWrite(CommandRecord& record) {
  const std::uint32_t value = record[DigitalIo::value];
  if (value >= kDigitalValues) {
    record.errorCode() = kErrorDigitalValue;
    return;
  }
  ports_.write(Port::Digital, static_cast<std::uint8_t>(value));
}

void Engine::digitalRead(CommandRecord& record) { record[DigitalIo::value] = ports_.read(Port::Digital) & 0x0F; }

void Engine::arm(CommandRecord& record) {
  if (armed_) {
    record.errorCode() = kErrorArmed;
    return;
  }
  {
    Lock lock(*this);
    preCollected_ = postCollected_ = passes_ = partial_ = 0;
    hysteresisPassed_ = false;
    triggered_ = false;
    programDataFifo();
    ports_.status();
    completion_ = 0;
    armed_ = true;
    const bool levelSource = triggerSource_ == kLevelSources[0] || triggerSource_ == kLevelSources[1];
    // Without a level source collection starts at once in state 3. With one, pre-trigger mode
    // first gathers preCount_ samples in state 1, and other modes go straight to the search.
    state_ = !levelSource ? 3 : mode_ == acq_mode::kPreTrigger ? 1 : 2;
  }
  // With the external source neither the start command nor the step is issued here.
  if (triggerSource_ != kExternalTriggerSource) softTrigger();
}

void Engine::softTrigger() {
  ports_.command(command::kStart);
  // ADC_START and arming may come in either order: if no transfer exists yet, queueStepIfArmed()
  // queues the step later. markStepQueued() keeps a second one from being queued.
  if (transferActive_ && markStepQueued()) shell_.queueStep();
  // For the level source serviceBlock() sets the flag, when a sample crosses the level.
  if (triggerSource_ != trigger_source::kLevel) triggered_ = true;
}

void Engine::disarm() {
  stepQueued_ = false;
  Lock lock(*this);
  // The reset halts the converter; the FIFO keeps what it holds until the
  // threshold load clears it.
  ports_.reset();
  // Has to run before armed_ and state_ are cleared, since it does nothing without them. It may
  // itself end the transfer and so enter disarm() again; that inner call finds the transfer
  // inactive and takes no samples.
  takeRestOfFifo();
  ports_.command(command::kThresholdOpen);
  ports_.command(command::kStop);
  armed_ = false;
  state_ = 0;
  triggered_ = false;
  ports_.status();
}

bool Engine::cardPresent() {
  Lock lock(*this);
  return !status_bit::cardGone(ports_.status());
}

void Engine::status(CommandRecord& record) {
  Lock lock(*this);
  // A card pulled from its socket raises no interrupt: the client's status
  // question is what finds it gone, and ends its run with what it took.
  if (transferActive_ && status_bit::cardGone(ports_.status())) {
    completion_ = kCompletionNotOnline;
    // Stopping first makes the transfer inactive, so disarm() does not try to drain a card that is
    // gone.
    stopTransfer();
    disarm();
  }
  // The kept completion status stays until the next arm.
  record.errorCode() = completion_;
  // Three passes of a 1,000-sample buffer and position 250 give 3,250. stopTransfer() leaves both
  // counters, so the total can still be asked after the end.
  record[AdcStatus::transferred] = passes_ * bufferSamples_ + position_;
  record[AdcStatus::status] =
      (armed_ ? kArmedBit : 0) | (triggered_ ? kTriggeredBit : 0) | (transferActive_ ? kTransferBit : 0);
}

void Engine::beginTransfer(std::int16_t* buffer, std::uint32_t samples, bool circular, bool singleScan) {
  buffer_ = buffer;
  bufferSamples_ = samples;
  position_ = 0;
  passes_ = 0;
  circular_ = circular;
  singleScan_ = singleScan;
  transferActive_ = true;
}

void Engine::queueStepIfArmed() {
  if (armed_ && markStepQueued()) shell_.queueStep();
}

void Engine::stopTransfer() {
  Lock lock(*this);
  control_ &= static_cast<std::uint8_t>(~control_bit::kFifoIrqs);
  writeControl();
  // The interrupts go off even with no transfer running; the check then keeps the buffer from
  // being given back twice.
  if (!transferActive_) return;
  transferActive_ = false;
  buffer_ = nullptr;
  shell_.releaseBuffer();
}

bool Engine::recordTestInterrupt() {
  if (!testRunning_) return false;
  testInterrupt_ = true;
  return true;
}

}  // namespace drivers::pccard
