// The service manager over the driver host: services kept in the registry,
// started by loading the driver, stopped asynchronously with the pending
// state in between, start types changed under the database lock. The driver
// here holds its unload until the test lets it go, so the pending state is
// seen for certain.
#include "kernel/service_manager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "kernel/driver.h"
#include "kernel/named_mutex.h"
#include "kernel/service.h"
#include "registry/reg_helpers.h"
#include "testing/temp_folder.h"
#include "testing/temp_registry.h"
#include "testing/wait_until.h"

namespace {

constexpr char kService[] = "KSVCHOLD";
constexpr char kServicePath[] = "SYSTEM\\CurrentControlSet\\Services\\KSVCHOLD";

struct UnloadGate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = true;
  int entries = 0;
};
UnloadGate gate;

void HeldUnload(DRIVER_OBJECT*) {
  std::unique_lock lock(gate.lock);
  gate.opened.wait(lock, [] { return gate.open; });
}

NTSTATUS HeldEntry(DRIVER_OBJECT* driver, UNICODE_STRING*) {
  driver->DriverUnload = HeldUnload;
  std::lock_guard lock(gate.lock);
  ++gate.entries;
  return STATUS_SUCCESS;
}

void SetGate(bool open) {
  std::lock_guard lock(gate.lock);
  gate.open = open;
  gate.opened.notify_all();
}

class ServiceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel::RegisterDriverEntry(kService, HeldEntry);
    manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    SetGate(true);
    if (kernel::IsDriverRunning(kService)) kernel::StopDriver(kService);
    CloseServiceHandle(manager_);
  }
  SC_HANDLE create(DWORD startType = SERVICE_DEMAND_START) {
    return CreateServiceA(manager_, kService, "Held driver", SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER, startType,
                          SERVICE_ERROR_NORMAL, "%SystemRoot%\\System32\\drivers\\ksvchold.sys", "Extended base",
                          nullptr, nullptr, nullptr, nullptr);
  }
  DWORD state(SC_HANDLE service) {
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    return status.dwCurrentState;
  }

  test_support::TempRegistry registry_;
  SC_HANDLE manager_ = nullptr;
};

TEST_F(ServiceManagerTest, CreateKeepsTheServiceInTheRegistryAndOpenFindsIt) {
  EXPECT_EQ(OpenServiceA(manager_, kService, SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  SC_HANDLE service = create();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kServicePath, "Type", 0), SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, kServicePath, "Start", 0), SERVICE_DEMAND_START);
  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kServicePath, "ImagePath"),
            "%SystemRoot%\\System32\\drivers\\ksvchold.sys");
  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kServicePath, "Group"), "Extended base");
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));
  SC_HANDLE again = OpenServiceA(manager_, "ksvchold", SERVICE_ALL_ACCESS);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(state(again), SERVICE_STOPPED);
  CloseServiceHandle(again);
  EXPECT_TRUE(DeleteService(service));
  CloseServiceHandle(service);
  EXPECT_EQ(OpenServiceA(manager_, kService, SERVICE_ALL_ACCESS), nullptr);
}

TEST_F(ServiceManagerTest, StartLoadsTheDriverAndASecondStartFindsItRunning) {
  SC_HANDLE service = create();
  ASSERT_NE(service, nullptr);
  const int before = gate.entries;
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(gate.entries, before + 1);
  EXPECT_TRUE(kernel::IsDriverRunning(kService));
  EXPECT_EQ(state(service), SERVICE_RUNNING);
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
  CloseServiceHandle(service);
}

TEST_F(ServiceManagerTest, AStopIsPendingUntilTheDriverHasUnloadedAndAStartMeanwhileIsRefused) {
  SC_HANDLE service = create();
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceA(service, 0, nullptr));
  SetGate(false);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
  EXPECT_GT(status.dwWaitHint, 0u);
  EXPECT_EQ(state(service), SERVICE_STOP_PENDING);
  // What a caller that does not wait meets.
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
  EXPECT_FALSE(kernel::WaitForServiceStop(service, std::chrono::milliseconds(20)));
  SetGate(true);
  ASSERT_TRUE(kernel::WaitForServiceStop(service, test_support::kWaitBound));
  EXPECT_EQ(state(service), SERVICE_STOPPED);
  EXPECT_FALSE(kernel::IsDriverRunning(kService));
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  EXPECT_TRUE(StartServiceA(service, 0, nullptr));
  CloseServiceHandle(service);
}

TEST_F(ServiceManagerTest, StartTypesChangeUnderTheDatabaseLockAndADisabledServiceDoesNotStart) {
  SC_HANDLE service = create();
  ASSERT_NE(service, nullptr);
  SC_LOCK lock = LockServiceDatabase(manager_);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(LockServiceDatabase(manager_), nullptr);
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DATABASE_LOCKED));
  EXPECT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(UnlockServiceDatabase(lock));
  EXPECT_FALSE(UnlockServiceDatabase(lock));
  EXPECT_EQ(kernel::ServiceStartType(kService), SERVICE_AUTO_START);
  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kServicePath, "ImagePath"),
            "%SystemRoot%\\System32\\drivers\\ksvchold.sys");
  ASSERT_TRUE(ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
  CloseServiceHandle(service);
}

TEST(NamedMutexTest, TwoHoldersOfOneNameExcludeEachOtherAndOtherNamesDoNot) {
  test_support::TempFolder folder("quendo-mutex");
  const kernel::PrivateFolder locks = kernel::PrivateFolder::Open(folder.path());
  kernel::NamedMutex first("Zantro Vyx Mutex", locks);
  kernel::NamedMutex second("Zantro Vyx Mutex", locks);
  kernel::NamedMutex other("Another", locks);
  ASSERT_TRUE(first.Wait(std::chrono::milliseconds(0)));
  EXPECT_FALSE(second.Wait(std::chrono::milliseconds(10)));
  EXPECT_TRUE(other.Wait(std::chrono::milliseconds(0)));
  {
    first.Release();
    kernel::NamedMutexHold hold(second, std::chrono::milliseconds(0));
    EXPECT_TRUE(hold.owns());
    EXPECT_FALSE(first.Wait(std::chrono::milliseconds(0)));
  }
  EXPECT_TRUE(first.Wait(std::chrono::milliseconds(0)));
}

}  // namespace
