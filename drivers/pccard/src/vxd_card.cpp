/*
 * Runs one client's card on the VxD side: it takes the interrupt, locks the caller's buffer and
 * lends both to the engine. An interrupt schedules a global event, and that event runs the
 * engine's transfer step outside the interrupt handler. The engine calls back through the
 * CardShell overrides to queue steps, release the buffer and signal the client. The scheduled
 * events hold a bare pointer to the instance, so shutDown waits for their count to reach zero
 * before the instance may go.
 */
#include "vxd_card.h"

#include <thread>
#include <utility>

#include "driver_contract/command_views.h"
#include "drivers/common/vxd/vxd_buffer_lock.h"
#include "drivers/common/vxd/vxd_client_event.h"
#include "drivers/common/vxd/vxd_time.h"
#include "kernel/caller_buffers.h"
#include "vmm/events.h"
#include "vmm/vtd.h"

namespace drivers::pccard {
namespace {

using driver_contract::record_views::AdcStart;

constexpr std::uint32_t kIretTimeOutMs = 500;

}  // namespace

VxdCard::VxdCard(const Client& client, std::string aliasName)
    : client_(client), aliasName_(std::move(aliasName)), engine_(*this, common::OsForm::Vmm) {}

VxdCard::~VxdCard() { shutDown(); }

bool VxdCard::bringUp(std::uint16_t ioBase, std::uint32_t interrupt) {
  // The base comes before the interrupt is taken, since onInterrupt may use the engine from then
  // on.
  engine_.ports().setBase(ioBase);
  irq_ = vmm::VpicdTakeIrq(interrupt, onInterrupt, this, kIretTimeOutMs);
  if (irq_ == nullptr) return false;
  engine_.start();
  if (!engine_.checkCard()) {
    giveInterruptBack();
    return false;
  }
  return true;
}

bool VxdCard::onInterrupt(vmm::IrqHandle irq, vmm::VmHandle, void* refData) {
  auto* card = static_cast<VxdCard*>(refData);
  if (!card->engine_.recordTestInterrupt() && card->engine_.markStepQueued()) card->queueStep();
  // Sent whether or not a step was queued; without it the interrupt controller would hold back
  // further interrupts on this line.
  vmm::VpicdPhysEoi(irq);
  return true;
}

void VxdCard::queueStep() {
  // Counted before scheduling, so shutDown cannot miss an event that has not run yet. The
  // decrement is the event's last use of the instance.
  ++stepsScheduled_;
  vmm::ScheduleGlobalEvent([this] {
    engine_.transferStep();
    --stepsScheduled_;
  });
}

void VxdCard::startTransfer(CommandRecord& record) {
  if (engine_.transferActive()) {
    record.errorCode() = kErrorTransferActive;
    return;
  }
  {
    Engine::Lock lock(engine_);
    // Two bytes a sample, worked out in 64 bits: 0x80000000 samples make 0x100000000 bytes, which
    // is refused instead of wrapping to 0.
    const std::uint64_t bytes = std::uint64_t{record[AdcStart::bufferSamples]} * 2;
    const common::VxdLockedBuffer locked =
        bytes == 0 || bytes > 0xFFFFFFFFu ? common::VxdLockedBuffer{kErrorBuffer, 0}
                                          : common::vxdLockBuffer(record[AdcStart::buffer], static_cast<std::uint32_t>(bytes));
    void* const address =
        locked.error == 0 ? kernel::ResolveCallerBuffer(locked.global, static_cast<std::size_t>(bytes)) : nullptr;
    if (address == nullptr) {
      // The lock succeeded but gave no usable address. It is undone here because releaseBuffer
      // knows only buffers recorded in lockedGlobal_.
      if (locked.error == 0) common::vxdUnlockBuffer(locked.global, static_cast<std::uint32_t>(bytes));
      record.errorCode() = kErrorBuffer;
      return;
    }
    // The event and the lock are recorded before beginTransfer, so the engine's callbacks find
    // them.
    clientEvent_ = record[AdcStart::clientEvent];
    lockedGlobal_ = locked.global;
    lockedBytes_ = static_cast<std::uint32_t>(bytes);
    const std::uint32_t flags = record[AdcStart::flags];
    engine_.beginTransfer(static_cast<std::int16_t*>(address), record[AdcStart::bufferSamples],
                          (flags & AdcStart::kCycle) != 0, (flags & AdcStart::kLastSampleMode) != 0);
  }
  engine_.queueStepIfArmed();
}

// Signalled after the engine has stopped, so the woken client does not find the transfer still
// running.
void VxdCard::stopTransfer() {
  engine_.stopTransfer();
  common::vxdSignalClientEvent(clientEvent_);
}

void VxdCard::stepEnded() { common::vxdSignalClientEvent(clientEvent_); }

void VxdCard::releaseBuffer() {
  if (lockedGlobal_ == 0) return;
  // Both fields are zeroed as they are read, so a second call returns at the check above.
  common::vxdUnlockBuffer(std::exchange(lockedGlobal_, 0), std::exchange(lockedBytes_, 0));
}

void VxdCard::giveInterruptBack() {
  if (irq_ == nullptr) return;
  // Masked first, so no interrupt arrives while the handler is being taken away.
  vmm::VpicdPhysicallyMask(irq_);
  vmm::VpicdForceDefaultBehavior(std::exchange(irq_, nullptr));
}

// The interrupt is given back before the wait, so it can schedule no new steps while the count
// runs down.
void VxdCard::shutDown() {
  if (engine_.armed()) engine_.disarm();
  engine_.stopTransfer();
  giveInterruptBack();
  // A step already scheduled runs to its end on the event thread (it finds
  // the transfer stopped); the instance stays until it has. Never waited
  // for on the event thread itself, where it could not end.
  while (stepsScheduled_.load() != 0 && !vmm::InEventCallback()) std::this_thread::yield();
}

// The real-time counter in ticks of 0.8 us.
std::uint64_t VxdCard::speedClock() { return vmm::VtdGetRealTime(); }

std::uint32_t VxdCard::samplesPerSecond(std::uint32_t samples, std::uint64_t begin, std::uint64_t end) {
  return common::vxdSamplesPerSecond(samples, begin, end);
}

}  // namespace drivers::pccard
