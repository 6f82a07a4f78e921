// A client that knows the model only through its registration: the Quendo
// module is registered into a scratch registry and the system object is
// created by ProgID, as the explorer and the sample programs do.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "acquisition_test_support.h"
#include "com/apartment.h"
#include "com/class_factory.h"
#include "com/testing/leak_check.h"
#include "quendo/errors.h"
#include "quendo/system.h"
#include "registry/win32_registry.h"
#include "testing/temp_registry.h"

namespace {

namespace fs = std::filesystem;
using acquisition_test::AcqEventRecorder;
using acquisition_test::FireScanListStateEvent;
using acquisition_test::NameOf;
using acquisition_test::ReceivedEvent;
using acquisition_test::TakeError;

std::string ClassKey() { return "Software\\Classes\\CLSID\\" + com::FormatGuid(CLSID_VyxSystem); }

std::optional<std::string> ReadText(const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  char text[512] = {};
  DWORD size = sizeof text;
  DWORD type = 0;
  const LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return std::string();  // the key exists without that value
  return std::string(text);
}

template <class Fn>
Fn Export(void* module, const char* name) {
  return reinterpret_cast<Fn>(dlsym(module, name));
}

class ModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    registry_.emplace("quendo-module");
    Register();
  }
  static void TearDownTestSuite() {
    registry_.reset();
  }
  static void Register() {
    void* module = dlopen(QUENDO_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    ASSERT_EQ(Export<DllRegisterServerFn>(module, "DllRegisterServer")(), S_OK);
    dlclose(module);
  }
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }

  static CComPtr<IVyxSystem> CreateSystem() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"Quendo.VyxSystem", &clsid), S_OK);
    CComPtr<IVyxSystem> system;
    EXPECT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IVyxSystem::iid, reinterpret_cast<void**>(&system)),
        S_OK);
    return system;
  }

  static inline std::optional<test_support::TempRegistry> registry_;
};

TEST_F(ModuleTest, RegistrationWritesTheClassKeys) {
  const std::string clsid = com::FormatGuid(CLSID_VyxSystem);
  struct Expected {
    std::string key;
    const char* value;
    std::string text;
  };
  const Expected rows[] = {
      {"Software\\Classes\\Quendo.VyxSystem.1", nullptr, "VyxSystem Class"},
      {"Software\\Classes\\Quendo.VyxSystem.1\\CLSID", nullptr, clsid},
      {"Software\\Classes\\Quendo.VyxSystem", nullptr, "VyxSystem Class"},
      {"Software\\Classes\\Quendo.VyxSystem\\CLSID", nullptr, clsid},
      {"Software\\Classes\\Quendo.VyxSystem\\CurVer", nullptr, "Quendo.VyxSystem.1"},
      {ClassKey(), nullptr, "VyxSystem Class"},
      {ClassKey() + "\\ProgID", nullptr, "Quendo.VyxSystem.1"},
      {ClassKey() + "\\VersionIndependentProgID", nullptr, "Quendo.VyxSystem"},
      {ClassKey() + "\\InprocServer32", nullptr, fs::canonical(QUENDO_MODULE).string()},
      {ClassKey() + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {ClassKey() + "\\TypeLib", nullptr, com::FormatGuid(LIBID_Quendo)},
      {ClassKey() + "\\Programmable", nullptr, ""},
  };
  for (const Expected& row : rows) EXPECT_EQ(ReadText(row.key, row.value), row.text) << row.key;
}

TEST_F(ModuleTest, OnlyTheFourExportsAreVisible) {
  void* module = dlopen(QUENDO_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
    EXPECT_NE(dlsym(module, name), nullptr) << name;
  }
  EXPECT_EQ(dlsym(module, "_ZN6quendo13ModuleVersionEv"), nullptr) << "model code is exported";
  dlclose(module);
}

TEST_F(ModuleTest, SystemIsNamedAfterTheComputerAndReportsItsVersion) {
  CComPtr<IVyxSystem> system = CreateSystem();
  ASSERT_TRUE(system);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(NameOf(system), std::string("Quendo System (") + host + ")");
  CComBSTR version;
  EXPECT_EQ(system->get_Version(&version), S_OK);
  EXPECT_EQ(version.ToUtf8(), "1.1.0.4");
  ObjectType type = otUnknown;
  EXPECT_EQ(system->get_ObjectType(&type), S_OK);
  EXPECT_EQ(type, otSystem);
}

TEST_F(ModuleTest, AddNamesAcquisitionsByCount) {
  CComPtr<IVyxSystem> system = CreateSystem();
  ASSERT_TRUE(system);
  CComPtr<IAcq> first, second;
  ASSERT_EQ(system->Add(&first), S_OK);
  ASSERT_EQ(system->Add(&second), S_OK);
  EXPECT_EQ(NameOf(first), "Acquisition1");
  EXPECT_EQ(NameOf(second), "Acquisition2");
  LONG count = 0;
  EXPECT_EQ(system->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  system->Close();
}

TEST_F(ModuleTest, SystemHasNoParent) {
  CComPtr<IVyxSystem> system = CreateSystem();
  ASSERT_TRUE(system);
  CComPtr<IVyxBase> parent;
  EXPECT_EQ(system->get_Parent(&parent), VYX_E_NOT_SUPPORTED);
  EXPECT_FALSE(parent);
  const auto error = TakeError();
  EXPECT_EQ(error.description, "This is a top level object.  As such, it has no parent.");
  EXPECT_EQ(error.interfaceId, IID_IVyxSystem);
}

TEST_F(ModuleTest, HeldAcquisitionOutlivesCloseButHearsNoMoreEvents) {
  CComPtr<IVyxSystem> system = CreateSystem();
  ASSERT_TRUE(system);
  CComPtr<IAcq> acq;
  ASSERT_EQ(system->Add(&acq), S_OK);
  AcqEventRecorder client;
  client.Advise(acq);

  EXPECT_EQ(system->Close(), S_OK);
  LONG count = -1;
  EXPECT_EQ(system->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(NameOf(system), "");

  // Still whole: its children answer, its refusals carry their texts.
  EXPECT_EQ(NameOf(acq), "Acquisition1");
  CComPtr<IStarts> starts;
  ASSERT_EQ(acq->get_Starts(&starts), S_OK);
  LONG startCount = 0;
  EXPECT_EQ(starts->get_Count(&startCount), S_OK);
  EXPECT_EQ(startCount, 7);
  EXPECT_EQ(acq->Start(), VYX_E_PRECONDITION);
  EXPECT_EQ(TakeError().description, "SelectedStart is not Manual.  You may not manually start this acquisition.");
  // Unsubscribed from its scan list: no sink of the acquisition is left there.
  EXPECT_EQ(FireScanListStateEvent(acq, quendo::scan_list_state_events::kAcqStateChanged, CComVariant(LONG{3})), 0);
  EXPECT_TRUE(client.Received().empty());
  client.Unadvise();
}

TEST_F(ModuleTest, ClientSinkReceivesTheAcquisitionsEvents) {
  CComPtr<IVyxSystem> system = CreateSystem();
  ASSERT_TRUE(system);
  CComPtr<IAcq> acq;
  ASSERT_EQ(system->Add(&acq), S_OK);
  AcqEventRecorder client;
  client.Advise(acq);

  using namespace quendo;
  EXPECT_EQ(FireScanListStateEvent(acq, scan_list_state_events::kAcqStateChanged, CComVariant(LONG{asAcquiringData})),
            1);
  FireScanListStateEvent(acq, scan_list_state_events::kActiveChanged, CComVariant(SHORT{-1}));
  FireScanListStateEvent(acq, scan_list_state_events::kCompletionStatusChanged, CComVariant(LONG{acsPending}));
  const std::vector<ReceivedEvent> expected{
      {acq_events::kAcqStateChanged, VT_I4, asAcquiringData},
      {acq_events::kActiveChanged, VT_I2, -1},
      {acq_events::kCompletionStatusChanged, VT_I4, acsPending},
  };
  EXPECT_EQ(client.Received(), expected);
  client.Unadvise();
  system->Close();
}

bool ModuleLoaded() {
  void* handle = dlopen(QUENDO_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST_F(ModuleTest, ModuleStaysLoadedWhileAnyOfItsObjectsLives) {
  CComPtr<IStarts> starts;
  {
    CComPtr<IVyxSystem> system = CreateSystem();
    ASSERT_TRUE(system);
    CComPtr<IAcq> acq;
    ASSERT_EQ(system->Add(&acq), S_OK);
    ASSERT_EQ(acq->get_Starts(&starts), S_OK);
  }
  // The system and its acquisition are gone; a child of theirs is not.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(ModuleLoaded());
  LONG count = 0;
  EXPECT_EQ(starts->get_Count(&count), S_OK);
  EXPECT_EQ(count, 7);
  starts.Release();
  CoFreeUnusedLibraries();
  EXPECT_FALSE(ModuleLoaded());
}

TEST_F(ModuleTest, UnregisterRemovesTheRegistration) {
  void* module = dlopen(QUENDO_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Export<DllUnregisterServerFn>(module, "DllUnregisterServer")(), S_OK);
  dlclose(module);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Quendo.VyxSystem", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(ReadText(ClassKey()), std::nullopt);
  EXPECT_NE(ReadText("Software\\Classes\\CLSID"), std::nullopt) << "CLSID itself stays";
  Register();  // for the other tests of this process
}

}  // namespace
