#include "kernel/irql.h"

#include <sched.h>

#include <shared_mutex>

#include "interrupt_gate.h"

namespace kernel::detail {
namespace {

thread_local KIRQL currentIrql = PASSIVE_LEVEL;
thread_local bool deliveringInterrupts = false;

// Never destroyed: drivers stopped at exit still raise and lower.
std::shared_mutex& Gate() {
  static auto* const gate = new std::shared_mutex;
  return *gate;
}

}  // namespace

void EnsureInterruptGate() { Gate(); }
void EnterMaskedLevel() { Gate().lock_shared(); }
void LeaveMaskedLevel() { Gate().unlock_shared(); }

void BeginInterruptDelivery() {
  Gate().lock();
  deliveringInterrupts = true;
}

void EndInterruptDelivery() {
  deliveringInterrupts = false;
  Gate().unlock();
}

void SetIrqlWithoutGate(unsigned char irql) { currentIrql = irql; }

namespace {

void ChangeLevel(KIRQL newIrql) {
  const KIRQL old = currentIrql;
  if (!deliveringInterrupts) {
    if (old <= DISPATCH_LEVEL && newIrql > DISPATCH_LEVEL) EnterMaskedLevel();
    if (old > DISPATCH_LEVEL && newIrql <= DISPATCH_LEVEL) LeaveMaskedLevel();
  }
  currentIrql = newIrql;
}

}  // namespace
}  // namespace kernel::detail

KIRQL KeGetCurrentIrql() { return kernel::detail::currentIrql; }

void KeRaiseIrql(KIRQL newIrql, KIRQL* oldIrql) {
  const KIRQL old = kernel::detail::currentIrql;
  if (oldIrql) *oldIrql = old;
  if (newIrql > old) kernel::detail::ChangeLevel(newIrql);
}

KIRQL KeRaiseIrqlToDpcLevel() {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  return old;
}

void KeLowerIrql(KIRQL newIrql) {
  if (newIrql < kernel::detail::currentIrql) kernel::detail::ChangeLevel(newIrql);
}

ULONG KeGetCurrentProcessorNumber() {
  const int cpu = sched_getcpu();
  return cpu < 0 ? 0 : static_cast<ULONG>(cpu);
}
