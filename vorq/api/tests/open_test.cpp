// Opening devices by AliasName, closing them, and the error numbers of
// what cannot be opened.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "api_fixture.h"
#include "kernel/client.h"
#include "kernel/service.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq/config_store/value_names.h"
#include "vorq/vorq.h"

namespace vorq::api::testing {
namespace {

// Opens devices by name through the public calls and checks both the returned handle and the error
// number left behind. The cases follow a handle from open to close and on to its stale use, then
// the refusals: a device already held, a runtime folder with the wrong mode, names that lead to no
// device. Several cases end with an open of PciBoard that must succeed, which shows that the
// earlier refusal left no lock or state behind.
class OpenTest : public ApiTest {};

TEST_F(OpenTest, OpensTheSimulatedBoardThroughItsDriver) {
  const long handle = open("PciBoard");
  ASSERT_NE(handle, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_TRUE(kernel::IsDriverRunning("OSTRNE2K"));
  LONG number = -1;
  // The return value tells whether the query itself worked; the device's error number comes back
  // through the pointer, and starting it at -1 shows that it was written.
  EXPECT_EQ(vyxGetLastError(handle, &number), VYX_ERROR_NONE);
  EXPECT_EQ(number, VYX_ERROR_NONE);

  // The library holds the board's host device: the driver turns away
  // anyone else.
  const HANDLE direct = kernel::CreateFileA("\\\\.\\ostrne2K0", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            kernel::OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(direct, kernel::INVALID_HANDLE_VALUE);
  EXPECT_EQ(kernel::GetLastError(), static_cast<DWORD>(ERROR_BUSY));

  EXPECT_EQ(vyxClose(handle), VYX_ERROR_NONE);
  // The same call that was refused as busy now succeeds, so the refusal came from the open handle
  // and not from the path or the access flags.
  const HANDLE afterClose = kernel::CreateFileA("\\\\.\\ostrne2K0", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                kernel::OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(afterClose, kernel::INVALID_HANDLE_VALUE) << "closing gives the board back";
  EXPECT_TRUE(kernel::CloseHandle(afterClose));
}

TEST_F(OpenTest, HandlesAreNeverGivenTwiceAndStaleOnesAreRefused) {
  std::vector<long> seen;
  // Each round closes before the next opens, as a held board would be locked; the third handle is
  // compared with both earlier ones.
  for (int round = 0; round < 3; ++round) {
    const long handle = open("PciBoard");
    ASSERT_NE(handle, VYX_INVALID_HANDLE) << "round " << round << ", error " << lastError();
    for (long earlier : seen) EXPECT_NE(handle, earlier);
    seen.push_back(handle);
    ASSERT_EQ(vyxClose(handle), VYX_ERROR_NONE);
  }
  const long stale = seen.front();
  LONG number = 0;
  EXPECT_EQ(vyxClose(stale), VYX_ERROR_BAD_HANDLE);
  EXPECT_EQ(vyxGetLastError(stale, &number), VYX_ERROR_BAD_HANDLE);
  EXPECT_EQ(lastError(), VYX_ERROR_BAD_HANDLE);
  for (const LONG bad : {VYX_INVALID_HANDLE, 1 << 30, -7}) EXPECT_EQ(vyxClose(bad), VYX_ERROR_BAD_HANDLE) << bad;
  // Both arguments are bad here, and the null pointer decides the answer: bad argument, not bad
  // handle.
  EXPECT_EQ(vyxGetLastError(VYX_INVALID_HANDLE, nullptr), VYX_ERROR_BAD_ARGUMENT);
}

TEST_F(OpenTest, ASecondOpenerInTheSameProcessIsLockedOut) {
  const long first = open("PciBoard");
  ASSERT_NE(first, VYX_INVALID_HANDLE) << "error " << lastError();
  EXPECT_EQ(open("PciBoard"), VYX_INVALID_HANDLE);
  EXPECT_EQ(lastError(), VYX_ERROR_LOCKED);
  EXPECT_EQ(vyxClose(first), VYX_ERROR_NONE);
  EXPECT_NE(open("PciBoard"), VYX_INVALID_HANDLE) << "error " << lastError();
}

// A runtime folder others may read is no place for locks: an open then says
// that no lock can be had, not that someone holds the device.
TEST_F(OpenTest, WithoutAPrivateRuntimeFolderAnOpenSaysLocksAreUnavailable) {
  const std::filesystem::path runtime = folder_ / "quendo";
  std::filesystem::create_directories(runtime);
  // Set outright because the mode create_directories gives depends on the umask.
  ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
  EXPECT_EQ(open("PciBoard"), VYX_INVALID_HANDLE);
  EXPECT_EQ(lastError(), VYX_ERROR_NO_LOCKS);
  char reason[512] = {};
  ASSERT_EQ(vyxGetLastErrorReason(reason, sizeof reason), VYX_ERROR_NONE);
  EXPECT_EQ(std::string(reason), "cross-process locks are unavailable: no private runtime folder: " +
                                      runtime.string() + " is not a private folder of this user (mode 0700, not a link)");
  char cut[12] = {};
  ASSERT_EQ(vyxGetLastErrorReason(cut, sizeof cut), VYX_ERROR_NONE);
  // Twelve bytes hold eleven characters and the NUL, and a cut reason still counts as success.
  EXPECT_EQ(std::string(cut), "cross-proce") << "cut to fit, with its NUL";
  EXPECT_EQ(vyxGetLastErrorReason(nullptr, 8), VYX_ERROR_BAD_ARGUMENT);
  // The same process can open once the mode is 0700, so the earlier refusal must not be
  // remembered.
  ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
  EXPECT_NE(open("PciBoard"), VYX_INVALID_HANDLE) << "error " << lastError();
}

TEST_F(OpenTest, NamesThatOpenNothingGiveTheirErrorNumbers) {
  // A second board in the store that the driver did not find (bus 0, slot 6).
  constexpr config_store::SimulatedSetting kElsewhere[] = {{config_store::kValueBasePortAddress, 6}};
  // Starts from the default devices so that PciBoard is still in the store for the last open.
  std::vector<config_store::SimulatedDevice> devices(config_store::defaultSimulatedDevices().begin(),
                                                     config_store::defaultSimulatedDevices().end());
  devices.push_back({17, 1, "Elsewhere", kElsewhere});
  // A 12-bit PC card with no socket chosen.
  devices.push_back({9, 1, "Logger", {}});
  ASSERT_TRUE(config_store::writeSimulatedMachineStore(devices).ok());

  std::array<char, VYX_NAME_BYTES> unterminated;
  unterminated.fill('A');  // no NUL in reach: must not be read past
  // The longest name allowed passes the length check and fails only at the lookup, while the
  // unterminated one is refused for its length.
  const std::string longest(VYX_MAX_NAME_LENGTH, 'A');
  const std::pair<const char*, LONG> cases[] = {
      {"NoSuchDevice", VYX_ERROR_NO_SUCH_DEVICE},
      {"pciboard", VYX_ERROR_NO_SUCH_DEVICE},  // names match exactly
      {"", VYX_ERROR_NO_SUCH_DEVICE},
      {"Unused", VYX_ERROR_NO_SUCH_DEVICE},  // its key is no device
      {longest.c_str(), VYX_ERROR_NO_SUCH_DEVICE},
      {unterminated.data(), VYX_ERROR_NAME_TOO_LONG},
      {nullptr, VYX_ERROR_BAD_ARGUMENT},
      {"Elsewhere", VYX_ERROR_NOT_PRESENT},
      {"Logger", VYX_ERROR_NOT_PRESENT},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(open(name), VYX_INVALID_HANDLE) << (name ? name : "(null)");
    EXPECT_EQ(lastError(), expected) << (name ? name : "(null)");
  }
  EXPECT_NE(open("PciBoard"), VYX_INVALID_HANDLE) << "a failed open leaves nothing locked; error " << lastError();
}

TEST_F(OpenTest, TheCallersHandlerHearsEveryFailure) {
  // Static, since a lambda used as a plain function pointer can capture nothing; cleared first
  // because it outlives one run of the test.
  static std::vector<std::pair<LONG, LONG>> heard;
  heard.clear();
  vyxSetDefaultErrorHandler([](LONG handle, LONG number) { heard.emplace_back(handle, number); });
  EXPECT_EQ(open("NoSuchDevice"), VYX_INVALID_HANDLE);
  // A failed call on a handle passes that handle to the handler, even one that is not open; a
  // failed open passes -1.
  EXPECT_EQ(vyxClose(42), VYX_ERROR_BAD_HANDLE);
  vyxSetDefaultErrorHandler(nullptr);
  // Fails with no handler set, so the list must still hold just the two earlier entries.
  EXPECT_EQ(open("NoSuchDevice"), VYX_INVALID_HANDLE);
  const std::vector<std::pair<LONG, LONG>> expected = {{-1, VYX_ERROR_NO_SUCH_DEVICE}, {42, VYX_ERROR_BAD_HANDLE}};
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace vorq::api::testing
