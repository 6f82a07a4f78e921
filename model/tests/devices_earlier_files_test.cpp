// Files of a form an earlier version wrote, and files this version writes
// after a client took apart what a device brings with it, open again: a
// board whose differential mode was saved on its direct inputs alone, a
// Tqm40 or Tqm41 whose internal card was removed and its base channel used.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "acquisition_load_check.h"
#include "devices_road_fixture.h"
#include "quendo/devices.h"
#include "quendo/direct_inputs.h"

namespace devices_test {
namespace {

using acquisition_test::SavedAcquisitionText;

class EarlierFileTest : public RoadAcquisitionTest {
 protected:
  std::filesystem::path Saved(const char* name) {
    const std::filesystem::path file = folder_ / name;
    EXPECT_EQ(system_->SaveAcq(1, CComBSTR::FromUtf8(file.string())), S_OK) << TakeErrorText();
    return file;
  }
  static std::string Text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Rewrite(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  HRESULT Load(const std::filesystem::path& file, CComPtr<IAcq>& loaded) {
    return system_->LoadAcq(CComBSTR::FromUtf8(file.string()), &loaded);
  }
  static CComPtr<IDevice> FirstDevice(IAcq* acq) {
    CComPtr<IDevices> devices;
    CComPtr<IDevice> device;
    if (acq->get_Devices(&devices) != S_OK || devices->get_Item(1, &device) != S_OK) return {};
    return device;
  }
  static CComPtr<IInputChannel> ChannelOf(IDevice* device, LONG input) {
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> expansion;
    CComPtr<IInputChannels> channels;
    CComPtr<IInputChannel> channel;
    if (device->get_AnalogInputs(&inputs) != S_OK || inputs->get_Item(input, &expansion) != S_OK ||
        expansion->get_Channels(&channels) != S_OK || channels->get_Item(1, &channel) != S_OK)
      return {};
    return channel;
  }
};

// ---- differential boards ----

// The board's own DifferentialMode, through its model's interface.
template <class Model>
HRESULT PutDifferential(IDevice* device, VARIANT_BOOL on) {
  return CComPtr<IDevice>(device).As<Model>()->put_DifferentialMode(on);
}
template <class Model>
HRESULT GetDifferential(IDevice* device, VARIANT_BOOL* on) {
  return CComPtr<IDevice>(device).As<Model>()->get_DifferentialMode(on);
}

struct BoardCase {
  const char* name;
  DeviceType type;
  HRESULT (*put)(IDevice*, VARIANT_BOOL);
  HRESULT (*get)(IDevice*, VARIANT_BOOL*);
};
#define QUENDO_BOARD(model) \
  BoardCase { #model, dt##model, &PutDifferential<I##model>, &GetDifferential<I##model> }
const BoardCase kBoards[] = {QUENDO_BOARD(Ostrane100), QUENDO_BOARD(Ostrane112), QUENDO_BOARD(Ostrane200),
                             QUENDO_BOARD(Ostrane216), QUENDO_BOARD(Vyx112),     QUENDO_BOARD(Vyx216)};
#undef QUENDO_BOARD

class EarlierBoardFileTest : public EarlierFileTest, public ::testing::WithParamInterface<BoardCase> {};

// The earlier version saved a board's differential mode on its direct
// inputs alone: the board comes back differential, and saves as this
// version writes it.
TEST_P(EarlierBoardFileTest, ABoardWhoseInputsAloneSayDifferentialLoadsDifferential) {
  CComPtr<IDevice> board;
  ASSERT_EQ(devices_->Add(GetParam().type, Missing(), &board), S_OK) << TakeErrorText();
  ASSERT_EQ(GetParam().put(board, VARIANT_TRUE), S_OK) << TakeErrorText();
  AddDirect(board, dbcVyxChannel0, rtBipolar5);
  AddDirect(board, dbcVyxChannel3, rtBipolar5);
  const std::filesystem::path file = Saved("board.xml");
  const std::string written = SavedAcquisitionText(file);
  std::string text = Text(file);
  const std::string attribute = " DifferentialMode=\"1\"";
  const std::size_t deviceAt = text.find("<Device ");
  const std::size_t at = text.find(attribute, deviceAt);
  ASSERT_LT(at, text.find('>', deviceAt)) << "the device element carries its mode";
  text.erase(at, attribute.size());
  ASSERT_NE(text.find(attribute), std::string::npos) << "the inputs carry it";
  Rewrite(file, text);

  CComPtr<IAcq> loaded;
  ASSERT_EQ(Load(file, loaded), S_OK) << TakeErrorText();
  const CComPtr<IDevice> device = FirstDevice(loaded);
  ASSERT_TRUE(device);
  VARIANT_BOOL on = VARIANT_FALSE;
  ASSERT_EQ(GetParam().get(device, &on), S_OK);
  EXPECT_TRUE(on) << "the board comes back differential";
  for (LONG input : {1, 2}) {
    on = VARIANT_FALSE;
    ASSERT_EQ(ChannelOf(device, input).As<IDirectAIChannel>()->get_DifferentialMode(&on), S_OK);
    EXPECT_TRUE(on) << "input " << input;
  }
  const std::filesystem::path again = folder_ / "again.xml";
  ASSERT_EQ(system_->SaveAcq(2, CComBSTR::FromUtf8(again.string())), S_OK) << TakeErrorText();
  EXPECT_EQ(SavedAcquisitionText(again), written);
}

INSTANTIATE_TEST_SUITE_P(Boards, EarlierBoardFileTest, ::testing::ValuesIn(kBoards),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the Tqm40 and Tqm41 ----

struct UnitCase {
  const char* name;
  DeviceType type;
};

class TqmFileTest : public EarlierFileTest, public ::testing::WithParamInterface<UnitCase> {};

// Its internal Pxm84 removed, a Tqm takes direct inputs on base channels 0
// to 3; what it saves so loads, and saves again the same.
TEST_P(TqmFileTest, AUnitWhoseInternalCardGaveWayToDirectInputsLoads) {
  CComPtr<IDevice> unit;
  ASSERT_EQ(devices_->Add(GetParam().type, Missing(), &unit), S_OK) << TakeErrorText();
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(unit->get_AnalogInputs(&inputs), S_OK);
  LONG count = 0;
  ASSERT_EQ(inputs->get_Count(&count), S_OK);
  ASSERT_EQ(count, 1) << "the internal Pxm84";
  ASSERT_EQ(inputs->RemoveByIndex(1), S_OK) << TakeErrorText();
  for (DeviceBaseChannel base : {dbcVyxChannel0, dbcVyxChannel1, dbcVyxChannel2, dbcVyxChannel3}) {
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(inputs->Add(aitDirect, base, Missing(), &input), S_OK) << TakeErrorText();
  }
  const std::filesystem::path file = Saved("unit.xml");
  CComPtr<IAcq> loaded;
  ASSERT_EQ(Load(file, loaded), S_OK) << TakeErrorText();
  const CComPtr<IDevice> device = FirstDevice(loaded);
  ASSERT_TRUE(device);
  CComPtr<IAnalogInputs> loadedInputs;
  ASSERT_EQ(device->get_AnalogInputs(&loadedInputs), S_OK);
  ASSERT_EQ(loadedInputs->get_Count(&count), S_OK);
  ASSERT_EQ(count, 4);
  for (LONG i = 1; i <= 4; ++i) {
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(loadedInputs->get_Item(i, &input), S_OK);
    AnalogInputType type = aitUnknown;
    DeviceBaseChannel base = dbcUnknown;
    ASSERT_EQ(input->get_AnalogInputType(&type), S_OK);
    ASSERT_EQ(input->get_BaseChannel(&base), S_OK);
    EXPECT_EQ(type, aitDirect);
    EXPECT_EQ(base, static_cast<DeviceBaseChannel>(i - 1));
  }
  const std::filesystem::path again = folder_ / "again.xml";
  ASSERT_EQ(system_->SaveAcq(2, CComBSTR::FromUtf8(again.string())), S_OK) << TakeErrorText();
  EXPECT_EQ(SavedAcquisitionText(again), SavedAcquisitionText(file));
}

INSTANTIATE_TEST_SUITE_P(Units, TqmFileTest, ::testing::Values(UnitCase{"Tqm40", dtTqm40}, UnitCase{"Tqm41", dtTqm41}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devices_test
