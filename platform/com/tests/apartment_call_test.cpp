// Calls that cross apartments through CallInApartment.
#include <stdexcept>

#include "apartment_test_support.h"
#include "com/ccombstr.h"
#include "com/report_error.h"

namespace apartment_test {
namespace {

HRESULT Touch(const com::ApartmentRef& apartment, TestTarget* target) {
  return com::CallInApartment(apartment, [target] { return target->Touch(); });
}

struct PumpCase {
  const char* name;
  bool (*pump)();
};
void PrintTo(const PumpCase& c, std::ostream* os) { *os << c.name; }

class CrossThreadCall : public StaOwnerTest, public testing::WithParamInterface<PumpCase> {};

// The worker's call waits in the owner's queue until the owner pumps, then
// runs on the owner's thread; the headless step and the GUI's drain both
// serve it.
TEST_P(CrossThreadCall, RunsOnTheOwnerOnlyWhenItPumps) {
  auto target = com::Make<TestTarget>();
  const auto apartment = com::CurrentApartment();
  WatchPosts();
  std::atomic<DWORD> caller{0};
  Worker& worker = Spawn(COINIT_MULTITHREADED, [&, t = target.Get()] {
    caller = GetCurrentThreadId();
    return Touch(apartment, t);
  });

  ASSERT_TRUE(posted_.WaitRaised()) << "the wake hook hears of the call";
  MSG queued;
  ASSERT_TRUE(PeekMessage(&queued, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(queued.message, com::kApartmentCallMessage);
  EXPECT_EQ(target->calls, 0) << "posted, not run, until the owner pumps";
  EXPECT_FALSE(worker.Finished());

  EXPECT_TRUE(GetParam().pump());
  EXPECT_EQ(target->calls, 1);
  EXPECT_EQ(target->lastThread, owner_);
  EXPECT_NE(caller.load(), owner_);
  EXPECT_EQ(worker.Result(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Pumps, CrossThreadCall,
                         testing::Values(PumpCase{"DoEvents", com::DoEvents}, PumpCase{"PumpPending", com::PumpPending}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OwnerCallCase {
  const char* name;
  std::function<HRESULT()> call;
  HRESULT expected;
};
void PrintTo(const OwnerCallCase& c, std::ostream* os) { *os << c.name; }

class OwnerCall : public StaOwnerTest, public testing::WithParamInterface<OwnerCallCase> {};

TEST_P(OwnerCall, RunsAtOnceOnTheOwnersThread) {
  EXPECT_EQ(com::CallInApartment(com::CurrentApartment(), GetParam().call), GetParam().expected);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "nothing was posted";
}

INSTANTIATE_TEST_SUITE_P(
    Results, OwnerCall,
    testing::Values(OwnerCallCase{"Answer", [] { return S_FALSE; }, S_FALSE},
                    OwnerCallCase{"Exception", []() -> HRESULT { throw std::runtime_error("x"); }, E_UNEXPECTED},
                    OwnerCallCase{"OutOfMemory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY}),
    [](const auto& info) { return std::string(info.param.name); });

class IntoMultithreaded : public testing::TestWithParam<DWORD> {};

// The owner never pumps: the call can only succeed by running directly.
TEST_P(IntoMultithreaded, RunsOnTheCallersThread) {
  TestTarget* target = nullptr;
  com::ApartmentRef apartment;
  Signal created, finished;
  Worker owner(COINIT_MULTITHREADED, [&]() -> HRESULT {
    auto object = com::Make<TestTarget>();
    target = object.Get();
    apartment = com::CurrentApartment();
    created.Raise();
    return finished.WaitRaised() ? S_OK : E_ABORT;
  });
  ASSERT_TRUE(created.WaitRaised());
  std::atomic<DWORD> callerId{0};
  Worker caller(GetParam(), [&]() -> HRESULT {
    callerId = GetCurrentThreadId();
    return Touch(apartment, target);
  });
  EXPECT_EQ(caller.Result(), S_OK);
  EXPECT_EQ(target->lastThread, callerId.load());
  finished.Raise();
  EXPECT_EQ(owner.Result(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(CallerKinds, IntoMultithreaded,
                         testing::Values(DWORD{COINIT_MULTITHREADED}, DWORD{COINIT_APARTMENTTHREADED}),
                         [](const auto& info) {
                           return std::string(info.param == COINIT_MULTITHREADED ? "FromMta" : "FromSta");
                         });

using ApartmentCallTest = StaOwnerTest;

TEST_F(ApartmentCallTest, EndingTheApartmentDisconnectsPendingAndLaterCalls) {
  auto target = com::Make<TestTarget>();
  const auto apartment = com::CurrentApartment();
  WatchPosts();
  Worker& pending = Spawn(COINIT_MULTITHREADED, [&, t = target.Get()] { return Touch(apartment, t); });
  ASSERT_TRUE(posted_.WaitRaised());

  CoUninitialize();
  EXPECT_EQ(pending.Result(), RPC_E_DISCONNECTED);
  EXPECT_FALSE(apartment.IsAlive());
  Worker& later = Spawn(COINIT_MULTITHREADED, [&, t = target.Get()] { return Touch(apartment, t); });
  EXPECT_EQ(later.Result(), RPC_E_DISCONNECTED);
  EXPECT_EQ(target->calls, 0);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "no call is left behind in the queue";
}

// The model's case: it waits for its transfer thread to end while that thread
// still calls into it.
TEST_F(ApartmentCallTest, WaitPumpingServesCallsButLeavesOtherMessages) {
  auto target = com::Make<TestTarget>();
  const auto apartment = com::CurrentApartment();
  PostThreadMessage(owner_, WM_USER, 0, 0);
  std::atomic<bool> workerDone{false};
  Worker& worker = Spawn(COINIT_MULTITHREADED, [&, t = target.Get()] {
    const HRESULT hr = Touch(apartment, t);
    workerDone = true;
    PostThreadMessage(owner_, WM_NULL, 0, 0);  // wakes the wait at once
    return hr;
  });

  EXPECT_EQ(com::WaitPumping([&] { return workerDone.load(); }, kBound), S_OK);
  EXPECT_EQ(worker.Result(), S_OK);
  EXPECT_EQ(target->lastThread, owner_);

  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_NULL);
  EXPECT_EQ(com::WaitPumping([] { return false; }, 1ms), RPC_E_TIMEOUT);
}

// A waits for a call into B, which calls back into A: A serves it while it
// waits.
TEST_F(ApartmentCallTest, TwoApartmentsCallingEachOtherDoNotDeadlock) {
  auto target = com::Make<TestTarget>();
  const auto here = com::CurrentApartment();
  com::ApartmentRef there;
  DWORD thereThread = 0;
  Signal ready;
  Worker& loop = Spawn(COINIT_APARTMENTTHREADED, [&]() -> HRESULT {
    there = com::CurrentApartment();
    thereThread = GetCurrentThreadId();
    ready.Raise();
    LoopWatchdog watchdog;
    while (com::DoEvents()) {
    }
    return watchdog.Fired() ? E_ABORT : S_OK;
  });
  ASSERT_TRUE(ready.WaitRaised());

  const HRESULT hr = com::CallInApartment(there, [&, t = target.Get()] { return Touch(here, t); });
  PostThreadMessage(thereThread, WM_QUIT, 0, 0);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(target->lastThread, owner_);
  EXPECT_EQ(loop.Result(), S_OK);
}

TEST_F(ApartmentCallTest, WakeHookHearsEveryPostUntilReplaced) {
  std::atomic<int> wakes{0};
  ASSERT_EQ(com::SetApartmentWakeHook([&] { ++wakes; }), S_OK);
  Worker& poster = Spawn(kNoApartment, [&]() -> HRESULT { return PostThreadMessage(owner_, WM_USER, 0, 0) ? S_OK : E_FAIL; });
  ASSERT_EQ(poster.Result(), S_OK);
  PostQuitMessage(0);
  EXPECT_EQ(wakes, 2);
  ASSERT_EQ(com::SetApartmentWakeHook(nullptr), S_OK);
  PostThreadMessage(owner_, WM_USER, 0, 0);
  EXPECT_EQ(wakes, 2);
}

// A failing call posted to the owner leaves its error object on the caller's
// thread, as a direct call would.
TEST_F(ApartmentCallTest, ErrorObjectOfAPostedCallReachesTheCaller) {
  const auto apartment = com::CurrentApartment();
  Worker& worker = Spawn(COINIT_MULTITHREADED, [apartment] {
    const HRESULT hr = com::CallInApartment(apartment, [] {
      return com::ReportError(E_INVALIDARG, CLSID_NULL, IUnknown::iid, "refused on the owner");
    });
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK) return E_FAIL;
    CComBSTR text;
    info->GetDescription(&text);
    return text.ToUtf8() == "refused on the owner" ? hr : E_UNEXPECTED;
  });
  ASSERT_EQ(com::WaitPumping([&] { return worker.Finished(); }, kBound), S_OK);
  EXPECT_EQ(worker.Result(), E_INVALIDARG);
  CComPtr<IErrorInfo> left;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE) << "nothing stays on the owner's thread";
}

}  // namespace
}  // namespace apartment_test
