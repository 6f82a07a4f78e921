// The installer exports on this process's own default simulated machine:
// the services are created, and the real driver modules started and stopped
// by the configured families.
#include <gtest/gtest.h>

#include <map>

#include "applet/driver_services.h"
#include "applet/notice.h"
#include "kernel/service.h"
#include "kernel/service_manager.h"
#include "private_machine.h"
#include "registry/reg_helpers.h"
#include "vorq/config_store/simulated_machine.h"
#include "vorq_cpl.h"

namespace {

// Device records are keys below this one; a test can write a record here directly, without going
// through the applet's pages.
constexpr char kRoot[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq\\";
// Both the actual and the expected states are built from this list, so a service left out of it
// would go unchecked.
const char* const kServices[] = {"vyxalo", "ostrne", "ostrne2k", "pelmr", "pelmr2k", "trmlux", "kelthn"};

// State and start type are compared together, since a running driver that would not start at the
// next boot is as wrong as a stopped one.
struct ServiceState {
  DWORD state;
  DWORD startType;
  friend bool operator==(const ServiceState&, const ServiceState&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which would
// otherwise show the raw bytes of the struct.
void PrintTo(const ServiceState& s, std::ostream* os) { *os << "{state " << s.state << ", start " << s.startType << "}"; }

class ServicesTest : public ::testing::Test {
 protected:
  // The sink goes in first, so notices raised during setup are recorded too. The devices are
  // cleared before the services are verified, so each test begins with an empty configuration and
  // adds what it needs.
  void SetUp() override {
    previousSink_ = applet::setNoticeSink([this](const applet::Notice& notice) {
      notices_.push_back(notice.text);
      return applet::kAnswerOk;
    });
    client_ = vorq::testing::StartClientMachine("quendo-applet-services", nullptr);
    ASSERT_TRUE(client_.ok()) << client_.error;
    ClearDevices();
    ASSERT_EQ(DevicesEmpty(), 1);
    ASSERT_EQ(VerifyServices(), 1);
  }
  // The sink refers to this fixture and must be replaced before the fixture is destroyed. The
  // machine is stopped first, while notices can still be received.
  void TearDown() override {
    EXPECT_TRUE(vorq::testing::StopPrivateMachine(client_.folder).empty());
    applet::setNoticeSink(std::move(previousSink_));
  }

  // A service that can't be opened keeps the zeroed status. State 0 is no valid service state
  // (SERVICE_STOPPED is 1), so a missing service never equals an expected entry.
  std::map<std::string, ServiceState> states() {
    std::map<std::string, ServiceState> result;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    for (const char* name : kServices) {
      SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
      SERVICE_STATUS status{};
      if (service) QueryServiceStatus(service, &status);
      result[name] = {status.dwCurrentState, kernel::ServiceStartType(name)};
      if (service) CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return result;
  }

  // Encodes the rule under test: a service is either running and automatic, or stopped and
  // demand-start. The second loop overwrites the entries of the names passed in.
  static std::map<std::string, ServiceState> onlyRunning(std::initializer_list<std::string> running) {
    std::map<std::string, ServiceState> expected;
    for (const char* name : kServices) expected[name] = {SERVICE_STOPPED, SERVICE_DEMAND_START};
    for (const std::string& name : running) expected[name] = {SERVICE_RUNNING, SERVICE_AUTO_START};
    return expected;
  }

  vorq::testing::ClientMachine client_;
  applet::NoticeSink previousSink_;
  std::vector<std::string> notices_;
};

TEST_F(ServicesTest, VerifyCreatesEveryServiceAsADemandStartKernelDriver) {
  for (const char* name : kServices) {
    const std::string path = std::string("SYSTEM\\CurrentControlSet\\Services\\") + name;
    // The default of 0 makes a missing value fail, since SERVICE_KERNEL_DRIVER is 1 and
    // SERVICE_DEMAND_START is 3.
    EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, path, "Type", 0), SERVICE_KERNEL_DRIVER) << name;
    EXPECT_EQ(registry::ReadDword(HKEY_LOCAL_MACHINE, path, "Start", 0), SERVICE_DEMAND_START) << name;
    EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, path, "ImagePath"),
              std::string("%SystemRoot%\\System32\\drivers\\") + name + ".sys");
    EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, path, "Group"), "Extended base");
  }
  EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\pelmr2k", "DisplayName"),
            "Pelmr2k driver");
}

TEST_F(ServicesTest, WithNoDevicesOnlyTheResourceDriverRunsAndStartsAutomatically) {
  ASSERT_EQ(UpdateServices(), 1);
  EXPECT_EQ(states(), onlyRunning({"vyxalo"}));
  EXPECT_TRUE(notices_.empty());
}

TEST_F(ServicesTest, APelmoraInSlotFourAloneLeavesItsDriverAtDemandStart) {
  // Written straight into the registry. The configuration then counts as not empty, yet this
  // record alone must not start pelmr.
  registry::WriteDword(HKEY_LOCAL_MACHINE, std::string(kRoot) + "Pelmr4", "DeviceType", 3);
  ASSERT_EQ(UpdateServices(), 1);
  EXPECT_EQ(states(), onlyRunning({"vyxalo"}));
  EXPECT_EQ(DevicesEmpty(), 0);
}

TEST_F(ServicesTest, TheDefaultMachinesFamiliesRunTheirDriversAndLoseThemWhenCleared) {
  ASSERT_TRUE(vorq::config_store::writeSimulatedMachineStore().ok());
  ASSERT_EQ(UpdateServices(), 1);
  EXPECT_EQ(states(), onlyRunning({"vyxalo", "ostrne", "ostrne2k", "pelmr", "pelmr2k", "trmlux", "kelthn"}));
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(notices_.empty()) << notices_.front();
  ClearDevices();
  // Clearing the records is followed by another update, which must both stop the family drivers
  // and set them back to demand start.
  ASSERT_EQ(UpdateServices(), 1);
  EXPECT_EQ(states(), onlyRunning({"vyxalo"}));
}

TEST_F(ServicesTest, AServiceStoppedAndStartedAtOnceRunsAgain) {
  ASSERT_TRUE(vorq::config_store::writeSimulatedMachineStore().ok());
  SC_HANDLE manager = applet::openServiceManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(applet::startDriverService(manager, "pelmr2k"));
  // Nothing waits between the calls, so each must have taken full effect by the time it returns;
  // repeating the round shows that a stop leaves nothing behind that blocks the next start.
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(applet::stopDriverService(manager, "pelmr2k"));
    EXPECT_FALSE(kernel::IsDriverRunning("pelmr2k"));
    EXPECT_TRUE(applet::startDriverService(manager, "pelmr2k"));
    EXPECT_TRUE(kernel::IsDriverRunning("pelmr2k"));
  }
  CloseServiceHandle(manager);
  EXPECT_TRUE(notices_.empty());
}

}  // namespace
