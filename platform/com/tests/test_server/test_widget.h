// The interface of the test server's one class; shared by the server and
// the client test, which never links the server.
#pragma once

#include "com/automation.h"

inline constexpr CLSID CLSID_TestWidget = com::Guid("{6A1E3F52-0B7D-4C19-9E2A-5D3C8F104B21}");
inline constexpr const char16_t* kTestWidgetProgId = u"QuendoTest.Widget";

struct ITestWidget : IUnknown {
  static constexpr IID iid = com::Guid("{0F3C2A91-7E54-4B8D-A6C1-2D9E7B305F64}");
  using Base = IUnknown;

  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  // Always fails with E_INVALIDARG and the error text "Widget refused: <reason>".
  virtual HRESULT Refuse(BSTR reason) = 0;
  // Fails with E_FAIL without reporting through ISupportErrorInfo's interface.
  virtual HRESULT get_Secret(LONG* value) = 0;

 protected:
  ~ITestWidget() = default;
};

// An interface the class implements but does not report errors through.
struct ITestCounter : IUnknown {
  static constexpr IID iid = com::Guid("{9B8E1C47-3D20-4F6A-8B15-C74E2A9D0E33}");
  using Base = IUnknown;

  virtual HRESULT Instances(LONG* count) = 0;

 protected:
  ~ITestCounter() = default;
};
