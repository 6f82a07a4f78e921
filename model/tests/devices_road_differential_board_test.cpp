// The boards whose differential mode only the device sets (the Ostrane ISA
// boards and the PC cards): set before or after a direct input is added,
// the mode reaches the input, is saved with the device, comes back from
// the file whole, and the loaded acquisition runs on the default machine's
// board of that type, bringing its input back at its level.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

#include "acquisition_load_check.h"
#include "devices_road_fixture.h"
#include "quendo/devices.h"
#include "quendo/direct_inputs.h"
#include "sim/isa_board.h"
#include "sim/pc_card.h"

namespace devices_test {
namespace {

using acquisition_test::SavedAcquisitionText;

// Reaches the mode through the model's own interface. Each instantiation has the same signature,
// so the board table can hold it as a plain function pointer; the device passed must offer Model.
template <class Model>
HRESULT PutDifferential(IDevice* device, VARIANT_BOOL on) {
  return CComPtr<IDevice>(device).As<Model>()->put_DifferentialMode(on);
}
template <class Model>
VARIANT_BOOL Differential(IDevice* device) {
  // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0): a getter that succeeds without writing cannot
  // pass for a single-ended board.
  VARIANT_BOOL on = 7;
  EXPECT_EQ(CComPtr<IDevice>(device).As<Model>()->get_DifferentialMode(&on), S_OK);
  return on;
}

// What a held input 0 reads on the board of the default machine, and how
// the test holds it there.
struct Installed {
  // The name AddByName finds the board under.
  const char* name;
  // Looks the simulated device up when called, not when the table is built.
  std::function<void()> hold;
  float volts;
  float tolerance;
};

// One board type with the two calls that set and read its mode, bound to that type's interface.
struct BoardCase {
  const char* name;
  DeviceType type;
  HRESULT (*put)(IDevice*, VARIANT_BOOL);
  VARIANT_BOOL (*get)(IDevice*);
  const Installed* installed;  // null: the default machine has none of the type
};

const Installed kIsaBoard{"IsaBoard",
                          [] { DeviceOfMachine<sim::OstraneIsaBoard>().setInputSignal(0, sim::InputSignal{.level = 16384}); },
                          2.5f, 0.001f};
const Installed kPcCard{"VyxPCCard0", [] { DeviceOfMachine<sim::PcCard>().setInputVolts(0, 2.5); }, 2.5f, 0.002f};

// Two of the six types are installed and go on to a run; the other four stop after the round trip
// through the file.
const BoardCase kBoards[] = {
    {"Ostrane100", dtOstrane100, &PutDifferential<IOstrane100>, &Differential<IOstrane100>, nullptr},
    {"Ostrane112", dtOstrane112, &PutDifferential<IOstrane112>, &Differential<IOstrane112>, nullptr},
    {"Ostrane200", dtOstrane200, &PutDifferential<IOstrane200>, &Differential<IOstrane200>, &kIsaBoard},
    {"Ostrane216", dtOstrane216, &PutDifferential<IOstrane216>, &Differential<IOstrane216>, nullptr},
    {"Vyx112", dtVyx112, &PutDifferential<IVyx112>, &Differential<IVyx112>, nullptr},
    {"Vyx216", dtVyx216, &PutDifferential<IVyx216>, &Differential<IVyx216>, &kPcCard},
};

struct DifferentialCase {
  // Points into kBoards, whose static storage outlives the test parameters.
  const BoardCase* board;
  bool setAfterInput;
};

class DifferentialBoardTest : public RoadAcquisitionTest, public ::testing::WithParamInterface<DifferentialCase> {
 protected:
  void ReleaseDevices() override { device_.Release(); }

  CComBSTR File(const char* name) const { return CComBSTR::FromUtf8((folder_ / name).string()); }

  // The direct input on base channel 0 of the acquisition's first device.
  static CComPtr<IDirectAIChannel> FirstChannel(IAcq* acq, CComPtr<IDevice>& device) {
    CComPtr<IDevices> devices;
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> input;
    CComPtr<IInputChannels> channels;
    CComPtr<IInputChannel> channel;
    // Walks from the first device to its first input and that input's first channel, counting from
    // 1. The chain stops at the first failure, so no later call goes through a pointer that was
    // never filled, and the caller gets null. The device stays in the caller's pointer for reading
    // the board's mode.
    if (acq->get_Devices(&devices) != S_OK || devices->get_Item(1, &device) != S_OK ||
        device->get_AnalogInputs(&inputs) != S_OK || inputs->get_Item(1, &input) != S_OK ||
        input->get_Channels(&channels) != S_OK || channels->get_Item(1, &channel) != S_OK)
      return {};
    return channel.As<IDirectAIChannel>();
  }

  CComPtr<IDevice> device_;
};

TEST_P(DifferentialBoardTest, TheModeComesBackFromTheFileAndTheBoardRuns) {
  const BoardCase& board = *GetParam().board;
  // An installed board is added by name, which ties the device to the unit the run below uses; the
  // others can only be added by type.
  if (board.installed) {
    ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(board.installed->name), Missing(), &device_), S_OK)
        << TakeErrorText();
  } else {
    ASSERT_EQ(devices_->Add(board.type, Missing(), &device_), S_OK) << TakeErrorText();
  }
  // Set first, the mode has to be picked up by an input that does not exist yet; set last, it has
  // to be passed on to one that does.
  if (!GetParam().setAfterInput) {
    ASSERT_EQ(board.put(device_, VARIANT_TRUE), S_OK) << TakeErrorText();
  }
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> input;
  ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &input), S_OK) << TakeErrorText();
  ASSERT_EQ(input->AddToScanList(), S_OK) << TakeErrorText();
  if (GetParam().setAfterInput) {
    ASSERT_EQ(board.put(device_, VARIANT_TRUE), S_OK) << TakeErrorText();
  }

  CComPtr<IDevice> device;
  CComPtr<IDirectAIChannel> channel = FirstChannel(acq_, device);
  ASSERT_TRUE(channel);
  VARIANT_BOOL on = VARIANT_FALSE;
  ASSERT_EQ(channel->get_DifferentialMode(&on), S_OK);
  EXPECT_TRUE(on) << "the input follows its board's mode";

  // Index 1 is the fixture's acquisition. The loaded one joins the same system as number 2, which
  // is how it is saved again below.
  ASSERT_EQ(system_->SaveAcq(1, File("board.xml")), S_OK) << TakeErrorText();
  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(File("board.xml"), &loaded), S_OK) << TakeErrorText();
  CComPtr<IDevice> loadedDevice;
  CComPtr<IDirectAIChannel> loadedChannel = FirstChannel(loaded, loadedDevice);
  ASSERT_TRUE(loadedChannel);
  EXPECT_TRUE(board.get(loadedDevice)) << "the board comes back differential";
  on = VARIANT_FALSE;
  ASSERT_EQ(loadedChannel->get_DifferentialMode(&on), S_OK);
  EXPECT_TRUE(on) << "its input comes back differential";
  ASSERT_EQ(system_->SaveAcq(2, File("again.xml")), S_OK) << TakeErrorText();
  // Saving what was loaded must give the same text, so a setting lost or altered on the way shows
  // up even if no check names it.
  EXPECT_EQ(SavedAcquisitionText(folder_ / "board.xml"), SavedAcquisitionText(folder_ / "again.xml"));

  if (!board.installed) return;
  // The loaded acquisition alone holds the board.
  device.Release();
  device_.Release();
  // Takes the first acquisition out of the system, leaving the loaded one.
  ASSERT_EQ(system_->RemoveByIndex(1), S_OK);
  acq_->Abort();
  acq_ = loaded;
  // Both still belong to the first acquisition. Without fetching them anew from the loaded one,
  // the scan rate below would be set on the wrong configuration.
  store_.Release();
  config_.Release();
  ASSERT_EQ(acq_->get_DataStore(&store_), S_OK);
  ASSERT_EQ(acq_->get_Config(&config_), S_OK);
  board.installed->hold();
  // Fast enough that the PC card's FIFO passes its threshold before long.
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
  // The scan list is not rebuilt after loading: the input is scanned because its place in the list
  // came back from the file.
  for (const float value : RunAndFetch(1)) ASSERT_NEAR(value, board.installed->volts, board.installed->tolerance);
}

// Pairs each of the six boards with both orders, twelve cases in all. The loop variable has to be
// a reference: the address of a copy would dangle once its pass ended.
std::vector<DifferentialCase> AllCases() {
  std::vector<DifferentialCase> cases;
  for (const BoardCase& board : kBoards) {
    cases.push_back({&board, false});
    cases.push_back({&board, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Boards, DifferentialBoardTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<DifferentialCase>& info) {
                           // Gives names such as Vyx216_SetAfterTheInput. The board's name and the
                           // order together keep them unique, as gtest requires.
                           return std::string(info.param.board->name) +
                                  (info.param.setAfterInput ? "_SetAfterTheInput" : "_SetBeforeTheInput");
                         });

class BoardFileTest : public RoadAcquisitionTest {};

// A file of an earlier version, whose device element carries no mode,
// loads as it did: a single-ended board.
TEST_F(BoardFileTest, ABoardSavedWithoutItsModeLoadsSingleEnded) {
  CComPtr<IDevice> device;
  ASSERT_EQ(devices_->Add(dtVyx112, Missing(), &device), S_OK) << TakeErrorText();
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> input;
  ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &input), S_OK) << TakeErrorText();
  const std::filesystem::path saved = folder_ / "board.xml";
  ASSERT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8(saved.string())), S_OK) << TakeErrorText();
  std::string text;
  {
    // The block closes the file before it is written again below.
    std::ifstream in(saved, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The leading space goes with the attribute, so the ones around it stay separated by a single
  // space.
  const std::string attribute = " DifferentialMode=\"0\"";
  // The trailing space keeps the search from stopping at an element whose name merely begins with
  // Device, such as a Devices list.
  const std::size_t device_at = text.find("<Device ");
  const std::size_t at = text.find(attribute, device_at);
  // Also fails when the attribute is absent: find then gives npos, the largest value, which is
  // less than nothing. An attribute that belongs to a later element lies past the closing bracket
  // and fails too.
  ASSERT_LT(at, text.find('>', device_at)) << "the device element carries its mode";
  text.erase(at, attribute.size());
  // The temporary stream is flushed and closed at the end of this statement, before LoadAcq opens
  // the file.
  std::ofstream(saved, std::ios::binary | std::ios::trunc) << text;
  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(CComBSTR::FromUtf8(saved.string()), &loaded), S_OK) << TakeErrorText();
  CComPtr<IDevices> devices;
  CComPtr<IDevice> loadedDevice;
  ASSERT_EQ(loaded->get_Devices(&devices), S_OK);
  ASSERT_EQ(devices->get_Item(1, &loadedDevice), S_OK);
  EXPECT_FALSE(Differential<IVyx112>(loadedDevice));
}

}  // namespace
}  // namespace devices_test
