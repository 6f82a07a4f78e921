// System threads, timers and deferred calls, and the host clock they run on.
#include <gtest/gtest.h>

#include <atomic>

#include "kernel/clock.h"
#include "wait_helpers.h"

namespace {

using test_wait::Milliseconds;
using test_wait::WaitBounded;

TEST(SystemThreads, RunTheRoutineAndSignalTheirObjectWhenTheyEnd) {
  struct Context {
    KEVENT go;
    std::atomic<bool> ran{false};
    std::atomic<KIRQL> irql{HIGH_LEVEL};
  } context;
  KeInitializeEvent(&context.go, NotificationEvent, FALSE);
  HANDLE handle = nullptr;
  ASSERT_EQ(PsCreateSystemThread(
                &handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                [](PVOID p) {
                  auto* c = static_cast<Context*>(p);
                  c->irql = KeGetCurrentIrql();
                  KeWaitForSingleObject(&c->go, Executive, KernelMode, FALSE, nullptr);
                  c->ran = true;
                  PsTerminateSystemThread(STATUS_SUCCESS);
                  c->ran = false;  // never reached
                },
                &context),
            STATUS_SUCCESS);
  PVOID thread = nullptr;
  ASSERT_EQ(ObReferenceObjectByHandle(handle, SYNCHRONIZE, PsThreadType, KernelMode, &thread, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(ZwClose(handle), STATUS_SUCCESS);

  LARGE_INTEGER zero{};
  EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
  KeSetEvent(&context.go, 0, FALSE);
  EXPECT_EQ(WaitBounded(thread), STATUS_SUCCESS);
  EXPECT_TRUE(context.ran);
  EXPECT_EQ(context.irql.load(), PASSIVE_LEVEL);
  ObDereferenceObject(thread);
  EXPECT_EQ(ZwClose(handle), STATUS_INVALID_HANDLE);
}

TEST(SystemThreads, PrioritiesAreRecorded) {
  PKTHREAD self = KeGetCurrentThread();
  const KPRIORITY before = KeSetPriorityThread(self, HIGH_PRIORITY);
  EXPECT_EQ(KeQueryPriorityThread(self), HIGH_PRIORITY);
  KeSetPriorityThread(self, before);
}

// A periodic timer whose DPC counts its calls and signals at the third.
struct Ticker {
  KTIMER timer;
  KDPC dpc;
  KEVENT third;
  std::atomic<int> calls{0};
  std::atomic<KIRQL> irql{PASSIVE_LEVEL};

  Ticker() {
    KeInitializeTimerEx(&timer, NotificationTimer);
    KeInitializeEvent(&third, NotificationEvent, FALSE);
    KeInitializeDpc(
        &dpc,
        [](KDPC*, PVOID context, PVOID, PVOID) {
          auto* self = static_cast<Ticker*>(context);
          self->irql = KeGetCurrentIrql();
          if (++self->calls == 3) KeSetEvent(&self->third, 0, FALSE);
        },
        this);
  }
};

TEST(Timers, PeriodicTimerQueuesItsDpcEachPeriod) {
  Ticker ticker;
  EXPECT_EQ(KeSetTimerEx(&ticker.timer, Milliseconds(1), 2, &ticker.dpc), FALSE);
  ASSERT_EQ(WaitBounded(&ticker.third), STATUS_SUCCESS);
  EXPECT_EQ(KeCancelTimer(&ticker.timer), TRUE);
  KeFlushQueuedDpcs();
  const int calls = ticker.calls;
  EXPECT_GE(calls, 3);
  EXPECT_EQ(ticker.irql.load(), DISPATCH_LEVEL);
  EXPECT_EQ(KeCancelTimer(&ticker.timer), FALSE);
  KeFlushQueuedDpcs();
  EXPECT_EQ(ticker.calls.load(), calls) << "a cancelled timer queues nothing more";
  EXPECT_TRUE(KeReadStateTimer(&ticker.timer));
}

TEST(Timers, OneShotTimerIsWaitableAndSettingAgainResetsIt) {
  KTIMER timer;
  KeInitializeTimerEx(&timer, SynchronizationTimer);
  KeSetTimer(&timer, Milliseconds(1), nullptr);
  EXPECT_EQ(WaitBounded(&timer), STATUS_SUCCESS);
  EXPECT_FALSE(KeReadStateTimer(&timer)) << "a synchronization timer releases one waiter";

  KeSetTimer(&timer, Milliseconds(60'000), nullptr);
  EXPECT_EQ(KeSetTimer(&timer, Milliseconds(60'000), nullptr), TRUE);
  LARGE_INTEGER zero{};
  EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
  EXPECT_EQ(KeCancelTimer(&timer), TRUE);
}

TEST(Dpcs, QueuedOnceUntilRunAndRemovable) {
  struct Context {
    KEVENT gate;
    KEVENT ran;
    std::atomic<int> calls{0};
    PVOID argument = nullptr;
  } context;
  KeInitializeEvent(&context.gate, NotificationEvent, FALSE);
  KeInitializeEvent(&context.ran, NotificationEvent, FALSE);
  // The first DPC holds the DPC thread, so the second stays queued meanwhile.
  KDPC blocker, counted;
  KeInitializeDpc(
      &blocker,
      [](KDPC*, PVOID p, PVOID, PVOID) {
        KeWaitForSingleObject(&static_cast<Context*>(p)->gate, Executive, KernelMode, FALSE, nullptr);
      },
      &context);
  KeInitializeDpc(
      &counted,
      [](KDPC*, PVOID p, PVOID argument, PVOID) {
        auto* c = static_cast<Context*>(p);
        c->argument = argument;
        ++c->calls;
        KeSetEvent(&c->ran, 0, FALSE);
      },
      &context);
  int marker = 0;
  EXPECT_TRUE(KeInsertQueueDpc(&blocker, nullptr, nullptr));
  EXPECT_TRUE(KeInsertQueueDpc(&counted, &marker, nullptr));
  EXPECT_FALSE(KeInsertQueueDpc(&counted, nullptr, nullptr)) << "already queued";
  EXPECT_TRUE(KeRemoveQueueDpc(&counted));
  EXPECT_FALSE(KeRemoveQueueDpc(&counted));
  EXPECT_TRUE(KeInsertQueueDpc(&counted, &marker, nullptr));
  KeSetEvent(&context.gate, 0, FALSE);
  ASSERT_EQ(WaitBounded(&context.ran), STATUS_SUCCESS);
  KeFlushQueuedDpcs();
  EXPECT_EQ(context.calls.load(), 1);
  EXPECT_EQ(context.argument, &marker);
}

TEST(HostClock, CountersAdvanceAndTheScaleKeepsContinuity) {
  LARGE_INTEGER frequency;
  const LARGE_INTEGER first = KeQueryPerformanceCounter(&frequency);
  EXPECT_EQ(frequency.QuadPart, 10'000'000);
  KeStallExecutionProcessor(50);
  const LARGE_INTEGER second = KeQueryPerformanceCounter(nullptr);
  EXPECT_GE(second.QuadPart - first.QuadPart, 500);

  const std::int64_t before = kernel::HostTimeTicks();
  kernel::SetTimeScale(100.0);
  const std::int64_t during = kernel::HostTimeTicks();
  EXPECT_EQ(kernel::ToRealDuration(100 * kernel::kTicksPerMillisecond), std::chrono::milliseconds(1));
  kernel::SetTimeScale(0.0);  // ignored
  EXPECT_EQ(kernel::TimeScale(), 100.0);
  kernel::SetTimeScale(1.0);
  EXPECT_GE(during, before);
  EXPECT_GE(kernel::HostTimeTicks(), during);

  // Hardware time: host time until a factor speeds the hardware alone up.
  EXPECT_EQ(kernel::HardwareTimeScale(), 1.0);
  const std::int64_t hardwareBefore = kernel::HardwareTimeTicks();
  kernel::SetHardwareTimeFactor(50.0);
  kernel::SetHardwareTimeFactor(-1.0);  // ignored
  EXPECT_EQ(kernel::HardwareTimeFactor(), 50.0);
  EXPECT_EQ(kernel::TimeScale(), 1.0);
  EXPECT_EQ(kernel::HardwareToRealDuration(50 * kernel::kTicksPerMillisecond), std::chrono::milliseconds(1));
  const std::int64_t hardwareAt = kernel::HardwareTimeTicks();
  const std::int64_t hostAt = kernel::HostTimeTicks();
  EXPECT_GE(hardwareAt, hardwareBefore);
  ASSERT_TRUE(test_support::WaitUntil([&] { return kernel::HostTimeTicks() - hostAt >= kernel::kTicksPerMillisecond; }));
  // A millisecond of host time or more is 50 of hardware time or more.
  EXPECT_GE(kernel::HardwareTimeTicks() - hardwareAt, 50 * kernel::kTicksPerMillisecond);
  kernel::SetHardwareTimeFactor(1.0);
  EXPECT_GE(kernel::HardwareTimeTicks(), hardwareAt);

  LARGE_INTEGER system;
  KeQuerySystemTime(&system);
  // After 2001 in 100-ns units since 1601.
  EXPECT_GT(system.QuadPart, 126'227'808'000'000'000LL);
}

}  // namespace
