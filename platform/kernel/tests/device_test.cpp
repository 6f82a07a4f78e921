// Opening devices by their DOS names, requests on the caller's thread, and
// starting and stopping the driver behind them.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "kernel/client.h"
#include "kernel/service.h"
#include "test_driver.h"
#include "testing/wait_until.h"

namespace {

using namespace kernel;

// Starts the test driver for each test and stops it after.
class TestDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    test_driver::Register();
    test_driver::ResetCounters();
    ASSERT_EQ(StartDriver(test_driver::kService), STATUS_SUCCESS);
  }
  void TearDown() override {
    if (IsDriverRunning(test_driver::kService)) {
      EXPECT_EQ(StopDriver(test_driver::kService), STATUS_SUCCESS);
    }
  }
  static HANDLE Open(const char* name, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileA(name, access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

TEST_F(TestDevice, OpensByLinkNameWithoutRegardToCase) {
  for (const char* name : {"\\\\.\\TESTDEV0", "\\\\.\\testdev0", "\\\\.\\TestDev0"}) {
    HANDLE handle = Open(name);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << name;
    EXPECT_TRUE(CloseHandle(handle));
  }
}

TEST_F(TestDevice, NamesWithoutLinkAreNotFound) {
  for (const char* name : {"\\\\.\\NOSUCH0", "\\\\.\\", "TESTDEV0", "\\Device\\TestDev0", "\\\\.\\x\\TESTDEV0"}) {
    SetLastError(0);
    EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
  }
}

TEST_F(TestDevice, CreateCleanupAndCloseReachTheDriver) {
  HANDLE handle = Open(test_driver::kDosName);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(test_driver::counters().creates, 1);
  EXPECT_EQ(test_driver::counters().closes, 0);
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_EQ(test_driver::counters().cleanups, 1);
  EXPECT_EQ(test_driver::counters().closes, 1);
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(TestDevice, BufferedRoundTripReturnsTheDriversByteCount) {
  HANDLE handle = Open(test_driver::kDosName);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  std::array<BYTE, 104> record{};
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<BYTE>(i * 3);
  std::array<BYTE, 128> reply{};
  reply.fill(0xEE);
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(handle, test_driver::kEcho, record.data(), record.size(), reply.data(), reply.size(),
                              &returned, nullptr));
  EXPECT_EQ(returned, record.size());
  EXPECT_TRUE(std::equal(record.begin(), record.end(), reply.begin()));
  EXPECT_EQ(reply[104], 0xEE) << "bytes past Information are not copied back";

  // The same buffer as input and output, as the hardware API library passes a record.
  ASSERT_TRUE(DeviceIoControl(handle, test_driver::kEcho, record.data(), record.size(), record.data(), record.size(),
                              &returned, nullptr));
  EXPECT_EQ(returned, 104u);
  EXPECT_EQ(record[10], 30);
  CloseHandle(handle);
}

TEST_F(TestDevice, DriverRefusalsBecomeWin32Errors) {
  HANDLE handle = Open(test_driver::kDosName);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  BYTE input[16] = {1, 2, 3};
  BYTE output[8] = {};
  DWORD returned = 99;
  EXPECT_FALSE(DeviceIoControl(handle, test_driver::kEcho, input, sizeof input, output, sizeof output, &returned,
                               nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(output[0], 0) << "nothing is copied back on failure";

  const DWORD unknownCode = CTL_CODE(0x5000, 0x9FF, METHOD_BUFFERED, FILE_ANY_ACCESS);
  EXPECT_FALSE(DeviceIoControl(handle, unknownCode, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));

  EXPECT_FALSE(DeviceIoControl(INVALID_HANDLE_VALUE, test_driver::kEcho, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(handle);
}

TEST_F(TestDevice, ControlCodesCheckTheHandlesAccess) {
  HANDLE readOnly = Open(test_driver::kDosName, GENERIC_READ);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  DWORD returned;
  EXPECT_FALSE(DeviceIoControl(readOnly, test_driver::kWriteOnly, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE readWrite = Open(test_driver::kDosName);
  EXPECT_TRUE(DeviceIoControl(readWrite, test_driver::kWriteOnly, nullptr, 0, nullptr, 0, &returned, nullptr));
  CloseHandle(readOnly);
  CloseHandle(readWrite);
}

TEST_F(TestDevice, PendingRequestCompletesLater) {
  HANDLE handle = Open(test_driver::kDosName);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ULONG value = 41;
  std::thread releaser([] {
    test_support::WaitUntil([] { return test_driver::HasPending(); });
    test_driver::Release();
  });
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(handle, test_driver::kPend, &value, sizeof value, &value, sizeof value, &returned,
                              nullptr));
  releaser.join();
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(returned, sizeof value);
  CloseHandle(handle);
}

TEST_F(TestDevice, PendingRequestIsCancelledAfterTheBound) {
  HANDLE handle = Open(test_driver::kDosName);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  SetPendingRequestTimeout(std::chrono::milliseconds(20));
  ULONG value = 7;
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(handle, test_driver::kPend, &value, sizeof value, &value, sizeof value, &returned,
                               nullptr));
  SetPendingRequestTimeout(std::chrono::seconds(30));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(test_driver::HasPending());
  CloseHandle(handle);
}

TEST_F(TestDevice, StartingTwiceOrStoppingWhileOpenIsRefused) {
  EXPECT_EQ(StartDriver(test_driver::kService), STATUS_IMAGE_ALREADY_LOADED);
  EXPECT_EQ(StartDriver("ktestdrv"), STATUS_IMAGE_ALREADY_LOADED);
  EXPECT_EQ(EnsureDriverRunning("ktestdrv"), STATUS_SUCCESS);
  HANDLE handle = Open(test_driver::kDosName);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(StopDriver(test_driver::kService), STATUS_DEVICE_BUSY);
  CloseHandle(handle);
}

TEST_F(TestDevice, StopUnloadsDeletesDevicesAndJoinsThreads) {
  // The worker thread starts on its own; wait for it with a bound.
  ASSERT_TRUE(test_support::WaitUntil([] { return test_driver::counters().threadRan.load(); }));

  ASSERT_EQ(StopDriver(test_driver::kService), STATUS_SUCCESS);
  EXPECT_EQ(test_driver::counters().unloads, 1);
  EXPECT_TRUE(test_driver::counters().threadEnded) << "stop returns after the driver's threads ended";
  EXPECT_FALSE(IsDriverRunning(test_driver::kService));
  EXPECT_EQ(Open(test_driver::kDosName), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(StopDriver(test_driver::kService), STATUS_INVALID_DEVICE_STATE);

  // And it starts again from scratch.
  ASSERT_EQ(StartDriver(test_driver::kService), STATUS_SUCCESS);
  HANDLE handle = Open(test_driver::kDosName);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);
}

TEST(DriverServices, UnknownServicesAndFailedEntries) {
  EXPECT_EQ(StartDriver("NOSUCHDRIVER"), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(StopDriver("NOSUCHDRIVER"), STATUS_INVALID_DEVICE_STATE);

  // An entry that fails leaves no device behind.
  RegisterDriverEntry("KFAILDRV", [](DRIVER_OBJECT* driver, UNICODE_STRING*) -> NTSTATUS {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Device\\Failing0");
    DEVICE_OBJECT* device;
    IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
    return STATUS_NO_SUCH_DEVICE;
  });
  EXPECT_EQ(StartDriver("KFAILDRV"), STATUS_NO_SUCH_DEVICE);
  EXPECT_FALSE(IsDriverRunning("KFAILDRV"));
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\Failing0");
  FILE_OBJECT* file;
  DEVICE_OBJECT* device;
  EXPECT_EQ(IoGetDeviceObjectPointer(&name, FILE_READ_ATTRIBUTES, &file, &device), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST(StatusMapping, CommonStatusesHaveTheirWin32Errors) {
  const struct {
    NTSTATUS status;
    LONG error;
  } cases[] = {
      {STATUS_SUCCESS, ERROR_SUCCESS},
      {STATUS_UNSUCCESSFUL, ERROR_GEN_FAILURE},
      {STATUS_NOT_IMPLEMENTED, ERROR_INVALID_FUNCTION},
      {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {STATUS_NO_SUCH_DEVICE, ERROR_FILE_NOT_FOUND},
      {STATUS_OBJECT_NAME_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {STATUS_BUFFER_TOO_SMALL, ERROR_INSUFFICIENT_BUFFER},
      {STATUS_INSUFFICIENT_RESOURCES, ERROR_NO_SYSTEM_RESOURCES},
      {STATUS_DEVICE_OFF_LINE, ERROR_NOT_READY},
      {STATUS_DEVICE_BUSY, ERROR_BUSY},
      {STATUS_CANCELLED, ERROR_OPERATION_ABORTED},
      {STATUS_IO_TIMEOUT, ERROR_SEM_TIMEOUT},
      {static_cast<NTSTATUS>(0xC0DE0000u), ERROR_MR_MID_NOT_FOUND},
  };
  for (const auto& c : cases) EXPECT_EQ(RtlNtStatusToDosError(c.status), static_cast<ULONG>(c.error)) << c.status;
}

}  // namespace
