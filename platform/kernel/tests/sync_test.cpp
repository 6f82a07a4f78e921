// Events, mutexes, semaphores and spin locks, and the waits on them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "wait_helpers.h"
#include "testing/host_clock.h"

namespace {

using test_wait::Milliseconds;
using test_wait::WaitBounded;

NTSTATUS Poll(PVOID object) {
  LARGE_INTEGER zero{};
  return KeWaitForSingleObject(object, Executive, KernelMode, FALSE, &zero);
}

TEST(Events, NotificationStaysSetAndSynchronizationResetsOnRelease) {
  KEVENT notification, synchronization;
  KeInitializeEvent(&notification, NotificationEvent, FALSE);
  KeInitializeEvent(&synchronization, SynchronizationEvent, TRUE);

  EXPECT_EQ(Poll(&notification), STATUS_TIMEOUT);
  EXPECT_EQ(KeSetEvent(&notification, 0, FALSE), 0);
  EXPECT_EQ(Poll(&notification), STATUS_SUCCESS);
  EXPECT_EQ(Poll(&notification), STATUS_SUCCESS);
  EXPECT_EQ(KeResetEvent(&notification), 1);
  EXPECT_EQ(Poll(&notification), STATUS_TIMEOUT);

  EXPECT_EQ(Poll(&synchronization), STATUS_SUCCESS);
  EXPECT_EQ(Poll(&synchronization), STATUS_TIMEOUT);
  EXPECT_EQ(KeReadStateEvent(&synchronization), 0);
}

TEST(Events, SetWakesAWaiterOnAnotherThread) {
  KEVENT ready, go;
  KeInitializeEvent(&ready, NotificationEvent, FALSE);
  KeInitializeEvent(&go, SynchronizationEvent, FALSE);
  std::atomic<NTSTATUS> result{STATUS_UNSUCCESSFUL};
  std::thread waiter([&] {
    KeSetEvent(&ready, 0, FALSE);
    result = WaitBounded(&go);
  });
  ASSERT_EQ(WaitBounded(&ready), STATUS_SUCCESS);
  KeSetEvent(&go, 0, FALSE);
  waiter.join();
  EXPECT_EQ(result.load(), STATUS_SUCCESS);
  EXPECT_EQ(KeReadStateEvent(&go), 0) << "the waiter consumed the synchronization event";
}

TEST(Waits, TimeOutsAreBoundedAndRelative) {
  KEVENT never;
  KeInitializeEvent(&never, NotificationEvent, FALSE);
  const test_support::HostStopwatch waited;
  LARGE_INTEGER timeout = Milliseconds(20);
  EXPECT_EQ(KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, &timeout), STATUS_TIMEOUT);
  EXPECT_GE(waited.elapsed(), std::chrono::milliseconds(19));

  LARGE_INTEGER past;
  KeQuerySystemTime(&past);  // an absolute time already gone
  EXPECT_EQ(KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, &past), STATUS_TIMEOUT);
}

TEST(Waits, AnyReportsTheIndexAndAllNeedsEveryObject) {
  KEVENT a, b;
  KeInitializeEvent(&a, NotificationEvent, FALSE);
  KeInitializeEvent(&b, NotificationEvent, FALSE);
  PVOID objects[] = {&a, &b};
  LARGE_INTEGER zero{};
  KeSetEvent(&b, 0, FALSE);
  EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, &zero, nullptr),
            STATUS_WAIT_0 + 1);
  EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAll, Executive, KernelMode, FALSE, &zero, nullptr),
            STATUS_TIMEOUT);

  std::thread setter([&] { KeSetEvent(&a, 0, FALSE); });
  LARGE_INTEGER bound = Milliseconds(10'000);
  EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAll, Executive, KernelMode, FALSE, &bound, nullptr),
            STATUS_SUCCESS);
  setter.join();
  EXPECT_EQ(KeWaitForMultipleObjects(0, objects, WaitAny, Executive, KernelMode, FALSE, &zero, nullptr),
            STATUS_INVALID_PARAMETER);
}

TEST(Mutexes, KernelMutexIsRecursiveForItsOwnerAndExcludesOthers) {
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  ASSERT_EQ(WaitBounded(&mutex), STATUS_SUCCESS);
  ASSERT_EQ(WaitBounded(&mutex), STATUS_SUCCESS);

  std::atomic<NTSTATUS> other{STATUS_UNSUCCESSFUL};
  std::thread([&] { other = Poll(&mutex); }).join();
  EXPECT_EQ(other.load(), STATUS_TIMEOUT);
  std::thread([&] { KeReleaseMutex(&mutex, FALSE); }).join();  // not the owner: no effect
  EXPECT_LE(KeReadStateMutex(&mutex), 0);

  KeReleaseMutex(&mutex, FALSE);
  KeReleaseMutex(&mutex, FALSE);
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
  std::thread([&] {
    other = Poll(&mutex);
    KeReleaseMutex(&mutex, FALSE);
  }).join();
  EXPECT_EQ(other.load(), STATUS_SUCCESS);
}

// Each lock kind guards a counter that several threads bump without atomics.
template <class Lock, class Unlock>
long CountUnder(Lock lock, Unlock unlock) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 5000;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        lock();
        const long seen = counter;
        counter = seen + 1;
        unlock();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return counter;
}

TEST(Exclusion, EveryLockKindKeepsUpdatesWhole) {
  constexpr long kExpected = 4 * 5000;
  KSPIN_LOCK spin;
  KeInitializeSpinLock(&spin);
  thread_local KIRQL old;
  EXPECT_EQ(CountUnder([&] { KeAcquireSpinLock(&spin, &old); },
                       [&] {
                         EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
                         KeReleaseSpinLock(&spin, old);
                       }),
            kExpected);

  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  EXPECT_EQ(CountUnder([&] { KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr); },
                       [&] { KeReleaseMutex(&mutex, FALSE); }),
            kExpected);

  FAST_MUTEX fast;
  ExInitializeFastMutex(&fast);
  EXPECT_EQ(CountUnder([&] { ExAcquireFastMutex(&fast); }, [&] { ExReleaseFastMutex(&fast); }), kExpected);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST(Semaphores, CountAndLimit) {
  KSEMAPHORE semaphore;
  KeInitializeSemaphore(&semaphore, 1, 2);
  EXPECT_EQ(Poll(&semaphore), STATUS_SUCCESS);
  EXPECT_EQ(Poll(&semaphore), STATUS_TIMEOUT);
  EXPECT_EQ(KeReleaseSemaphore(&semaphore, 0, 2, FALSE), 0);
  EXPECT_EQ(KeReleaseSemaphore(&semaphore, 0, 1, FALSE), -1) << "past the limit";
  EXPECT_EQ(KeReadStateSemaphore(&semaphore), 2);
}

TEST(Irql, RaiseAndLowerAreTracedPerThread) {
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  KIRQL old;
  KeRaiseIrql(HIGH_LEVEL, &old);
  EXPECT_EQ(old, PASSIVE_LEVEL);
  EXPECT_EQ(KeGetCurrentIrql(), HIGH_LEVEL);
  std::thread([] { EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL); }).join();
  KeLowerIrql(old);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

}  // namespace
