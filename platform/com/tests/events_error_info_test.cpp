// Error objects, their per-thread slot, ReportError, ComError and Guarded.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "com/com_error.h"
#include "com/guarded.h"
#include "com/report_error.h"
#include "com/testing/leak_check.h"

namespace {

constexpr CLSID kClass = com::Guid("5A1C0C11-0001-4000-8000-00000000C1A5");
constexpr CLSID kUnregisteredClass = com::Guid("5A1C0C11-0002-4000-8000-00000000C1A5");
constexpr IID kReporting = com::Guid("5A1C0C11-0003-4000-8000-0000000001F0");
constexpr IID kSilent = com::Guid("5A1C0C11-0004-4000-8000-0000000001F0");

std::string Description(IErrorInfo* info) {
  BSTR text = nullptr;
  EXPECT_EQ(info->GetDescription(&text), S_OK);
  std::string result = com::BstrToUtf8(text);
  SysFreeString(text);
  return result;
}

std::string Source(IErrorInfo* info) {
  BSTR text = nullptr;
  EXPECT_EQ(info->GetSource(&text), S_OK);
  std::string result = com::BstrToUtf8(text);
  SysFreeString(text);
  return result;
}

CComPtr<IErrorInfo> TakeError() {
  CComPtr<IErrorInfo> info;
  GetErrorInfo(0, &info);
  return info;
}

TEST(ErrorInfo, GetErrorInfoHandsTheObjectOverOnce) {
  CComPtr<ICreateErrorInfo> created;
  ASSERT_EQ(CreateErrorInfo(&created), S_OK);
  created->SetDescription(const_cast<LPOLESTR>(u"Device is offline"));
  created->SetHelpContext(42);
  ASSERT_EQ(SetErrorInfo(0, created.As<IErrorInfo>()), S_OK);

  CComPtr<IErrorInfo> first;
  ASSERT_EQ(GetErrorInfo(0, &first), S_OK);
  ASSERT_TRUE(first.IsEqualObject(created));
  EXPECT_EQ(Description(first), "Device is offline");
  DWORD context = 0;
  EXPECT_EQ(first->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 42u);

  IErrorInfo* second = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(GetErrorInfo(0, &second), S_FALSE);
  EXPECT_EQ(second, nullptr);
}

TEST(ErrorInfo, EachThreadHasItsOwnSlotAndEndingThreadReleasesIt) {
  const long liveBefore = com::LiveObjectCount();
  com::ReportError(E_FAIL, kClass, kReporting, "set on the test thread");

  HRESULT seenByWorker = E_UNEXPECTED;
  std::thread worker([&] {
    CComPtr<IErrorInfo> none;
    seenByWorker = GetErrorInfo(0, &none);
    com::ReportError(E_FAIL, kClass, kReporting, "left behind by the worker");
  });
  worker.join();

  EXPECT_EQ(seenByWorker, S_FALSE);
  CComPtr<IErrorInfo> mine = TakeError();
  ASSERT_TRUE(mine);
  EXPECT_EQ(Description(mine), "set on the test thread");
  mine.Release();
  EXPECT_EQ(com::LiveObjectCount(), liveBefore);
}

TEST(ErrorInfo, ReportErrorNamesInterfaceAndClassAndReturnsTheCode) {
  com::SetProgIdLookup([](const CLSID& clsid) { return std::string(clsid == kClass ? "Quendo.Probe.1" : ""); });
  struct Case {
    CLSID source;
    std::string expectedSource;
  };
  const Case cases[] = {
      {kClass, "Quendo.Probe.1"},
      {kUnregisteredClass, com::FormatGuid(kUnregisteredClass)},
      {CLSID_NULL, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(com::ReportError(E_INVALIDARG, c.source, kReporting, u"Channel 9 does not exist"), E_INVALIDARG);
    CComPtr<IErrorInfo> info = TakeError();
    ASSERT_TRUE(info);
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_EQ(guid, kReporting);
    EXPECT_EQ(Source(info), c.expectedSource);
    EXPECT_EQ(Description(info), "Channel 9 does not exist");
  }
  com::SetProgIdLookup(nullptr);
}

TEST(ComError, CarriesCodeAndTheErrorObjectsTexts) {
  com::ReportError(E_INVALIDARG, kUnregisteredClass, kReporting, "Gain 3 is not valid for this channel");
  try {
    com::ThrowIfFailed(E_INVALIDARG);
    FAIL() << "no exception";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    EXPECT_TRUE(e.HasErrorInfo());
    EXPECT_EQ(e.Description(), "Gain 3 is not valid for this channel");
    EXPECT_EQ(e.DescriptionW(), u"Gain 3 is not valid for this channel");
    EXPECT_EQ(e.Source(), com::FormatGuid(kUnregisteredClass));
    EXPECT_EQ(e.Guid(), kReporting);
    EXPECT_STREQ(e.what(), "Gain 3 is not valid for this channel");
  }
  EXPECT_FALSE(TakeError()) << "the error object went into the exception";
}

TEST(ComError, WithoutAnErrorObjectFallsBackToTheSystemText) {
  struct Case {
    HRESULT code;
    std::string message;
  };
  const Case cases[] = {
      {E_INVALIDARG, com::SystemMessage(E_INVALIDARG)},
      {CONNECT_E_NOCONNECTION, com::SystemMessage(CONNECT_E_NOCONNECTION)},
      {static_cast<HRESULT>(0x80041234u), "IDispatch error #4148"},
      {static_cast<HRESULT>(0x80991234u), com::SystemMessage(static_cast<HRESULT>(0x80991234u))},
  };
  for (const Case& c : cases) {
    try {
      com::ThrowIfFailed(c.code);
      ADD_FAILURE() << "no exception for " << c.code;
    } catch (const com::ComError& e) {
      EXPECT_FALSE(e.HasErrorInfo());
      EXPECT_TRUE(e.Description().empty());
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_FALSE(com::SystemMessage(E_INVALIDARG).empty());
}

TEST(ComError, SuccessCodesPassThrough) {
  EXPECT_EQ(com::ThrowIfFailed(S_OK), S_OK);
  EXPECT_EQ(com::ThrowIfFailed(S_FALSE), S_FALSE);
}

class SupportsOneInterface : public com::Object<ISupportErrorInfo> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return com::SupportsErrorInfo({kReporting}, riid); }
};

// An interface that vouches for its errors hands the error object over; for
// any other the object stays pending, and the error carries its text only
// when the object names the interface called (else it is an earlier call's).
TEST(ComError, TakesTheErrorObjectOnlyForInterfacesThatReportErrors) {
  auto object = com::Make<SupportsOneInterface>();
  struct Case {
    IUnknown* object;
    IID called;
    IID named;  // the interface the pending error object names
    bool carried;
    bool pending;
  };
  const Case cases[] = {
      {object.Get(), kReporting, kReporting, true, false},
      {object.Get(), kSilent, kSilent, true, true},
      {object.Get(), kSilent, kReporting, false, true},
      {nullptr, kReporting, kReporting, true, true},
      {nullptr, kReporting, kSilent, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    com::ReportError(E_FAIL, kClass, c.named, "acquisition is running");
    try {
      com::ThrowIfFailed(E_FAIL, c.object, c.called);
      ADD_FAILURE() << "no exception";
    } catch (const com::ComError& e) {
      EXPECT_EQ(e.HasErrorInfo(), c.carried);
      EXPECT_EQ(e.Description(), c.carried ? "acquisition is running" : "");
      EXPECT_EQ(e.Message(), c.carried ? "acquisition is running" : com::ComError::ErrorMessage(E_FAIL));
    }
    EXPECT_EQ(TakeError() != nullptr, c.pending) << "pending afterwards";
  }
}

// The wrapper's form clears the slot before the call: a pending object is
// the call's own, and its text goes with the error when it names any
// interface of the object called (a base or sibling of the one called), but
// not one the object lacks; the slot cleared, nothing earlier goes along.
TEST(ComError, AWrappedCallTakesItsOwnErrorObjectNamingAnyInterfaceOfTheObject) {
  auto object = com::Make<SupportsOneInterface>();
  struct Case {
    IID named;  // the interface the call's error object names; GUID{}: the call leaves none
    bool carried;
  };
  const Case cases[] = {
      {kSilent, true},                   // the interface called
      {ISupportErrorInfo::iid, true},    // another interface of the object
      {IUnknown::iid, true},             // its base
      {kReporting, false},               // one it does not answer
      {GUID{}, false},                   // none of its own: the earlier one stays out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    com::ReportError(E_FAIL, kClass, ISupportErrorInfo::iid, "an earlier call's text");
    com::ForgetPendingError();
    if (c.named != GUID{}) com::ReportError(E_FAIL, kClass, c.named, "acquisition is running");
    try {
      com::ThrowIfCallFailed(E_FAIL, object.Get(), kSilent);
      ADD_FAILURE() << "no exception";
    } catch (const com::ComError& e) {
      EXPECT_EQ(e.Description(), c.carried ? "acquisition is running" : "");
    }
    TakeError();
  }
}

TEST(Guarded, TurnsWhatTheBodyThrowsIntoCodes) {
  struct Case {
    const char* name;
    std::function<HRESULT()> body;
    HRESULT code;
    const char* description;  // null: no error object
  };
  const Case cases[] = {
      {"returns", [] { return S_FALSE; }, S_FALSE, nullptr},
      {"runtime_error", []() -> HRESULT { throw std::runtime_error("Port 0x378 is busy"); }, E_FAIL,
       "Port 0x378 is busy"},
      {"bad_alloc", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, nullptr},
      {"ComError of a nested call",
       []() -> HRESULT {
         com::ThrowIfFailed(com::ReportError(E_ACCESSDENIED, kClass, kReporting, "Device is locked"));
         return S_OK;
       },
       E_ACCESSDENIED, "Device is locked"},
      {"anything else", []() -> HRESULT { throw 42; }, E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(com::Guarded(kClass, kReporting, c.body), c.code);
    CComPtr<IErrorInfo> info = TakeError();
    ASSERT_EQ(info != nullptr, c.description != nullptr);
    if (info) {
      EXPECT_EQ(Description(info), c.description);
    }
  }
}

TEST(Guarded, VoidBodyIsSuccessAndStaleErrorObjectsDontSurviveOutOfMemory) {
  EXPECT_EQ(com::Guarded([] {}), S_OK);
  com::ReportError(E_FAIL, kClass, kReporting, "stale");
  EXPECT_EQ(com::Guarded([] { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_FALSE(TakeError());
}

}  // namespace
