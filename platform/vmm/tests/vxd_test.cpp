// A VxD loaded by name in the host: its control messages on load, open,
// device control, close and unload, and the VM each request comes from.
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <vector>

#include "kernel/client.h"
#include "kernel/ioctl.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "vmm/vxd.h"

namespace {

constexpr char kName[] = "VMMTEST0";
constexpr char kPath[] = "\\\\.\\VMMTEST0";
// A buffered code makes the host use one buffer for input and output, which the in-place answer
// below relies on.
constexpr std::uint32_t kBufferedCode = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS);

// What one control message carried, copied out because the request's parameters last only until
// the control procedure returns. Messages without them keep the zeros.
struct Seen {
  vmm::ControlMessage message;
  std::uint32_t code = 0;
  vmm::VmHandle vm = 0;
  std::uint32_t inBytes = 0;
};

std::mutex seenMutex;
std::vector<Seen> seen;
std::uint32_t initAnswer = vmm::kVxdSuccess;

// Answers a request in place: word 0 doubled into word 1.
std::uint32_t TestControl(vmm::ControlMessage message, const vmm::ControlArgs& args) {
  Seen entry{message};
  if (args.dioc != nullptr) {
    entry.code = args.dioc->ioControlCode;
    entry.vm = args.dioc->vm;
    entry.inBytes = args.dioc->inBufferBytes;
    // Word 1 ends at byte 8, so a shorter request is recorded but not answered.
    if (args.dioc->inBufferBytes >= 8) {
      auto* words = static_cast<std::uint32_t*>(args.dioc->inBuffer);
      words[1] = words[0] * 2;
    }
  }
  std::lock_guard lock(seenMutex);
  seen.push_back(entry);
  // The adjustable answer applies to the load message alone; the others succeed.
  return message == vmm::ControlMessage::SysDynamicDeviceInit ? initAnswer : vmm::kVxdSuccess;
}

VMM_VXD(kName, TestControl)

std::vector<Seen> TakeSeen() {
  std::lock_guard lock(seenMutex);
  // Empties the log as it reads it, so the next test starts without these messages.
  return std::exchange(seen, {});
}

HANDLE Open() {
  return kernel::CreateFileA(kPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING,
                             kernel::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The VxDs load under the 9x personality only.
class VmmVxd : public ::testing::Test {
 protected:
  VmmVxd() { kernel::SetOsFamily(kernel::OsFamily::Windows9x); }
  // The personality is process-wide, so it is put back after each test.
  ~VmmVxd() override { kernel::SetOsFamily(kernel::OsFamily::WindowsNT); }
};

TEST_F(VmmVxd, NothingLoadsUnderTheNtPersonality) {
  // Overrides the fixture's choice. The driver entry checks the personality before it sends
  // anything, so the log must stay empty.
  kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  EXPECT_EQ(kernel::StartDriver(kName), STATUS_DRIVER_UNABLE_TO_LOAD);
  EXPECT_FALSE(kernel::IsDriverRunning(kName));
  EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(VmmVxd, AFailedInitialisationLeavesNothingToOpen) {
  initAnswer = vmm::kVxdFailure;
  EXPECT_EQ(kernel::StartDriver(kName), STATUS_DRIVER_UNABLE_TO_LOAD);
  // Restored before any check that could end the test early, so later tests can load the VxD.
  initAnswer = vmm::kVxdSuccess;
  EXPECT_FALSE(kernel::IsDriverRunning(kName));
  // The device and its link are made after a successful initialisation, so here the open finds no
  // such name.
  EXPECT_EQ(Open(), kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(kernel::GetLastError(), ERROR_FILE_NOT_FOUND);
  const std::vector<Seen> messages = TakeSeen();
  // Just the initialisation: a VxD that refused it is not sent an exit.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, vmm::ControlMessage::SysDynamicDeviceInit);
}

TEST_F(VmmVxd, RequestsReachTheControlProcedureWithTheCallersVm) {
  ASSERT_EQ(kernel::StartDriver(kName), STATUS_SUCCESS);
  const HANDLE handle = Open();
  ASSERT_NE(handle, kernel::INVALID_HANDLE_VALUE);
  std::array<std::uint32_t, 26> record{};
  record[0] = 21;
  DWORD returned = 0;
  ASSERT_TRUE(kernel::DeviceIoControl(handle, kBufferedCode, record.data(), sizeof record, record.data(),
                                      sizeof record, &returned, nullptr));
  EXPECT_EQ(record[1], 42u);
  // The control procedure does not set a written count, so the whole output length comes back: 26
  // words, 104 bytes.
  EXPECT_EQ(returned, sizeof record);
  vmm::VmHandle otherVm = 0;
  {
    vmm::ScopedOtherVm dosBox;
    otherVm = dosBox.handle();
    // Same handle, but sent from another VM: the VM is read for each request and not kept from the
    // open. Four bytes are too few for an answer.
    ASSERT_TRUE(kernel::DeviceIoControl(handle, kBufferedCode, record.data(), 4, record.data(), 4, &returned, nullptr));
  }
  EXPECT_TRUE(kernel::CloseHandle(handle));
  EXPECT_EQ(kernel::StopDriver(kName), STATUS_SUCCESS);

  const std::vector<Seen> messages = TakeSeen();
  using M = vmm::ControlMessage;
  // Load, open, two requests, close and unload, in that order. Open and close arrive as device
  // control with codes of their own.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0].message, M::SysDynamicDeviceInit);
  EXPECT_EQ(messages[1].message, M::W32DeviceIoControl);
  EXPECT_EQ(messages[1].code, vmm::kDiocOpen);
  EXPECT_EQ(messages[2].code, kBufferedCode);
  EXPECT_EQ(messages[2].vm, vmm::SystemVmHandle());
  EXPECT_EQ(messages[2].inBytes, sizeof record);
  EXPECT_EQ(messages[3].vm, otherVm);
  EXPECT_EQ(messages[3].inBytes, 4u);
  EXPECT_EQ(messages[4].code, vmm::kDiocCloseHandle);
  EXPECT_EQ(messages[5].message, M::SysDynamicDeviceExit);
}

}  // namespace
