// Connection points: advising, unadvising and the firing rule.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "com/ccomvariant.h"
#include "com/dispatch_sink.h"
#include "com/event_source.h"

namespace {

constexpr IID kEvents = com::Guid("5A1C0C11-0010-4000-8000-0000000E7E00");
constexpr IID kOtherEvents = com::Guid("5A1C0C11-0011-4000-8000-0000000E7E00");
constexpr DISPID kTick = 1;

// The source's lock, able to tell whether the calling thread holds it.
class ProbeLock {
 public:
  void lock() {
    mutex_.lock();
    if (depth_++ == 0) owner_ = std::this_thread::get_id();
  }
  void unlock() {
    if (--depth_ == 0) owner_ = std::thread::id();
    mutex_.unlock();
  }
  bool HeldByMe() const { return owner_.load() == std::this_thread::get_id(); }

 private:
  std::recursive_mutex mutex_;
  int depth_ = 0;
  std::atomic<std::thread::id> owner_{};
};

class Source : public com::Object<com::ConnectionPointContainer> {
 public:
  Source() : events(AddConnectionPoint(kEvents, com::SourceLock(lock))) {}

  ProbeLock lock;
  com::ConnectionPoint& events;
};

// A sink that records the serial number of each event it receives.
struct Recorder {
  std::vector<LONG> serials;
  bool calledUnderLock = false;
  std::function<void(LONG)> onTick;
};

CComPtr<com::DispatchSink> MakeSink(Source& source, Recorder& recorder, const IID& iid = kEvents) {
  return com::Make<com::DispatchSink>(
      iid, std::vector<com::DispatchSink::Method>{{kTick, "Tick", 1, [&source, &recorder](const com::DispArgs& a) {
                                                     recorder.calledUnderLock |= source.lock.HeldByMe();
                                                     recorder.serials.push_back(a[0].lVal);
                                                     if (recorder.onTick) recorder.onTick(a[0].lVal);
                                                     return S_OK;
                                                   }}});
}

DWORD Advise(Source& source, IUnknown* sink) {
  DWORD cookie = 0;
  EXPECT_EQ(source.events.Advise(sink, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  return cookie;
}

TEST(ConnectionPoint, SinkUnadvisingItselfAndNestedFiringEachCallEverySinkOncePerEvent) {
  auto source = com::Make<Source>();
  Recorder first, second, third;
  auto sink1 = MakeSink(*source, first);
  auto sink2 = MakeSink(*source, second);
  auto sink3 = MakeSink(*source, third);
  const DWORD cookie1 = Advise(*source, sink1);
  Advise(*source, sink2);
  Advise(*source, sink3);
  first.onTick = [&](LONG) { EXPECT_EQ(source->events.Unadvise(cookie1), S_OK); };
  second.onTick = [&](LONG serial) {
    if (serial == 1) {
      EXPECT_EQ(source->events.Fire(kTick, {CComVariant(2)}), 2u);
    }
  };

  EXPECT_EQ(source->events.Fire(kTick, {CComVariant(1)}), 3u);
  EXPECT_EQ(source->events.Fire(kTick, {CComVariant(3)}), 2u);

  EXPECT_EQ(first.serials, (std::vector<LONG>{1}));
  EXPECT_EQ(second.serials, (std::vector<LONG>{1, 2, 3}));
  EXPECT_EQ(third.serials, (std::vector<LONG>{2, 1, 3}));
  for (const Recorder* r : {&first, &second, &third}) EXPECT_FALSE(r->calledUnderLock);
  EXPECT_EQ(source->events.ConnectionCount(), 2u);
  EXPECT_EQ(sink1->RefCount(), 1u) << "the unadvised sink was released";
}

TEST(ConnectionPoint, SinkAdvisedDuringFiringWaitsForTheNextEvent) {
  auto source = com::Make<Source>();
  Recorder early, late;
  auto earlySink = MakeSink(*source, early);
  auto lateSink = MakeSink(*source, late);
  Advise(*source, earlySink);
  early.onTick = [&](LONG serial) {
    if (serial == 1) Advise(*source, lateSink);
  };

  source->events.Fire(kTick, {CComVariant(1)});
  source->events.Fire(kTick, {CComVariant(2)});

  EXPECT_EQ(early.serials, (std::vector<LONG>{1, 2}));
  EXPECT_EQ(late.serials, (std::vector<LONG>{2}));
}

TEST(ConnectionPoint, UnadviseOfAConnectionThatDoesNotExistIsRefused) {
  auto source = com::Make<Source>();
  Recorder recorder;
  auto sink = MakeSink(*source, recorder);
  const DWORD cookie = Advise(*source, sink);
  ASSERT_EQ(source->events.Unadvise(cookie), S_OK);
  for (DWORD unknown : {DWORD{0}, cookie, cookie + 1, DWORD{0xFFFFFFFF}}) {
    EXPECT_EQ(source->events.Unadvise(unknown), CONNECT_E_NOCONNECTION) << unknown;
  }
}

TEST(ConnectionPoint, SinkWithoutTheOutgoingInterfaceIsRefused) {
  auto source = com::Make<Source>();
  Recorder recorder;
  auto stranger = MakeSink(*source, recorder, kOtherEvents);
  DWORD cookie = 77;
  EXPECT_EQ(source->events.Advise(stranger, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(source->events.Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(source->events.ConnectionCount(), 0u);
  EXPECT_EQ(stranger->RefCount(), 1u);
  EXPECT_EQ(source->events.Fire(kTick, {CComVariant(1)}), 0u);
  EXPECT_TRUE(recorder.serials.empty());
}

TEST(ConnectionPoint, FiringWhileAnotherThreadAdvisesAndUnadvisesReachesTheSteadySinkEveryTime) {
  constexpr int kEventsFired = 2000;
  auto source = com::Make<Source>();
  std::atomic<int> steadyCalls{0};
  auto steady = com::Make<com::DispatchSink>(
      kEvents, std::vector<com::DispatchSink::Method>{{kTick, "Tick", 1, [&](const com::DispArgs&) {
                                                         ++steadyCalls;
                                                         return S_OK;
                                                       }}});
  auto passing = com::Make<com::DispatchSink>(
      kEvents, std::vector<com::DispatchSink::Method>{{kTick, "Tick", 1, [](const com::DispArgs&) { return S_OK; }}});
  Advise(*source, steady);

  std::thread churn([&] {
    for (int i = 0; i < kEventsFired; ++i) {
      DWORD cookie = 0;
      ASSERT_EQ(source->events.Advise(passing, &cookie), S_OK);
      ASSERT_EQ(source->events.Unadvise(cookie), S_OK);
    }
  });
  for (int i = 0; i < kEventsFired; ++i) source->events.Fire(kTick, {CComVariant(i)});
  churn.join();

  EXPECT_EQ(steadyCalls.load(), kEventsFired);
  EXPECT_EQ(source->events.ConnectionCount(), 1u);
  EXPECT_EQ(passing->RefCount(), 1u);
}

TEST(ConnectionPointContainer, FindsItsPointWhichCountsReferencesOnTheSource) {
  auto source = com::Make<Source>();
  CComPtr<IConnectionPointContainer> container = source.As<IConnectionPointContainer>();
  ASSERT_TRUE(container);

  CComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(kEvents, &point), S_OK);
  EXPECT_EQ(point.Get(), static_cast<IConnectionPoint*>(&source->events));
  IID iid{};
  EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, kEvents);

  CComPtr<IConnectionPoint> missing;
  EXPECT_EQ(container->FindConnectionPoint(kOtherEvents, &missing), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(missing);

  // The point keeps the source alive after every other reference is gone.
  const long live = com::LiveObjectCount();
  IConnectionPointContainer* const raw = container.Get();
  container.Release();
  source.Release();
  EXPECT_EQ(com::LiveObjectCount(), live);
  CComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back.Get(), raw);
  CComPtr<IConnectionPoint> again;
  EXPECT_EQ(back->FindConnectionPoint(kEvents, &again), S_OK);
  EXPECT_EQ(again.Get(), point.Get());
}

TEST(ConnectionPointContainer, EnumeratesItsPointsAndTheirConnections) {
  auto source = com::Make<Source>();
  Recorder a, b;
  auto sinkA = MakeSink(*source, a);
  auto sinkB = MakeSink(*source, b);
  const DWORD cookieA = Advise(*source, sinkA);
  const DWORD cookieB = Advise(*source, sinkB);

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* fetched[2] = {};
  ULONG count = 0;
  EXPECT_EQ(points->Next(2, fetched, &count), S_FALSE);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(fetched[0], static_cast<IConnectionPoint*>(&source->events));
  fetched[0]->Release();

  CComPtr<IEnumConnections> connections;
  ASSERT_EQ(source->events.EnumConnections(&connections), S_OK);
  source->events.Unadvise(cookieA);  // the enumerator walks its snapshot
  CONNECTDATA data[3] = {};
  EXPECT_EQ(connections->Next(3, data, &count), S_FALSE);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(data[0].dwCookie, cookieA);
  EXPECT_EQ(data[1].dwCookie, cookieB);
  EXPECT_TRUE(CComPtr<IUnknown>(data[0].pUnk).IsEqualObject(sinkA->GetUnknown()));
  EXPECT_TRUE(CComPtr<IUnknown>(data[1].pUnk).IsEqualObject(sinkB->GetUnknown()));
  for (ULONG i = 0; i < count; ++i) data[i].pUnk->Release();
}

}  // namespace
