// Global events and asynchronous time-outs. Both run their callback on the
// manager's one event thread, one callback at a time and in order, as the
// manager runs event procedures: a callback never runs alongside another
// one, so VxD code in events needs no lock against other events.
#pragma once

#include <cstdint>
#include <functional>

#include "vmm/virtual_machines.h"

namespace vmm {

using EventHandle = std::uint32_t;  // never 0
using EventCallback = std::function<void()>;

// Runs `callback` on the event thread as soon as it is free.
EventHandle ScheduleGlobalEvent(EventCallback callback);
// Runs `callback` on the event thread once `milliseconds` of host time have
// passed.
EventHandle SetAsyncTimeOut(std::uint32_t milliseconds, EventCallback callback);
// Runs `callback` on the event thread inside `vm`, as the manager runs a
// priority VM event once that VM is scheduled. `boost` raises the VM's
// priority meanwhile; the host schedules no VMs, so it is recorded only.
// Every such event is scheduled at once and never times out.
inline constexpr std::uint32_t kHighPriorityDeviceBoost = 0x1000;
EventHandle CallPriorityVmEvent(std::uint32_t boost, VmHandle vm, EventCallback callback);

// Drops an event or time-out that has not started to run. False when it
// already ran, is running, or was never scheduled.
bool CancelEvent(EventHandle handle);

// True on the event thread (inside a callback).
bool InEventCallback();

// Gives up the processor for about `microseconds` of host time, as the
// Configuration Manager's yield does; never called inside a callback.
void Yield(std::uint32_t microseconds);

}  // namespace vmm
