// A small in-process server: what a client test creates by ProgID.
#include <atomic>

#include "com/class_factory.h"
#include "com/error_info.h"
#include "com/guarded.h"
#include "com/report_error.h"
#include "test_widget.h"

namespace {

com::ModuleLock g_module;
std::atomic<LONG> g_instances{0};

class TestWidget final : public com::Object<ITestWidget, ITestCounter, ISupportErrorInfo> {
 public:
  TestWidget() {
    g_module.Lock();
    ++g_instances;
  }
  ~TestWidget() override {
    --g_instances;
    g_module.Unlock();
  }

  // ITestWidget
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Refuse(BSTR reason) override {
    return com::Guarded(CLSID_TestWidget, ITestWidget::iid, [&] {
      return com::ReportError(E_INVALIDARG, CLSID_TestWidget, ITestWidget::iid,
                              "Widget refused: " + com::BstrToUtf8(reason));
    });
  }
  HRESULT get_Secret(LONG*) override {
    return com::Guarded(CLSID_TestWidget, ITestCounter::iid, []() -> HRESULT { throw std::runtime_error("no secret"); });
  }

  // ITestCounter
  HRESULT Instances(LONG* count) override {
    if (!count) return E_POINTER;
    *count = g_instances.load();
    return S_OK;
  }

  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return com::SupportsErrorInfo({ITestWidget::iid}, riid); }
};

HRESULT CreateWidget(REFIID riid, void** object) {
  auto widget = com::Make<TestWidget>();
  return widget->QueryInterface(riid, object);
}

const com::ClassEntry kClasses[] = {
    {CLSID_TestWidget, "QuendoTest.Widget.1", "QuendoTest.Widget", "TestWidget Class", "Apartment", &CreateWidget},
};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return com::GetClassObject(kClasses, g_module, clsid, riid, object);
}
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return com::CanUnloadNow(g_module); }
__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return com::RegisterClasses(kClasses, reinterpret_cast<const void*>(&DllGetClassObject));
}
__attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return com::UnregisterClasses(kClasses); }
}
