// The direct outputs of every older unit and of the ISA board over the whole
// road: the model's Update goes through libvorq and the PELMR or OSTRNE
// driver to the simulated unit or board, whose 12-bit DACs must hold the
// level asked (0..5 V) within one step, whichever way the model wires its
// converter to the registers.
#include <gtest/gtest.h>

#include <string>

#include "devices_road_fixture.h"
#include "quendo/analog_io.h"
#include "sim/isa_board.h"
#include "sim/machine_description.h"

namespace devices_test {
namespace {

constexpr double kFullScale = 5.0;
constexpr double kStep = kFullScale / 4096;  // one step of a 12-bit converter

struct OlderOutputCase {
  const char* name;
  const char* alias;  // the default store's key
  DWORD code;         // the device-type code the store gives it
  DeviceType type;    // the model it opens as
  bool unit;          // the Pelmora on LPT3 (else the ISA board)
};

constexpr OlderOutputCase kOlderOutputCases[] = {
    {"Pelmora100", "Pelmora1", 0, dtPelmora100, true}, {"Pelmora120", "Pelmora1", 2, dtPelmora120, true},
    {"Pelmora200", "Pelmora1", 3, dtPelmora200, true}, {"Pelmora216", "Pelmora1", 4, dtPelmora216, true},
    {"Ostrane200", "IsaBoard", 7, dtOstrane200, false}, {"Ostrane216", "IsaBoard", 8, dtOstrane216, false},
};

class OlderOutputsRoadTest : public RoadAcquisitionTest, public ::testing::WithParamInterface<OlderOutputCase> {
 protected:
  void describeMachine(sim::MachineDescription& machine) override {
    if (GetParam().unit)
      machine.parallelPorts.at(kPelmoraPort).unit->settings.push_back({"deviceType", std::to_string(GetParam().code)});
    ASSERT_TRUE(SetStoredDeviceType(GetParam().alias, GetParam().code));
  }
  void ReleaseDevices() override { device_.Release(); }

  static std::uint16_t Dac(unsigned n) {
    if (GetParam().unit) return UnitOn(kPelmoraPort).dac(n);
    return DeviceOfMachine<sim::OstraneIsaBoard>().dac(n);
  }
  CComPtr<IOutputChannel> DirectOutput(DeviceBaseChannel base) {
    CComPtr<IAnalogOutputs> outputs;
    EXPECT_EQ(device_->get_AnalogOutputs(&outputs), S_OK);
    CComPtr<IAnalogOutput> output;
    EXPECT_EQ(outputs->Add(aotDirect, base, CComVariant(0), &output), S_OK) << TakeErrorText();
    CComPtr<IOutputChannels> channels;
    EXPECT_EQ(output->get_Channels(&channels), S_OK);
    CComPtr<IOutputChannel> channel;
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }

  CComPtr<IDevice> device_;
};

TEST_P(OlderOutputsRoadTest, EveryDirectOutputHoldsTheLevelAskedWithinOneStep) {
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(GetParam().alias), Missing(), &device_), S_OK) << TakeErrorText();
  DeviceType type = dtUnknown;
  ASSERT_EQ(device_->get_DeviceType(&type), S_OK);
  ASSERT_EQ(type, GetParam().type);
  const DeviceBaseChannel bases[] = {dbcVyxDirectOutput0, dbcVyxDirectOutput1};
  for (unsigned n = 0; n < 2; ++n) {
    CComPtr<IOutputChannel> channel = DirectOutput(bases[n]);
    ASSERT_TRUE(channel);
    for (const float volts : {0.5f, 2.5f, 4.5f, 0.005f, 1.0f, 3.3f, 0.0f, 5.0f}) {
      ASSERT_EQ(channel->put_OutputValue(volts), S_OK) << TakeErrorText();
      ASSERT_EQ(channel->Update(), S_OK) << TakeErrorText();
      const double held = Dac(n) * kStep;
      EXPECT_NEAR(held, volts, kStep) << "output " << n << " asked " << volts << " V";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Types, OlderOutputsRoadTest, ::testing::ValuesIn(kOlderOutputCases),
                         [](const ::testing::TestParamInfo<OlderOutputCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace devices_test
