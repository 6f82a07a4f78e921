// The devices through libvorq itself: the installed devices of a temporary
// device configuration store, and opening the default simulated machine's board.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "api_fixture.h"
#include "devices/device.h"
#include "devices_test_support.h"
#include "kernel/file_lock.h"
#include "testing/temp_registry.h"
#include "vorq/config_store/families.h"
#include "vorq/config_store/simulated_machine.h"

namespace devices_test {
namespace {

// Repeats the device checks with libvorq itself in place of the recording fake, using two
// fixtures. The first writes a small device store and tests listing, lookup and binding on it; the
// second uses the default simulated machine and tests opening its board while another device,
// another process or a broken lock file stands in the way. Both start COM, build a system with one
// acquisition, and release every interface pointer before COM is shut down. The store has to be in
// place before the acquisition is added.
class DevicesThroughLibvorqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE, which CoInitializeEx returns when COM is already initialised
    // on this thread.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Bench1 is a Pelmora/2000 unit, Lab2 a Pelmora216; code 31 has no model.
    static constexpr vorq::config_store::SimulatedDevice kStore[] = {
        {23, 0, "Bench1", {}}, {31, 0, "Odd", {}}, {4, 0, "Lab2", {}}};
    // Written before Add, since the installed list is built from what the store holds.
    ASSERT_TRUE(vorq::config_store::writeSimulatedMachineStore(kStore).ok());
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_InstalledDevices(Missing(), &installed_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
  }
  // gtest destroys the fixture's members only after TearDown, so without these releases the
  // pointers would let go of their objects after CoUninitialize.
  void TearDown() override {
    installed_.Release();
    devices_.Release();
    acq_.Release();
    system_.Release();
    CoUninitialize();
  }

  // Declared first, so it is set up before SetUp runs and destroyed after all the pointers below
  // it.
  test_support::TempRegistry registry_{"quendo-devices"};
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IInstalledDevices> installed_;
  CComPtr<IDevices> devices_;
};

TEST_F(DevicesThroughLibvorqTest, TheStoreGivesTwoInstalledDevices) {
  LONG count = 0;
  ASSERT_EQ(installed_->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  CComPtr<IInstalledDevice> lab;
  // The store spells it Lab2; finding it as LAB2 shows that the lookup ignores case.
  ASSERT_EQ(installed_->get_ItemByName(CComBSTR(std::u16string_view(u"LAB2")), &lab), S_OK);
  DeviceType type = dtUnknown;
  ASSERT_EQ(lab->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, dtPelmora216);
}

TEST_F(DevicesThroughLibvorqTest, UnknownNamesAndIndexesAreRefusedWithTheirTexts) {
  CComPtr<IDevice> device;
  EXPECT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"ghost")), Missing(), &device),
            VYX_E_HARDWARE_NOT_FOUND);
  EXPECT_EQ(TakeErrorText(), "The device 'ghost' was not found on the system.");
  // Zero is the nearest index below the range, and the 2 in the text counts only entries with a
  // model, not the three in the store.
  EXPECT_EQ(installed_->CreateFromIndex(0, &device), VYX_E_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Index must be between 1 and current size (2)");
}

TEST_F(DevicesThroughLibvorqTest, AddedByNameTheDeviceTakesItsModelFromTheStore) {
  CComPtr<IDevice> device;
  ASSERT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"Bench1")), Missing(), &device), S_OK);
  DeviceType type = dtUnknown;
  ASSERT_EQ(device->get_DeviceType(&type), S_OK);
  EXPECT_EQ(type, dtPelmora2000);
  // Whatever the list order, the entry picked is the device bound.
  for (LONG index = 1; index <= 2; ++index) {
    CComPtr<IInstalledDevice> entry;
    ASSERT_EQ(installed_->get_Item(index, &entry), S_OK);
    // The expected name is read from the entry itself, so the test does not depend on the order in
    // which the library lists the devices.
    CComBSTR name;
    ASSERT_EQ(entry->get_Name(&name), S_OK);
    CComPtr<IDevice> picked;
    ASSERT_EQ(installed_->CreateFromIndex(index, &picked), S_OK);
    EXPECT_EQ(NameOf(picked), name.ToUtf8());
  }
}

}  // namespace
}  // namespace devices_test

namespace devices_test {
namespace {

// The default simulated machine with its store, its PCI board driven
// through the host: the device opens the real board.
class DevicesOnSimulatedMachineTest : public vorq::api::testing::ApiTest {
 protected:
  // The base goes first so that the machine exists before the acquisition is built on it; TearDown
  // undoes the steps in reverse.
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
  }
  void TearDown() override {
    devices_.Release();
    acq_.Release();
    system_.Release();
    CoUninitialize();
    ApiTest::TearDown();
  }

  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
};

TEST_F(DevicesOnSimulatedMachineTest, ManualLockHoldsTheBoardAgainstOtherUsers) {
  CComPtr<IDevice> named;
  ASSERT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"PciBoard")), Missing(), &named), S_OK);
  ASSERT_EQ(named->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  // Handle is read from the implementation class. The raw pointer holds no reference and is valid
  // only while named keeps the device alive.
  auto* device = dynamic_cast<quendo::Device*>(named.Get());
  ASSERT_NE(device, nullptr);
  // A valid handle shows that taking the manual lock really opened the board.
  EXPECT_NE(device->Handle(), VYX_INVALID_HANDLE);

  // A second device of the same model finds the board taken.
  CComPtr<IDevice> byType;
  // Adding succeeds although the board is taken, because adding does not open it; the refusal
  // comes with the lock.
  ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &byType), S_OK);
  EXPECT_EQ(byType->put_ManualLock(VARIANT_TRUE), VYX_E_DEVICE_LOCKED);
  EXPECT_EQ(TakeErrorText(), "Device is currently locked.  Free device and try again.");

  ASSERT_EQ(named->put_ManualLock(VARIANT_FALSE), S_OK);
  // Letting the lock go also closes the handle.
  EXPECT_EQ(device->Handle(), VYX_INVALID_HANDLE);
  VARIANT_BOOL available = VARIANT_FALSE;
  ASSERT_EQ(byType->IsDeviceAvailable(&available), S_OK);
  EXPECT_TRUE(available) << "free again once the lock is let go";
}

// Another process holding the board (its lock taken there): the board is
// there but locked, whether the device is added by its name or by its type.
TEST_F(DevicesOnSimulatedMachineTest, ABoardAnotherProcessHoldsIsLockedNotMissing) {
  namespace store = vorq::config_store;
  // Only constructed here, not acquired. It carries the lock name of the board, and after the fork
  // the child takes it through its own copy.
  kernel::CrossProcessLock held("vorq-device-" + store::deviceKeyName(store::Family::Ostrne2K, 0));
  // One pipe for each direction: the child reports that it has tried the lock, and the parent
  // later tells it to finish.
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child tries once without waiting, sends 'h' if it got the lock or 'x' if not, then blocks
  // in read. It leaves through _exit so that it does not run the exit handlers or flush the
  // buffered output copied from the parent. Nothing releases the lock explicitly; it goes when the
  // process ends.
  if (pid == 0) {
    // Holds the board until the parent has looked.
    char byte = held.TryAcquire(std::chrono::milliseconds(0)) ? 'h' : 'x';
    if (write(toParent[1], &byte, 1) != 1 || read(toChild[0], &byte, 1) != 1) _exit(3);
    _exit(0);
  }
  char byte = 0;
  // Blocks until the child has tried the lock, so the opens below cannot run ahead of it.
  ASSERT_EQ(read(toParent[0], &byte, 1), 1);
  EXPECT_EQ(byte, 'h') << "the child could not take the board";
  CComPtr<IDevice> byName;
  ASSERT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"PciBoard")), Missing(), &byName), S_OK);
  CComPtr<IDevice> byType;
  ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &byType), S_OK);
  // Both routes must give the same answer; the error text is taken inside the loop so that each
  // device has to supply its own.
  for (IDevice* device : {byName.Get(), byType.Get()}) {
    EXPECT_EQ(device->put_ManualLock(VARIANT_TRUE), VYX_E_DEVICE_LOCKED);
    EXPECT_EQ(TakeErrorText(), "Device is currently locked.  Free device and try again.");
  }
  // Wakes the child from its read; the value of the byte does not matter.
  ASSERT_EQ(write(toChild[1], &byte, 1), 1);
  int status = -1;
  // The child must be gone before the last open, or the lock might still be held. An exit status
  // of 3 would mean that a pipe call failed in the child.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
  // Let go there, the board opens here by its name.
  EXPECT_EQ(byName->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  EXPECT_EQ(byName->put_ManualLock(VARIANT_FALSE), S_OK);
}

// No lock to be had: the open says what is wrong and where (the lock file
// or the runtime folder), not always the folder, and writes at most one line
// to standard error.
TEST_F(DevicesOnSimulatedMachineTest, WithoutALockTheOpenSaysWhichFolderOrFileIsAtFault) {
  namespace store = vorq::config_store;
  const std::filesystem::path runtime = folder_ / "quendo";
  // This lock object is temporary and serves only to learn the path; it is never acquired.
  const std::filesystem::path lockFile =
      kernel::CrossProcessLock("vorq-device-" + store::deviceKeyName(store::Family::Ostrne2K, 0)).path();
  ASSERT_EQ(lockFile.parent_path(), runtime);
  // Each case breaks one thing, undoes exactly that, and gives the full text expected. Adding
  // group read turns the folder's mode 0700 into 0740, which is enough to have it refused.
  struct Case {
    const char* what;
    std::function<void()> spoil, mend;
    std::string said;
  } cases[] = {
      {"a lock file replaced by a folder", [&] { std::filesystem::create_directory(lockFile); },
       [&] { std::filesystem::remove(lockFile); },
       "The device cannot be opened: cross-process locks are unavailable: the file " + lockFile.string() +
           " cannot be opened: Is a directory."},
      {"a runtime folder others may read", [&] { std::filesystem::permissions(runtime, std::filesystem::perms::group_read, std::filesystem::perm_options::add); },
       [&] { std::filesystem::permissions(runtime, std::filesystem::perms::group_read, std::filesystem::perm_options::remove); },
       "The device cannot be opened: cross-process locks are unavailable: no private runtime folder: " +
           runtime.string() + " is not a private folder of this user (mode 0700, not a link)."},
  };
  // Added while everything still works, so the failures below come from opening the board and not
  // from finding it.
  CComPtr<IDevice> board;
  ASSERT_EQ(devices_->AddByName(CComBSTR(std::u16string_view(u"PciBoard")), Missing(), &board), S_OK);
  for (const Case& c : cases) {
    c.spoil();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(board->put_ManualLock(VARIANT_TRUE), VYX_E_HARDWARE_CALL) << c.what;
    // Letting go of a lock that was never obtained succeeds. The error text is taken only after
    // this call, so it must still be the one from the failed open.
    EXPECT_EQ(board->put_ManualLock(VARIANT_FALSE), S_OK) << c.what;
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(TakeErrorText(), c.said) << c.what;
    // Counts line ends over both calls, so neither repeated attempts nor the unlock may add a
    // second line.
    EXPECT_LE(std::count(written.begin(), written.end(), '\n'), 1) << c.what << ":\n" << written;
    // The checks above are EXPECTs, which do not return, so the damage is undone even after a
    // mismatch and the next case starts with a single fault.
    c.mend();
  }
  // The same device object opens once the causes are gone, so an earlier failure is not
  // remembered.
  EXPECT_EQ(board->put_ManualLock(VARIANT_TRUE), S_OK) << TakeErrorText();
  EXPECT_EQ(board->put_ManualLock(VARIANT_FALSE), S_OK);
}

}  // namespace
}  // namespace devices_test
