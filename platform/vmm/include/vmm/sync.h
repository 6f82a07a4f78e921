// The manager's mutexes and semaphores as the VxDs use them. A mutex is
// owned by the thread that entered it and may be entered again by its owner
// (each enter needs its leave); a semaphore counts tokens and a wait takes
// one, blocking while none is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vmm {

struct VmmMutex;
struct VmmSemaphore;
using MutexHandle = VmmMutex*;          // nullptr: none
using SemaphoreHandle = VmmSemaphore*;  // nullptr: none

// Mutex flags: a waiter does not take events while it blocks. The host's
// threads never do, so it is accepted and changes nothing.
inline constexpr std::uint32_t kMutexNoProcessEvents = 1;

// `boost` is the priority boost the manager gives an owner blocking others;
// this host's scheduler has none to give, so it is recorded only.
MutexHandle CreateMutex(std::uint32_t boost, std::uint32_t flags);
// Blocks until the calling thread owns the mutex.
void EnterMutex(MutexHandle mutex, std::uint32_t flags);
// Ends one enter of the owner; false (and nothing changes) when the calling
// thread does not own the mutex.
bool LeaveMutex(MutexHandle mutex);
// True when the calling thread owns the mutex (for the VxDs' asserts).
bool OwnsMutex(MutexHandle mutex);
// Only a mutex nobody owns may go; false (and nothing changes) otherwise.
bool DestroyMutex(MutexHandle mutex);
// Mutexes created and not yet destroyed, so a test can see that an unloaded
// VxD left none behind.
std::size_t LiveMutexCount();
// Those mutexes, oldest first, so a test can tell which of a VxD's objects
// is which by the order the VxD made them in.
std::vector<MutexHandle> LiveMutexes();
// Threads blocked in EnterMutex on this mutex, so a test can see a request
// held off by another's enter.
std::uint32_t MutexWaiters(MutexHandle mutex);

// nullptr when the manager has none to give (see RefuseSemaphores).
SemaphoreHandle CreateSemaphore(std::int32_t tokens);
// The manager out of semaphores, so a test can see a VxD's answer to it:
// while set, CreateSemaphore answers nullptr.
void RefuseSemaphores(bool refuse);
// Takes a token, blocking until one is there.
void WaitSemaphore(SemaphoreHandle semaphore, std::uint32_t flags);
// Takes a token if one comes within `milliseconds` of host time; false
// otherwise. The manager's waits have no bound; this one lets a VxD give up
// on hardware that never answers.
bool WaitSemaphoreFor(SemaphoreHandle semaphore, std::uint32_t milliseconds);
// Adds a token, waking one waiter.
void SignalSemaphore(SemaphoreHandle semaphore);
void DestroySemaphore(SemaphoreHandle semaphore);

// The manager's wait for a count of microseconds of host time: the caller
// gives the processor up for that long and never returns early. It may be
// called inside an event callback; short waits there only let other threads
// run, as the manager would not switch away from an event for so little.
void WaitMicroseconds(std::uint32_t microseconds);
// What the wait service has been asked so far, in every thread.
struct WaitServiceUse {
  std::uint64_t calls = 0;
  std::uint32_t lastMicroseconds = 0;
};
WaitServiceUse WaitServiceCalls();
// How often the wait service has been asked for exactly that count.
std::uint64_t WaitServiceCallsOf(std::uint32_t microseconds);

}  // namespace vmm
