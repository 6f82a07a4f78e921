// The host driver behind "\Device\ParallelPortN": the glue between NT
// internal requests and sim::ParallelPortDriver.
#include "sim/system_parallel_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/ntddk.h"
#include "sim/parallel_port.h"

namespace sim {
namespace {

// Kept in each device object, so that a request finds the port it is meant for.
struct PortExtension {
  std::size_t index;
};

// A disconnect request names its routine and context, not the interrupt object, so all of them are
// remembered together.
struct Connection {
  std::size_t index;
  PKSERVICE_ROUTINE routine;
  PVOID context;
  PKINTERRUPT interrupt;
};

// The flag is shared between the thread, which sets it, and the list, which reads it to see
// whether a join would be short.
struct Waiter {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// One per process, as the service is.
struct State {
  // Guards all the fields below.
  std::mutex lock;
  // Not owned; null until setSystemParallelPorts() supplies it.
  ParallelPortDriver* ports = nullptr;
  std::map<IRP*, std::stop_source> pending;  // allocations waiting for their port
  std::vector<Waiter> waiters;
  std::vector<Connection> connections;
};

// Never destroyed: a driver stopped at exit still frees its port here.
State& state() {
  static State* const instance = new State;
  return *instance;
}

// An allocation nobody cancels waits as long as the port is taken.
constexpr auto kForever = std::chrono::nanoseconds::max();

// Returns the status from its argument, because the packet may be gone once IoCompleteRequest has
// run.
NTSTATUS complete(IRP* irp, NTSTATUS status, ULONG_PTR information = 0) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, 0);
  return status;
}

NTSTATUS dispatchOpenClose(DEVICE_OBJECT*, IRP* irp) { return complete(irp, STATUS_SUCCESS); }

void cancelAllocation(DEVICE_OBJECT*, IRP* irp) {
  // Nothing of the packet is touched after the cancel lock goes: the waiter
  // completes it.
  IoReleaseCancelSpinLock(irp->CancelIrql);
  State& s = state();
  std::lock_guard lock(s.lock);
  // The entry shares its stop state with the waiter's token, so this wakes the waiter. No entry
  // means the waiter is already past its wait and about to complete the packet.
  if (auto found = s.pending.find(irp); found != s.pending.end()) found->second.request_stop();
}

// Body of a waiter thread, which alone completes a packet that allocate() left pending.
void waitForPort(ParallelPortDriver* ports, std::size_t index, IRP* irp, std::stop_token stop,
                 std::shared_ptr<std::atomic<bool>> done) {
  AllocateResult result = ports->allocate(index, kForever, stop);
  // From here on the packet can't be cancelled. A null result means the routine was already taken,
  // by a cancel that may still be running or by allocate().
  if (IoSetCancelRoutine(irp, nullptr) == nullptr) {
    // The cancel routine was taken: let it finish with the cancel lock first.
    KIRQL irql = 0;
    IoAcquireCancelSpinLock(&irql);
    IoReleaseCancelSpinLock(irql);
  }
  {
    State& s = state();
    std::lock_guard lock(s.lock);
    // Must come before completion: afterwards a new packet may get the same address, and emplace()
    // would not replace a stale entry.
    s.pending.erase(irp);
  }
  // The port and the cancel can arrive together. The request then ends cancelled, so the port is
  // given back, or nobody would ever free it.
  if (result == AllocateResult::Allocated && (irp->Cancel || stop.stop_requested())) {
    ports->free(index);
    result = AllocateResult::Cancelled;
  }
  complete(irp, result == AllocateResult::Allocated ? STATUS_SUCCESS : STATUS_CANCELLED);
  // Set last, so that whoever sees it joins a thread with nothing left to do.
  done->store(true);
}

// Joins the waiters that have ended; under the state's lock.
void reapWaiters(State& s) {
  for (auto it = s.waiters.begin(); it != s.waiters.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = s.waiters.erase(it);
    } else {
      ++it;
    }
  }
}

// A free port is granted at once. Otherwise the packet stays pending and a thread of its own waits
// for the port, so the caller is not blocked.
NTSTATUS allocate(ParallelPortDriver* ports, std::size_t index, IRP* irp) {
  if (ports->tryAllocate(index)) return complete(irp, STATUS_SUCCESS);
  State& s = state();
  // Held to the end: a waiter that gets its port at once still has to take this lock before
  // completing, and by then it is in the list.
  std::lock_guard lock(s.lock);
  reapWaiters(s);
  // Marked before the thread exists, since the thread may complete the packet at any moment.
  IoMarkIrpPending(irp);
  std::stop_source stop;
  // Entered before the cancel routine is set, so that the routine finds it.
  s.pending.emplace(irp, stop);
  IoSetCancelRoutine(irp, cancelAllocation);
  // A cancel that came before the routine was set has called nothing, so it is acted on here. If
  // the routine is already gone, cancelAllocation() has it and requests the stop itself.
  if (irp->Cancel && IoSetCancelRoutine(irp, nullptr) != nullptr) stop.request_stop();
  auto done = std::make_shared<std::atomic<bool>>(false);
  s.waiters.push_back(Waiter{std::thread(waitForPort, ports, index, irp, stop.get_token(), done), done});
  return STATUS_PENDING;
}

NTSTATUS connectInterrupt(ParallelPortDriver* ports, std::size_t index, IRP* irp, ULONG inLength, ULONG outLength) {
  if (inLength < sizeof(ParallelInterruptServiceRoutine) || outLength < sizeof(ParallelInterruptInformation)) {
    return complete(irp, STATUS_BUFFER_TOO_SMALL);
  }
  ParallelInterruptServiceRoutine service{};
  // Copied out first, because the answer is written into the same buffer.
  std::memcpy(&service, irp->AssociatedIrp.SystemBuffer, sizeof service);
  const ULONG line = ports->port(index).config().irq;
  if (line == 0 || service.InterruptServiceRoutine == nullptr) return complete(irp, STATUS_NOT_SUPPORTED);
  KIRQL irql = 0;
  KAFFINITY affinity = 0;
  // Translates the ISA line into the vector, level and processor set that IoConnectInterrupt
  // expects.
  const ULONG vector = HalGetInterruptVector(Isa, 0, line, line, &irql, &affinity);
  PKINTERRUPT interrupt = nullptr;
  const NTSTATUS status =
      IoConnectInterrupt(&interrupt, service.InterruptServiceRoutine, service.InterruptServiceContext, nullptr, vector,
                         irql, irql, Latched, TRUE, affinity, FALSE);
  if (!NT_SUCCESS(status)) return complete(irp, status);
  {
    State& s = state();
    std::lock_guard lock(s.lock);
    // Recorded only once connected, for a later disconnect or for unload.
    s.connections.push_back({index, service.InterruptServiceRoutine, service.InterruptServiceContext, interrupt});
  }
  ParallelPortInformation port{};
  ports->portInformation(index, port);
  ParallelInterruptInformation answer{interrupt, port.TryAllocatePort, port.FreePort, port.Context};
  std::memcpy(irp->AssociatedIrp.SystemBuffer, &answer, sizeof answer);
  // The size tells the I/O manager how many bytes to copy back to the caller.
  return complete(irp, STATUS_SUCCESS, sizeof answer);
}

NTSTATUS disconnectInterrupt(std::size_t index, IRP* irp, ULONG inLength) {
  if (inLength < sizeof(ParallelInterruptServiceRoutine)) return complete(irp, STATUS_BUFFER_TOO_SMALL);
  ParallelInterruptServiceRoutine service{};
  std::memcpy(&service, irp->AssociatedIrp.SystemBuffer, sizeof service);
  PKINTERRUPT interrupt = nullptr;
  {
    State& s = state();
    std::lock_guard lock(s.lock);
    // All three must match. If the same routine and context were connected twice, each disconnect
    // removes one of the entries.
    auto found = std::find_if(s.connections.begin(), s.connections.end(), [&](const Connection& c) {
      return c.index == index && c.routine == service.InterruptServiceRoutine &&
             c.context == service.InterruptServiceContext;
    });
    if (found == s.connections.end()) return complete(irp, STATUS_INVALID_PARAMETER);
    interrupt = found->interrupt;
    // Taken out under the lock, so that unload or a second request can't disconnect the same
    // object again.
    s.connections.erase(found);
  }
  IoDisconnectInterrupt(interrupt);
  return complete(irp, STATUS_SUCCESS);
}

NTSTATUS dispatchInternal(DEVICE_OBJECT* device, IRP* irp) {
  ParallelPortDriver* ports = nullptr;
  {
    State& s = state();
    std::lock_guard lock(s.lock);
    ports = s.ports;
  }
  const std::size_t index = static_cast<PortExtension*>(device->DeviceExtension)->index;
  // The devices were made for the ports known at start; the set may since have been withdrawn or
  // replaced by a smaller one.
  if (ports == nullptr || index >= ports->portCount()) return complete(irp, STATUS_NO_SUCH_DEVICE);
  const IO_STACK_LOCATION* stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
  const ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case kGetParallelPortInfo: {
      if (outLength < sizeof(ParallelPortInformation)) return complete(irp, STATUS_BUFFER_TOO_SMALL);
      ParallelPortInformation info{};
      ports->portInformation(index, info);
      std::memcpy(irp->AssociatedIrp.SystemBuffer, &info, sizeof info);
      return complete(irp, STATUS_SUCCESS, sizeof info);
    }
    case kGetMoreParallelPortInfo: {
      if (outLength < sizeof(MoreParallelPortInformation)) return complete(irp, STATUS_BUFFER_TOO_SMALL);
      MoreParallelPortInformation more{};
      ports->moreInformation(index, more);
      std::memcpy(irp->AssociatedIrp.SystemBuffer, &more, sizeof more);
      return complete(irp, STATUS_SUCCESS, sizeof more);
    }
    case kParallelPortAllocate:
      return allocate(ports, index, irp);
    case kParallelConnectInterrupt:
      return connectInterrupt(ports, index, irp, inLength, outLength);
    case kParallelDisconnectInterrupt:
      return disconnectInterrupt(index, irp, inLength);
    default:
      return complete(irp, STATUS_INVALID_PARAMETER);
  }
}

// Waiting allocations end cancelled; interrupts still connected go.
void unload(DRIVER_OBJECT* driver) {
  State& s = state();
  std::vector<Waiter> waiters;
  std::vector<Connection> connections;
  {
    std::lock_guard lock(s.lock);
    for (auto& [irp, stop] : s.pending) stop.request_stop();
    // The lists are moved out so that the joins run without the lock. Each waiter needs it to
    // remove its pending entry, and joining while holding it would deadlock.
    waiters.swap(s.waiters);
    connections.swap(s.connections);
  }
  for (Waiter& waiter : waiters) waiter.thread.join();
  for (const Connection& connection : connections) IoDisconnectInterrupt(connection.interrupt);
  while (DEVICE_OBJECT* device = driver->DeviceObject) IoDeleteDevice(device);
}

// Makes one device for each port present at this moment; ports set later get none.
NTSTATUS driverEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  ParallelPortDriver* ports = nullptr;
  {
    State& s = state();
    std::lock_guard lock(s.lock);
    ports = s.ports;
  }
  if (ports == nullptr || ports->portCount() == 0) return STATUS_NO_SUCH_DEVICE;
  for (std::size_t index = 0; index < ports->portCount(); ++index) {
    std::u16string name = kernel::ToUtf16(ParallelPortDriver::deviceName(index));
    // Both lengths count bytes, not characters: a name of 21 characters gives 42.
    UNICODE_STRING text{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), name.data()};
    DEVICE_OBJECT* device = nullptr;
    const NTSTATUS status =
        IoCreateDevice(driver, sizeof(PortExtension), &text, FILE_DEVICE_PARALLEL_PORT, 0, FALSE, &device);
    // NT does not call the unload routine of a driver whose entry fails, so the devices made so
    // far are deleted here.
    if (!NT_SUCCESS(status)) {
      while (DEVICE_OBJECT* made = driver->DeviceObject) IoDeleteDevice(made);
      return status;
    }
    static_cast<PortExtension*>(device->DeviceExtension)->index = index;
    // Opens are refused while the initializing flag is set, so it is cleared after the index is in
    // place.
    device->Flags = (device->Flags | DO_BUFFERED_IO) & ~DO_DEVICE_INITIALIZING;
  }
  driver->MajorFunction[IRP_MJ_CREATE] = dispatchOpenClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = dispatchOpenClose;
  driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = dispatchInternal;
  driver->DriverUnload = unload;
  return STATUS_SUCCESS;
}

}  // namespace

// Has to be called before the service starts, or driverEntry() finds no ports and fails. The
// driver object must outlive the waiters, which keep using the pointer they were started with even
// after it is replaced here.
void setSystemParallelPorts(ParallelPortDriver* ports) {
  State& s = state();
  std::lock_guard lock(s.lock);
  s.ports = ports;
}

}  // namespace sim

KERNEL_DRIVER_ENTRY(sim::kSystemParallelService, sim::driverEntry)
