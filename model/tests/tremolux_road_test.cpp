// The Tremolux unit of the default machine on the whole road: the expansion
// tree the model reads through libvorq and the unit's driver holds the
// modules the machine description fits to the simulated unit, at their
// positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/hardware_api.h"
#include "devices_road_fixture.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "sim/machine_description.h"

namespace devices_test {
namespace {

// The module a fitted identification stands for: the unit's module
// identifications of card types 11 (Tqm14), 14 (Tqm16), 25 (Tqm17) and 28
// (Tqm18).
struct FittedModule {
  std::uint32_t identification;
  AnalogInputType type;
};
constexpr FittedModule kFitted[] = {{425, aitTqm14}, {494, aitTqm16}, {1064, aitTqm17}, {1065, aitTqm18}};

struct Expected {
  AnalogInputType type;
  LONG position;
};

// The modules of the default machine's Tremolux unit, by bank (position + 1).
std::vector<Expected> ModulesOfTheDefaultUnit() {
  std::vector<Expected> modules;
  for (const sim::ParallelPortDescription& port : sim::defaultMachineDescription().parallelPorts) {
    if (!port.unit || port.unit->kind != "tremolux") continue;
    for (const sim::DeviceDescription& part : port.unit->parts) {
      const std::uint32_t identification = static_cast<std::uint32_t>(std::stoul(*part.setting("identification")));
      const LONG bank = std::stol(*part.setting("bank"));
      for (const FittedModule& fitted : kFitted)
        if (fitted.identification == identification) modules.push_back({fitted.type, bank - 1});
    }
  }
  return modules;
}

using TremoluxRoadTest = RoadAcquisitionTest;

TEST_F(TremoluxRoadTest, TheExpansionTreeHoldsTheModulesOfTheDefaultUnit) {
  const std::vector<Expected> modules = ModulesOfTheDefaultUnit();
  ASSERT_EQ(modules.size(), 4u);
  CComPtr<IDevice> device;
  ASSERT_EQ(devices_->Add(dtTremolux516, Missing(), &device), S_OK) << TakeErrorText();
  const CComPtr<ITremolux> unit = device.As<ITremolux>();
  {
    // The unit's driver tells the module codes from the images it read at
    // bring-up; the first module's must be there for the tree to find any.
    const CComPtr<_IIntDevice> inner = device.As<_IIntDevice>();
    LONG handle = -1;
    ASSERT_EQ(inner->GetVqxHandle(&handle), S_OK) << TakeErrorText();
    DWORD code = 0;
    const LONG answered = quendo::Hardware().vyxGetInfo(handle, 9 + 8 * modules.front().position, 2, &code);
    ASSERT_EQ(inner->ReleaseVqxHandle(), S_OK);
    ASSERT_EQ(answered, VYX_ERROR_NONE) << "the module-code query";
    ASSERT_EQ(code, 11u) << "the unit's driver read the first module's image over the expansion bus";
  }
  ASSERT_EQ(unit->GenerateExpansionTree(), S_OK) << TakeErrorText();

  CComPtr<IDigitalIOs> ports;
  CComPtr<ICounters> counters;
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(unit->get_DigitalIOs(&ports), S_OK);
  ASSERT_EQ(unit->get_Counters(&counters), S_OK);
  ASSERT_EQ(unit->get_AnalogInputs(&inputs), S_OK);
  LONG count = 0;
  ASSERT_EQ(ports->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(counters->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(inputs->get_Count(&count), S_OK);
  ASSERT_EQ(count, 8 + static_cast<LONG>(modules.size()));
  for (std::size_t m = 0; m < modules.size(); ++m) {
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(inputs->get_Item(9 + static_cast<LONG>(m), &input), S_OK);
    AnalogInputType type = aitUnknown;
    DeviceModulePosition position = dmpUnknown;
    ASSERT_EQ(input->get_AnalogInputType(&type), S_OK);
    ASSERT_EQ(input->get_ModulePosition(&position), S_OK);
    EXPECT_EQ(type, modules[m].type) << m;
    EXPECT_EQ(position, modules[m].position) << m;
  }
  // The unit carries no option card: it keeps its programmable-gain option.
  TremoluxOption option = trxoNone;
  ASSERT_EQ(unit->get_Option(&option), S_OK);
  EXPECT_EQ(option, trxoPGA);
}

}  // namespace
}  // namespace devices_test
