// The older families on the whole road: the default machine's Pelmora unit
// on a parallel port (PELMR), its Kelthorn unit (KELTHN, type J
// thermocouple at 100 degC on input 0) and its Ostrane ISA board (OSTRNE),
// found by their names in the default store, each bringing its inputs back
// from FetchData at their simulated levels.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "devices/hardware_api.h"
#include "devices_road_fixture.h"
#include "quendo/kelthorn.h"
#include "registry/win32_registry.h"
#include "sim/machine_description.h"
#include "sim/isa_board.h"
#include "sim/parallel_acq_unit.h"

namespace devices_test {
namespace {

class OlderFamiliesRoadTest : public RoadAcquisitionTest {
 protected:
  void ReleaseDevices() override { device_.Release(); }

  HRESULT AddByName(const char* name) { return devices_->AddByName(CComBSTR::FromUtf8(name), Missing(), &device_); }

  // The Kelthorn's block of `type`, on its one base channel.
  CComPtr<IAnalogInput> AddBlock(AnalogInputType type) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> block;
    EXPECT_EQ(inputs->Add(type, dbcKelthornDirect, Missing(), &block), S_OK) << TakeErrorText();
    return block;
  }

  sim::OstraneIsaBoard& IsaBoard() {
    for (const auto& model : sim::runningMachine()->devices()) {
      if (auto* board = dynamic_cast<sim::OstraneIsaBoard*>(model.get())) return *board;
    }
    throw std::runtime_error("no ISA board in the machine");
  }

  void ExpectColumns(const std::vector<float>& values, std::initializer_list<float> levels, float tolerance) {
    const std::size_t columns = levels.size();
    for (std::size_t k = 0; k < values.size(); ++k) {
      ASSERT_NEAR(values[k], *(levels.begin() + k % columns), tolerance) << "value " << k;
    }
  }

  CComPtr<IDevice> device_;
};

// The default store names them, so they are among the installed devices
// with their models.
TEST_F(OlderFamiliesRoadTest, TheInstalledDevicesListTheOlderUnitsAndTheIsaBoard) {
  CComPtr<IInstalledDevices> installed;
  ASSERT_EQ(acq_->get_InstalledDevices(Missing(), &installed), S_OK);
  const std::pair<const char16_t*, DeviceType> expected[] = {
      {u"Pelmora1", dtPelmora200}, {u"Kelthorn1", dtKelthorn66}, {u"IsaBoard", dtOstrane200}};
  for (const auto& [name, type] : expected) {
    CComPtr<IInstalledDevice> entry;
    ASSERT_EQ(installed->get_ItemByName(CComBSTR(std::u16string_view(name)), &entry), S_OK) << TakeErrorText();
    DeviceType found = dtUnknown;
    ASSERT_EQ(entry->get_DeviceType(&found), S_OK);
    EXPECT_EQ(found, type);
  }
}

// Raw words read as signed: +2.5 V on -5..5 V is 16384; on 0..10 V the
// words count from 5 V up, so 7.5 V is 16384 too.
TEST_F(OlderFamiliesRoadTest, PelmoraUnitBringsTwoDirectInputsAtTheirLevels) {
  UnitOn(kPelmoraPort).setInputSignal(0, sim::InputSignal{.level = 16384});
  UnitOn(kPelmoraPort).setInputSignal(1, sim::InputSignal{.level = 16384});
  ASSERT_EQ(AddByName("Pelmora1"), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar5)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel1, rtUnipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ExpectColumns(RunAndFetch(2), {2.5f, 7.5f}, 0.001f);
}

// The unit's pacer counts whole microseconds in steps of its prescaler:
// 40 kHz asks for 25 us, which it makes 24 us. The rate read back once
// armed and the one the descriptor gives are the pace it runs at.
TEST_F(OlderFamiliesRoadTest, PelmoraReportsThePaceItsPacerRuns) {
  ASSERT_EQ(AddByName("Pelmora1"), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar5)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel1, rtUnipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanRate(40000.0f), S_OK) << TakeErrorText();
  // Fewer scans than the FIFO holds: no stall of a busy host can lose them.
  ASSERT_EQ(config_->put_ScanCount(1000), S_OK);
  const std::filesystem::path data = folder_ / "paced.bin";
  const std::filesystem::path descriptor = folder_ / "paced.dsc";
  ASSERT_EQ(store_->put_DataFileName(CComBSTR::FromUtf8(data.string())), S_OK) << TakeErrorText();
  ASSERT_EQ(store_->put_WriteDataToFile(VARIANT_TRUE), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  constexpr float kPaced = 1e6f / 24;
  FLOAT rate = 0;
  ASSERT_EQ(config_->get_ScanRate(&rate), S_OK);
  EXPECT_NEAR(rate, kPaced, 0.01f);
  EXPECT_EQ(UnitOn(kPelmoraPort).scanPeriodTicks(), 240);
  constexpr std::uintmax_t kDescriptorBytes = sizeof(quendo::DataFileHeader) + 2 * sizeof(quendo::ChannelHeader);
  const auto written = [&] {
    std::error_code error;
    return std::filesystem::file_size(descriptor, error) == kDescriptorBytes;
  };
  ASSERT_TRUE(WaitFor([&] { return Ended() && written(); }));
  EXPECT_EQ(Completion(), acsComplete);
  std::ifstream in(descriptor, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), kDescriptorBytes);
  quendo::DataFileHeader header{};
  std::memcpy(&header, bytes.data(), sizeof header);
  EXPECT_NEAR(header.scanRate, kPaced, 0.01);
}

TEST_F(OlderFamiliesRoadTest, IsaBoardBringsTwoDirectInputsAtTheirLevels) {
  IsaBoard().setInputSignal(0, sim::InputSignal{.level = 16384});
  IsaBoard().setInputSignal(1, sim::InputSignal{.level = 16384});
  ASSERT_EQ(AddByName("IsaBoard"), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar5)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel1, rtUnipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ExpectColumns(RunAndFetch(2), {2.5f, 7.5f}, 0.001f);
}

// The Kelthorn's single-ended block: two voltage channels (inputs 2 and 3;
// input 0 carries the machine's thermocouple) at their levels.
TEST_F(OlderFamiliesRoadTest, KelthornUnitBringsTwoInputsAtTheirLevels) {
  UnitOn(kKelthornPort).setInputSignal(2, sim::InputSignal{.level = 16384});  // +2.5 V on -5..5 V
  UnitOn(kKelthornPort).setInputSignal(3, sim::InputSignal{.level = 0xC000});  // -2.5 V
  ASSERT_EQ(AddByName("Kelthorn1"), S_OK) << TakeErrorText();
  CComPtr<IAnalogInput> block = AddBlock(aitKthAnalogSE);
  ASSERT_TRUE(block);
  CComPtr<IInputChannels> channels;
  ASSERT_EQ(block->get_Channels(&channels), S_OK);
  for (LONG item : {3, 4}) {
    CComPtr<IInputChannel> channel;
    ASSERT_EQ(channels->get_Item(item, &channel), S_OK);
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  }
  ExpectColumns(RunAndFetch(2), {2.5f, -2.5f}, 0.001f);
}

// The ports of a new digital card of `type` at `address` on the device.
CComPtr<IPorts> AddCard(IDevice* device, DigitalIOType type, DeviceBaseAddress address) {
  CComPtr<IDigitalIOs> cards;
  EXPECT_EQ(device->get_DigitalIOs(&cards), S_OK);
  CComPtr<IDigitalIO> card;
  EXPECT_EQ(cards->Add(type, address, CComVariant(0L), &card), S_OK) << TakeErrorText();
  CComPtr<IPorts> ports;
  if (card) {
    EXPECT_EQ(card->get_Ports(&ports), S_OK);
  }
  return ports;
}

// The P2 connector's port A (register 16) reads the byte on its pins,
// whatever its top bit: a byte of 0x80 or more is no negative number.
TEST_F(OlderFamiliesRoadTest, APortReadsEveryByteOnItsPins) {
  constexpr unsigned kPortARegister = 16;
  const struct {
    const char* name;
    std::function<void(std::uint8_t)> drive;
  } cases[] = {
      {"Pelmora1", [&](std::uint8_t pins) { UnitOn(kPelmoraPort).setDigitalInput(kPortARegister, pins); }},
      {"IsaBoard", [&](std::uint8_t pins) { IsaBoard().setDigitalInput(kPortARegister, pins); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(AddByName(c.name), S_OK) << TakeErrorText();
    const CComPtr<IPorts> ports = AddCard(device_, diotDirectP2, dbaP2Address0);
    ASSERT_TRUE(ports);
    CComPtr<IPort> port;
    ASSERT_EQ(ports->get_Item(1, &port), S_OK);
    for (const std::uint8_t pins : {0x00, 0x7F, 0x80, 0x81, 0xA5, 0xC3, 0xFE, 0xFF}) {
      c.drive(pins);
      LONG read = -1;
      ASSERT_EQ(port->Read(&read), S_OK) << TakeErrorText();
      EXPECT_EQ(read, LONG{pins});
    }
  }
}

// A Pxm20's banks on the Pelmora unit lie on its expansion bus (registers
// 96 on): the card at address B (base channel 16) has its first bank's
// ports at registers 112 to 114 and its second bank's at 116 to 118. What
// the model writes reaches those registers; what their pins hold comes
// back.
TEST_F(OlderFamiliesRoadTest, AnExpansionCardsPortsLieOnTheUnitsExpansionBus) {
  constexpr unsigned kExpansionBus = 96;
  constexpr unsigned kCardBase = 16;  // address B: 8 channels a pair of addresses
  ASSERT_EQ(AddByName("Pelmora1"), S_OK) << TakeErrorText();
  sim::ParallelAcqUnit& unit = UnitOn(kPelmoraPort);
  const CComPtr<IPorts> ports = AddCard(device_, diotPxm20, dbaP2AddressB);
  ASSERT_TRUE(ports);
  const struct {
    LONG port;          // from 1
    unsigned register_; // on the unit
    std::uint8_t written;
    std::uint8_t pins;
  } cases[] = {{1, kExpansionBus + kCardBase, 0xA5, 0x5A},
               {3, kExpansionBus + kCardBase + 2, 0x81, 0xFE},
               {4, kExpansionBus + kCardBase + 4, 0x3C, 0xC3},
               {6, kExpansionBus + kCardBase + 6, 0xFF, 0x80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    CComPtr<IPort> port;
    ASSERT_EQ(ports->get_Item(c.port, &port), S_OK);
    ASSERT_EQ(port->Write(c.written), S_OK) << TakeErrorText();
    EXPECT_EQ(unit.registerValue(c.register_), c.written);
    EXPECT_EQ(unit.lastLinkCommand(), 0xDE) << "the expansion bus's group";
    unit.setDigitalInput(c.register_, c.pins);
    LONG read = -1;
    ASSERT_EQ(port->Read(&read), S_OK) << TakeErrorText();
    EXPECT_EQ(read, c.pins);
    unit.setDigitalInput(c.register_, std::nullopt);
  }
}

// The Kelthorn has no digital path: the model places no digital card on a
// Kelthorn66 (it has no base addresses), and the library's I/O call a card's
// port would make on the model's own handle is refused by its driver,
// touching nothing of the unit's expansion bus.
TEST_F(OlderFamiliesRoadTest, TheKelthornOffersNoExpansionCardAndItsBusStaysUntouched) {
  constexpr unsigned kBankRegister = 96 + 16;
  ASSERT_EQ(AddByName("Kelthorn1"), S_OK) << TakeErrorText();
  sim::ParallelAcqUnit& unit = UnitOn(kKelthornPort);
  CComPtr<IDigitalIOs> cards;
  ASSERT_EQ(device_->get_DigitalIOs(&cards), S_OK);
  CComPtr<IDigitalIO> card;
  EXPECT_NE(cards->Add(diotPxm20, dbaP2AddressB, CComVariant(0L), &card), S_OK);
  TakeErrorText();
  EXPECT_FALSE(card);
  const CComPtr<_IIntDevice> inner = device_.As<_IIntDevice>();
  LONG handle = -1;
  ASSERT_EQ(inner->GetVqxHandle(&handle), S_OK) << TakeErrorText();
  const quendo::HardwareApi& api = quendo::Hardware();
  constexpr LONG kNotSupported = 43;
  EXPECT_EQ(api.vyxWriteIO(handle, 3, 0, 16, 1, 0xA5), kNotSupported);
  DWORD read = 0;
  EXPECT_EQ(api.vyxReadIO(handle, 3, 0, 16, 1, &read), kNotSupported);
  ASSERT_EQ(inner->ReleaseVqxHandle(), S_OK);
  EXPECT_EQ(unit.registerValue(kBankRegister), 0);
  EXPECT_EQ(unit.lastLinkCommand(), std::nullopt) << "no group was selected";
}

struct ColdJunctionCase {
  double celsius;   // the sensor's temperature, 0 .. 65535 over -50 .. 50 degC
  float expected;
};

class KelthornCompensationTest : public OlderFamiliesRoadTest,
                                 public ::testing::WithParamInterface<ColdJunctionCase> {};

// The differential block compensating, a type J thermocouple on input 0 and
// the sensor channel: the unit is sent the shorted input at both gains, the
// sensor, the input and the sensor again; the sensor channel reads its
// temperature and the thermocouple its own.
TEST_P(KelthornCompensationTest, ShortedInputSensorAndThermocoupleComeBackInDegrees) {
  sim::ParallelAcqUnit& unit = UnitOn(kKelthornPort);
  unit.setColdJunction(GetParam().celsius);
  ASSERT_EQ(AddByName("Kelthorn1"), S_OK) << TakeErrorText();
  CComPtr<IAnalogInput> block = AddBlock(aitKthAnalogDE);
  ASSERT_TRUE(block);
  CComPtr<IKthAnalogDE> differential = CComPtr<IAnalogInput>(block).As<IKthAnalogDE>();
  ASSERT_TRUE(differential);
  ASSERT_EQ(differential->put_Compensation(ctShortedChannel), S_OK);
  EXPECT_EQ(differential->put_Compensation(ctCalFile), E_NOTIMPL);
  CComPtr<IInputChannels> channels;
  ASSERT_EQ(block->get_Channels(&channels), S_OK);
  for (LONG item : {1, 9}) {  // input 0 (type J), the sensor channel
    CComPtr<IInputChannel> channel;
    ASSERT_EQ(channels->get_Item(item, &channel), S_OK);
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  }
  const std::vector<float> values = RunAndFetch(2);
  const std::vector<unsigned> sent = unit.scanChannels();
  EXPECT_EQ(sent, (std::vector<unsigned>{17, 17, 16, 0, 16}));
  // The thermocouple's junction sits at 100 degC; the unit's EMF is against
  // the sensor's temperature, which the conversion adds back.
  for (std::size_t k = 0; k < values.size(); k += 2) {
    ASSERT_NEAR(values[k], 100.0f, 0.5f) << "scan " << k / 2;
    ASSERT_NEAR(values[k + 1], GetParam().expected, 0.01f) << "scan " << k / 2;
  }
}

INSTANTIATE_TEST_SUITE_P(Sensor, KelthornCompensationTest,
                         ::testing::Values(ColdJunctionCase{25.0, 25.0f}, ColdJunctionCase{-50.0, -50.0f},
                                           ColdJunctionCase{50.0, 50.0f}));

// The default machine's older Pelmora unit made a Pelmora112 (device-type
// code 1), the model that shares its type bit with a Tremolux unit.
class Pelmora112RoadTest : public OlderFamiliesRoadTest {
 protected:
  void describeMachine(sim::MachineDescription& machine) override {
    machine.parallelPorts.at(kPelmoraPort).unit->settings.push_back({"deviceType", "1"});
    // The store's key of the unit, found by its alias, takes the model's code.
    ASSERT_TRUE(SetStoredDeviceType("Pelmora1", 1));
  }
};

// It arms as the Pelmora it is, in differential mode too, and brings its
// scans back: the library takes no Tremolux start or pre-start rate from it.
// Its places are the ones its model offers (the Tremolux family's, by the
// shared bit).
TEST_F(Pelmora112RoadTest, ArmsInDifferentialModeAndBringsItsScans) {
  ASSERT_EQ(AddByName("Pelmora1"), S_OK) << TakeErrorText();
  DeviceType type = dtUnknown;
  ASSERT_EQ(device_->get_DeviceType(&type), S_OK);
  ASSERT_EQ(type, dtPelmora112);
  ASSERT_EQ(device_.As<IPelmora112>()->put_DifferentialMode(VARIANT_TRUE), S_OK) << TakeErrorText();
  CComPtr<IAvailableBaseChannels> places;
  ASSERT_EQ(device_->get_AvailableBaseChannels(&places), S_OK);
  ASSERT_EQ(places->put_AnalogIOType(aiotDirectIn), S_OK);
  CComPtr<IBaseChannel> place;
  ASSERT_EQ(places->get_Item(1, &place), S_OK) << TakeErrorText();
  DeviceBaseChannel base{};
  ASSERT_EQ(place->get_BaseChannel(&base), S_OK);
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> input;
  ASSERT_EQ(inputs->Add(aitDirect, base, Missing(), &input), S_OK) << TakeErrorText();
  ASSERT_EQ(input->AddToScanList(), S_OK) << TakeErrorText();
  RunAndFetch(1);
}

}  // namespace
}  // namespace devices_test
