// Argument order of DISPPARAMS, InvokeMethod and DispatchSink.
#include <gtest/gtest.h>

#include <stdexcept>

#include "com/ccomvariant.h"
#include "com/dispatch_sink.h"

namespace {

constexpr IID kEvents = com::Guid("5A1C0C11-0020-4000-8000-0000000E7E00");
constexpr DISPID kDataAvailable = 100;
constexpr DISPID kFinished = 101;
constexpr DISPID kFails = 102;

TEST(MethodArgs, LastArgumentTravelsFirst) {
  const CComVariant first(10), second(20), third(30);
  const VARIANT args[] = {first, second, third};
  com::MethodArgs call(args);
  const DISPPARAMS& p = *call.params();
  ASSERT_EQ(p.cArgs, 3u);
  EXPECT_EQ(p.cNamedArgs, 0u);
  EXPECT_EQ(p.rgvarg[0].lVal, 30);
  EXPECT_EQ(p.rgvarg[2].lVal, 10);

  com::DispArgs received(p);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].lVal, 10);
  EXPECT_EQ(received[2].lVal, 30);
}

class DispatchSinkTest : public ::testing::Test {
 protected:
  struct Seen {
    LONG first = 0;
    std::string second;
    double third = 0;
    int finished = 0;
  } seen;

  CComPtr<com::DispatchSink> sink = com::Make<com::DispatchSink>(
      kEvents, std::vector<com::DispatchSink::Method>{
                   {kDataAvailable, "DataAvailable", 3,
                    [this](const com::DispArgs& a) {
                      seen.first = a[0].lVal;
                      seen.second = com::BstrToUtf8(a[1].bstrVal);
                      seen.third = a[2].dblVal;
                      return S_OK;
                    }},
                   {kFinished, "AcqFinished", 0,
                    [this](const com::DispArgs&) {
                      ++seen.finished;
                      return S_OK;
                    }},
                   {kFails, "Fails", 0,
                    [](const com::DispArgs&) -> HRESULT { throw std::runtime_error("sink could not keep up"); }},
               });
};

TEST_F(DispatchSinkTest, HandlerSeesArgumentsInNaturalOrder) {
  EXPECT_EQ(com::InvokeMethod(sink, kDataAvailable, {CComVariant(7), CComVariant("Dev1"), CComVariant(2.5)}), S_OK);
  EXPECT_EQ(seen.first, 7);
  EXPECT_EQ(seen.second, "Dev1");
  EXPECT_EQ(seen.third, 2.5);
}

TEST_F(DispatchSinkTest, RefusesCallsItCannotServe) {
  CComVariant arg(1);
  DISPID named = 0;
  DISPPARAMS oneArg{&arg, nullptr, 1, 0};
  DISPPARAMS namedArg{&arg, &named, 1, 1};
  DISPPARAMS noArgs{nullptr, nullptr, 0, 0};
  constexpr IID kSomeInterface = com::Guid("5A1C0C11-0021-4000-8000-0000000E7E00");
  struct Case {
    const char* name;
    DISPID id;
    const IID* riid;
    WORD flags;
    DISPPARAMS* params;
    HRESULT expected;
  };
  const Case cases[] = {
      {"unknown DISPID", 555, &IID_NULL, DISPATCH_METHOD, &noArgs, DISP_E_MEMBERNOTFOUND},
      {"property get", kFinished, &IID_NULL, DISPATCH_PROPERTYGET, &noArgs, DISP_E_MEMBERNOTFOUND},
      {"too many arguments", kFinished, &IID_NULL, DISPATCH_METHOD, &oneArg, DISP_E_BADPARAMCOUNT},
      {"too few arguments", kDataAvailable, &IID_NULL, DISPATCH_METHOD, &oneArg, DISP_E_BADPARAMCOUNT},
      {"named argument", kFinished, &IID_NULL, DISPATCH_METHOD, &namedArg, DISP_E_NONAMEDARGS},
      {"riid not null", kFinished, &kSomeInterface, DISPATCH_METHOD, &noArgs, DISP_E_UNKNOWNINTERFACE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sink->Invoke(c.id, *c.riid, 0, c.flags, c.params, nullptr, nullptr, nullptr), c.expected) << c.name;
  }
  EXPECT_EQ(seen.finished, 0);
  EXPECT_EQ(sink->Invoke(kFinished, IID_NULL, 0, DISPATCH_METHOD, &noArgs, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(seen.finished, 1);
}

TEST_F(DispatchSinkTest, HandlerExceptionBecomesDispException) {
  EXCEPINFO info{};
  DISPPARAMS noArgs{nullptr, nullptr, 0, 0};
  EXPECT_EQ(sink->Invoke(kFails, IID_NULL, 0, DISPATCH_METHOD, &noArgs, nullptr, &info, nullptr), DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_FAIL);
  EXPECT_EQ(com::BstrToUtf8(info.bstrDescription), "sink could not keep up");
  SysFreeString(info.bstrDescription);
  EXPECT_EQ(com::InvokeMethod(sink, kFails, {}), DISP_E_EXCEPTION);
}

TEST_F(DispatchSinkTest, NamesResolveWithoutRegardToCase) {
  struct Case {
    const char16_t* name;
    DISPID id;
    HRESULT hr;
  };
  const Case cases[] = {
      {u"AcqFinished", kFinished, S_OK},
      {u"acqfinished", kFinished, S_OK},
      {u"DATAAVAILABLE", kDataAvailable, S_OK},
      {u"AcqFinishe", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
      {u"AcqFinishedX", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
  };
  for (const Case& c : cases) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 12345;
    EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, names, 1, 0, &id), c.hr);
    EXPECT_EQ(id, c.id);
  }
}

TEST_F(DispatchSinkTest, AnswersItsEventInterfaceWithItsIDispatch) {
  CComPtr<IDispatch> byEvent, byDispatch;
  ASSERT_EQ(sink->QueryInterface(kEvents, reinterpret_cast<void**>(&byEvent)), S_OK);
  ASSERT_EQ(sink->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&byDispatch)), S_OK);
  EXPECT_EQ(byEvent.Get(), byDispatch.Get());
  void* other = nullptr;
  EXPECT_EQ(sink->QueryInterface(com::Guid("5A1C0C11-0022-4000-8000-0000000E7E00"), &other), E_NOINTERFACE);
}

}  // namespace
