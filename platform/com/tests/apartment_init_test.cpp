// Entering, nesting and leaving apartments.
#include "apartment_test_support.h"
#include "com/marshal.h"

namespace apartment_test {
namespace {

using com::ApartmentKind;

struct NestingCase {
  const char* name;
  DWORD flags;
  DWORD otherFlags;
  ApartmentKind kind;
};
void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

class CoInitializeNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(CoInitializeNesting, CountsTheSameKindAndRefusesTheOther) {
  const NestingCase c = GetParam();
  Worker worker(kNoApartment, [&]() -> HRESULT {
    EXPECT_EQ(CoInitializeEx(nullptr, c.flags), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, c.flags), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, c.otherFlags), RPC_E_CHANGED_MODE);
    CoUninitialize();
    EXPECT_EQ(com::CurrentApartment().Kind(), c.kind) << "the refused call must not count";
    CoUninitialize();
    EXPECT_EQ(com::CurrentApartment().Kind(), ApartmentKind::None);
    CoUninitialize();  // unbalanced: ignored
    EXPECT_EQ(CoInitializeEx(nullptr, c.otherFlags), S_OK) << "a thread that left may choose again";
    CoUninitialize();
    return S_OK;
  });
  EXPECT_EQ(worker.Result(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CoInitializeNesting,
                         testing::Values(NestingCase{"SingleThreaded", COINIT_APARTMENTTHREADED,
                                                     COINIT_MULTITHREADED, ApartmentKind::SingleThreaded},
                                         NestingCase{"MultiThreaded", COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE,
                                                     COINIT_APARTMENTTHREADED, ApartmentKind::MultiThreaded}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApartmentIdentity, OneMultithreadedApartmentAndOneSingleThreadedPerThread) {
  com::ApartmentRef mtaHere, mtaThere, staThere;
  DWORD staThread = 0;
  Worker here(COINIT_MULTITHREADED, [&]() -> HRESULT {
    mtaHere = com::CurrentApartment();
    Worker mta(COINIT_MULTITHREADED, [&]() -> HRESULT {
      mtaThere = com::CurrentApartment();
      return S_OK;
    });
    Worker sta(COINIT_APARTMENTTHREADED, [&]() -> HRESULT {
      staThere = com::CurrentApartment();
      staThread = GetCurrentThreadId();
      return S_OK;
    });
    EXPECT_EQ(mta.Result(), S_OK);
    EXPECT_EQ(sta.Result(), S_OK);
    EXPECT_TRUE(mtaHere.IsAlive()) << "this thread still holds the MTA";
    return S_OK;
  });
  ASSERT_EQ(here.Result(), S_OK);

  EXPECT_TRUE(mtaHere == mtaThere);
  EXPECT_EQ(mtaHere.Kind(), ApartmentKind::MultiThreaded);
  EXPECT_EQ(mtaHere.OwnerThreadId(), 0u);
  EXPECT_FALSE(staThere == mtaHere);
  EXPECT_EQ(staThere.Kind(), ApartmentKind::SingleThreaded);
  EXPECT_EQ(staThere.OwnerThreadId(), staThread);
  EXPECT_FALSE(staThere.IsAlive());
  EXPECT_FALSE(mtaHere.IsAlive()) << "the MTA ends with its last thread";
}

struct RefusalCase {
  const char* name;
  long flags;  // the calling thread's apartment, kNoApartment for none
  std::function<HRESULT()> attempt;
  HRESULT expected;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, AnswerTheirCode) {
  const RefusalCase& c = GetParam();
  Worker worker(c.flags, c.attempt);
  EXPECT_EQ(worker.Result(), c.expected);
}

HRESULT TouchIn(const com::ApartmentRef& apartment) {
  return com::CallInApartment(apartment, [] { return S_OK; });
}

HRESULT MarshalNew() {
  auto target = com::Make<TestTarget>();
  com::Marshalled<ITestTarget> marshalled;
  return com::Marshal<ITestTarget>(target.Get(), &marshalled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    testing::Values(
        RefusalCase{"ReservedArgument", kNoApartment,
                    [] {
                      int reserved = 0;
                      return CoInitializeEx(&reserved, COINIT_MULTITHREADED);
                    },
                    E_INVALIDARG},
        RefusalCase{"UnknownFlag", kNoApartment, [] { return CoInitializeEx(nullptr, 0x100); }, E_INVALIDARG},
        RefusalCase{"CallOutsideAnApartment", kNoApartment, [] { return TouchIn(com::CurrentApartment()); },
                    CO_E_NOTINITIALIZED},
        RefusalCase{"MarshalOutsideAnApartment", kNoApartment, MarshalNew, CO_E_NOTINITIALIZED},
        RefusalCase{"WakeHookOutsideAnSta", COINIT_MULTITHREADED, [] { return com::SetApartmentWakeHook([] {}); },
                    CO_E_NOTINITIALIZED},
        RefusalCase{"CallThroughAnEmptyHandle", COINIT_MULTITHREADED, [] { return TouchIn(com::ApartmentRef{}); },
                    RPC_E_DISCONNECTED},
        RefusalCase{"EmptyCall", COINIT_APARTMENTTHREADED,
                    [] { return com::CallInApartment(com::CurrentApartment(), nullptr); }, E_INVALIDARG},
        RefusalCase{"MarshalNull", COINIT_APARTMENTTHREADED,
                    [] {
                      com::Marshalled<ITestTarget> marshalled;
                      return com::Marshal<ITestTarget>(nullptr, &marshalled);
                    },
                    E_POINTER},
        RefusalCase{"CallThroughAnEmptyHolder", COINIT_APARTMENTTHREADED,
                    [] {
                      com::Marshalled<ITestTarget> marshalled;
                      return marshalled.Call([](ITestTarget* t) { return t->Touch(); });
                    },
                    E_POINTER},
        RefusalCase{"PumpingWithoutPredicate", kNoApartment, [] { return com::WaitPumping(nullptr, 1ms); },
                    E_INVALIDARG}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace apartment_test
