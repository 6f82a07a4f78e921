// The older families on the whole road: a Pelmora unit on a parallel port
// (PELMR), a Kelthorn unit (KELTHN) and the Ostrane ISA board (OSTRNE),
// added to the default machine and its store, each bringing its inputs
// back from FetchData at their simulated levels.
#include <cstdlib>
#include <filesystem>

#include "devices_road_fixture.h"
#include "sim/isa_board.h"
#include "sim/machine_description.h"
#include "sim/parallel_acq_unit.h"
#include "vorq/config_store/device_store.h"

namespace devices_test {
namespace {

namespace store = vorq::config_store;

constexpr std::uint32_t kPelmoraPort = 1;
constexpr std::uint32_t kKelthornPort = 2;

class OlderFamiliesRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    // The machine again, with the older families beside the default devices.
    sim::stopMachine();
    const std::filesystem::path file = std::getenv(sim::kMachineVariable);
    sim::DescriptionResult loaded = sim::loadMachineDescription(file);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    sim::MachineDescription machine = *loaded.description;
    sim::DeviceDescription pelmora;
    pelmora.kind = sim::kPelmoraUnitKind;
    sim::DeviceDescription kelthorn;
    kelthorn.kind = sim::kKelthornUnitKind;
    kelthorn.settings = {{"deviceType", "13"}};
    sim::ParallelPortConfig second;
    second.base = 0x278;
    second.irq = 5;
    sim::ParallelPortConfig third;
    third.base = 0x3BC;
    third.irq = 0;
    machine.parallelPorts.push_back({second, pelmora});
    machine.parallelPorts.push_back({third, kelthorn});
    sim::DeviceDescription isa;
    isa.kind = sim::kOstraneIsaKind;
    machine.devices.push_back(isa);
    ASSERT_EQ(sim::saveMachineDescription(file, machine), "");

    addToStore(3, [](store::DeviceRecord& r) { r.portIndex = kPelmoraPort; r.protocol = 3; r.aliasName = "Pelmora"; });
    addToStore(13, [](store::DeviceRecord& r) { r.portIndex = kKelthornPort; r.protocol = 2; r.aliasName = "Kelthorn"; });
    addToStore(7, [](store::DeviceRecord& r) {
      r.baseAddress = 0x300;
      r.interruptLevel = 5;
      r.dmaChannel = 5;
      r.aliasName = "IsaBoard";
    });
    std::string error;
    ASSERT_NE(sim::startMachine(&error), nullptr) << error;
  }
  void ReleaseDevices() override { device_.Release(); }

  template <class Edit>
  void addToStore(std::int32_t code, Edit edit) {
    store::DeviceStore devices;
    devices.loadDevices();
    ASSERT_TRUE(devices.addDevice(code).ok());
    store::DeviceRecord record = devices.currentDevice();
    edit(record);
    ASSERT_TRUE(devices.updateCurrentDevice(record).ok());
    ASSERT_TRUE(devices.saveCurrentDevice().ok());
  }

  sim::ParallelAcqUnit& UnitOn(std::size_t port) {
    return dynamic_cast<sim::ParallelAcqUnit&>(*sim::runningMachine()->unitOn(port));
  }
  sim::OstraneIsaBoard& IsaBoard() {
    for (const auto& model : sim::runningMachine()->devices()) {
      if (auto* board = dynamic_cast<sim::OstraneIsaBoard*>(model.get())) return *board;
    }
    throw std::runtime_error("no ISA board in the machine");
  }

  // Runs 100 scans of what the scan list holds and answers them.
  std::vector<float> RunAndFetch(LONG columns) {
    EXPECT_EQ(config_->put_ScanCount(100), S_OK);
    EXPECT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    EXPECT_TRUE(WaitFor([&] { return Ended(); })) << "the run did not end";
    EXPECT_EQ(Completion(), acsComplete);
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
    EXPECT_EQ(returned, 100);
    auto values = data.Access<float>();
    EXPECT_EQ(values.size(), static_cast<std::size_t>(columns * returned));
    return {values.begin(), values.end()};
  }

  void ExpectColumns(const std::vector<float>& values, std::initializer_list<float> levels, float tolerance) {
    const std::size_t columns = levels.size();
    for (std::size_t k = 0; k < values.size(); ++k) {
      ASSERT_NEAR(values[k], *(levels.begin() + k % columns), tolerance) << "value " << k;
    }
  }

  CComPtr<IDevice> device_;
};

// Raw words read as signed: +2.5 V on -5..5 V is 16384; on 0..10 V the
// words count from 5 V up, so 7.5 V is 16384 too.
TEST_F(OlderFamiliesRoadTest, PelmoraUnitBringsTwoDirectInputsAtTheirLevels) {
  UnitOn(kPelmoraPort).setInputSignal(0, sim::InputSignal{.level = 16384});
  UnitOn(kPelmoraPort).setInputSignal(1, sim::InputSignal{.level = 16384});
  ASSERT_EQ(devices_->Add(dtPelmora200, Missing(), &device_), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar5)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel1, rtUnipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ExpectColumns(RunAndFetch(2), {2.5f, 7.5f}, 0.001f);
}

TEST_F(OlderFamiliesRoadTest, IsaBoardBringsTwoDirectInputsAtTheirLevels) {
  IsaBoard().setInputSignal(0, sim::InputSignal{.level = 16384});
  IsaBoard().setInputSignal(1, sim::InputSignal{.level = 16384});
  ASSERT_EQ(devices_->Add(dtOstrane200, Missing(), &device_), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar5)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel1, rtUnipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ExpectColumns(RunAndFetch(2), {2.5f, 7.5f}, 0.001f);
}

}  // namespace
}  // namespace devices_test
