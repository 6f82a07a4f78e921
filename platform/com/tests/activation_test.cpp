// A client that knows the test server only through its registration.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/class_factory.h"
#include "com/com_error.h"
#include "registry/win32_registry.h"
#include "testing/temp_registry.h"
#include "test_server/test_widget.h"

namespace {

namespace fs = std::filesystem;

class ActivationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_.emplace("quendo-activation");
    // Register the way an installer does: load the library, call its export.
    void* server = dlopen(QUENDO_TEST_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(server, nullptr) << dlerror();
    auto reg = reinterpret_cast<DllRegisterServerFn>(dlsym(server, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    dlclose(server);
  }
  static void TearDownTestSuite() {
    registry_.reset();
  }
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }

  static CComPtr<ITestWidget> CreateWidget() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kTestWidgetProgId, &clsid), S_OK);
    CComPtr<ITestWidget> widget;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITestWidget::iid,
                               reinterpret_cast<void**>(&widget)),
              S_OK);
    return widget;
  }

  static inline std::optional<test_support::TempRegistry> registry_;
};

TEST_F(ActivationTest, ProgIdsAndCurVerLeadToTheClass) {
  for (const char16_t* progId : {u"QuendoTest.Widget", u"QuendoTest.Widget.1", u"quendotest.WIDGET.1"}) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_TestWidget);
  }
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_TestWidget, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), u"QuendoTest.Widget.1");
  CoTaskMemFree(progId);
}

TEST_F(ActivationTest, CreatedObjectAnswersItsInterfacesWithOneIdentity) {
  CComPtr<ITestWidget> widget = CreateWidget();
  ASSERT_TRUE(widget);
  LONG sum = 0;
  EXPECT_EQ(widget->Add(2, 40, &sum), S_OK);
  EXPECT_EQ(sum, 42);

  CComPtr<IUnknown> unknown;
  EXPECT_EQ(widget->QueryInterface(IID_NULL, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
  EXPECT_FALSE(unknown);
  EXPECT_EQ(widget->QueryInterface(com::Guid("11111111-2222-3333-4444-555555555555"),
                                   reinterpret_cast<void**>(&unknown)),
            E_NOINTERFACE);

  CComPtr<ITestCounter> counter = widget.As<ITestCounter>();
  ASSERT_TRUE(counter);
  CComPtr<IUnknown> a = widget.As<IUnknown>();
  CComPtr<IUnknown> b = counter.As<IUnknown>();
  EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(ActivationTest, LastReleaseDestroysTheObject) {
  CComPtr<ITestWidget> first = CreateWidget();
  CComPtr<ITestCounter> second = CreateWidget().As<ITestCounter>();
  LONG count = 0;
  ASSERT_EQ(second->Instances(&count), S_OK);
  EXPECT_EQ(count, 2);
  CComPtr<ITestCounter> extra = first.As<ITestCounter>();
  first.Release();
  ASSERT_EQ(second->Instances(&count), S_OK);
  EXPECT_EQ(count, 2) << "a second reference keeps the object";
  extra.Release();
  ASSERT_EQ(second->Instances(&count), S_OK);
  EXPECT_EQ(count, 1);
}

TEST_F(ActivationTest, FailureReachesTheClientWithItsErrorObject) {
  CComPtr<ITestWidget> widget = CreateWidget();
  CComBSTR reason(u"too wide");
  EXPECT_EQ(widget->Refuse(reason), E_INVALIDARG);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR description, source;
  info->GetDescription(&description);
  info->GetSource(&source);
  EXPECT_EQ(description.ToUtf8(), "Widget refused: too wide");
  EXPECT_EQ(source.ToUtf8(), "QuendoTest.Widget.1");
  GUID guid{};
  info->GetGUID(&guid);
  EXPECT_EQ(guid, ITestWidget::iid);

  try {
    com::ThrowIfFailed(widget->Refuse(reason), widget);
    FAIL() << "no exception";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    EXPECT_TRUE(e.HasErrorInfo());
    EXPECT_EQ(e.Description(), "Widget refused: too wide");
  }
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE) << "the wrapper took the error object";
}

TEST_F(ActivationTest, SupportErrorInfoNamesOnlyItsInterfaces) {
  CComPtr<ISupportErrorInfo> support = CreateWidget().As<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(ITestWidget::iid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(ITestCounter::iid), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IUnknown::iid), S_FALSE);
}

TEST_F(ActivationTest, ThrownExceptionBecomesAnErrorAndCrossesNoInterface) {
  CComPtr<ITestWidget> widget = CreateWidget();
  LONG value = 0;
  EXPECT_EQ(widget->get_Secret(&value), E_FAIL);
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  CComBSTR description;
  info->GetDescription(&description);
  EXPECT_EQ(description.ToUtf8(), "no secret");
}

TEST_F(ActivationTest, UnknownOrBrokenRegistrationsFailClearly) {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Nobody.Here", &clsid), CO_E_CLASSSTRING);
  CComPtr<IUnknown> object;
  const CLSID unregistered = com::Guid("{00000000-1111-2222-3333-444444444444}");
  EXPECT_EQ(CoCreateInstance(unregistered, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);

  // A registration naming a folder, or a file that is not a server.
  const CLSID broken = com::Guid("{00000000-1111-2222-3333-555555555555}");
  const std::string key = "Software\\Classes\\CLSID\\" + com::FormatGuid(broken) + "\\InprocServer32";
  for (const std::string& path : {registry_->folder().path().string(), registry_->databasePath()}) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(k);
    EXPECT_EQ(CoCreateInstance(broken, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                               reinterpret_cast<void**>(&object)),
              CO_E_DLLNOTFOUND)
        << path;
  }

  CComPtr<IUnknown> aggregated;
  CComPtr<IUnknown> outer = CreateWidget().As<IUnknown>();
  EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, outer, CLSCTX_INPROC_SERVER, IUnknown::iid,
                             reinterpret_cast<void**>(&aggregated)),
            CLASS_E_NOAGGREGATION);
}

// A client whose registry database is corrupt learns that, with the file and
// SQLite's reason, from the error of its own call: not "Invalid class
// string" for a class that is registered.
TEST_F(ActivationTest, ACorruptRegistryIsTheReasonTheCallerGets) {
  const test_support::TempFolder folder("quendo-corrupt-registry");
  const std::string garbage = (folder / "registry.db").string();
  std::ofstream(garbage) << "this is not a database, just some text that is long enough "
                            "to fill SQLite's header and then some more text after it.";
  registry::UseDatabase(garbage);
  const std::string reason = "the registry database \"" + garbage + "\" cannot be used: file is not a database.";
  const auto errorText = [] {
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return std::string("<none>");
    CComBSTR description;
    info->GetDescription(&description);
    return description.ToUtf8();
  };
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(kTestWidgetProgId, &clsid), REGDB_E_READREGDB);
  EXPECT_EQ(errorText(), "The class \"QuendoTest.Widget\" cannot be looked up: " + reason);
  CComPtr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_READREGDB);
  EXPECT_EQ(errorText(), "The class " + com::FormatGuid(CLSID_TestWidget) + " cannot be looked up: " + reason);
  registry::UseDatabase(registry_->databasePath());
  // The good database again: the class is found, and an unknown one is only unknown.
  EXPECT_EQ(CLSIDFromProgID(kTestWidgetProgId, &clsid), S_OK);
  EXPECT_EQ(CLSIDFromProgID(u"Nobody.Here", &clsid), CO_E_CLASSSTRING);
}

TEST_F(ActivationTest, ThreadOutsideAnyApartmentCannotCreate) {
  HRESULT hr = S_OK;
  std::thread([&] {
    IUnknown* object = nullptr;
    hr = CoCreateInstance(CLSID_TestWidget, nullptr, CLSCTX_INPROC_SERVER, IUnknown::iid,
                          reinterpret_cast<void**>(&object));
  }).join();
  EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
}

TEST_F(ActivationTest, IdleServerIsUnloadedAndUnregisterRemovesIt) {
  { CComPtr<ITestWidget> widget = CreateWidget(); }
  CoFreeUnusedLibraries();
  EXPECT_EQ(dlopen(QUENDO_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD), nullptr) << "server still loaded";

  CComPtr<ITestWidget> again = CreateWidget();  // loads it anew
  ASSERT_TRUE(again);
  CoFreeUnusedLibraries();  // an object is alive: stays loaded
  void* handle = dlopen(QUENDO_TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr);
  auto unreg = reinterpret_cast<DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
  ASSERT_NE(unreg, nullptr);
  EXPECT_EQ(unreg(), S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(kTestWidgetProgId, &clsid), CO_E_CLASSSTRING);
  dlclose(handle);
  again.Release();

  // Register again for the other tests of this process.
  void* server = dlopen(QUENDO_TEST_SERVER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(reinterpret_cast<DllRegisterServerFn>(dlsym(server, "DllRegisterServer"))(), S_OK);
  dlclose(server);
}

}  // namespace
