// Files of a form an earlier version wrote, and files this version writes
// after a client took apart what a device brings with it, open again: a
// board whose differential mode was saved on its direct inputs alone, a
// Tqm40 or Tqm41 whose internal card was removed and its base channel used,
// or put back after other inputs (its inputs and scan list come back in the
// saved order).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <tuple>
#include <utility>
#include <vector>

#include "acquisition_load_check.h"
#include "acquisition_test_support.h"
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

// What a unit's inputs and scan list are: each input's type and base
// channel in order, and the names of the scanned channels in scan order.
struct UnitLayout {
  std::vector<std::pair<LONG, LONG>> inputs;
  std::vector<std::string> scanned;
  bool operator==(const UnitLayout&) const = default;
};

UnitLayout LayoutOf(IAcq* acq, IDevice* device) {
  UnitLayout layout;
  CComPtr<IAnalogInputs> inputs;
  LONG count = 0;
  EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
  EXPECT_EQ(inputs->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IAnalogInput> input;
    AnalogInputType type = aitUnknown;
    DeviceBaseChannel base = dbcUnknown;
    EXPECT_EQ(inputs->get_Item(i, &input), S_OK);
    EXPECT_EQ(input->get_AnalogInputType(&type), S_OK);
    EXPECT_EQ(input->get_BaseChannel(&base), S_OK);
    layout.inputs.emplace_back(type, base);
  }
  const CComPtr<IScanList> list = acquisition_test::ScanListOf(acq);
  EXPECT_EQ(list->get_Count(&count), S_OK);
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IScannable> channel;
    EXPECT_EQ(list->get_Item(i, &channel), S_OK);
    layout.scanned.push_back(acquisition_test::NameOf(channel.As<IVyxBase>()));
  }
  return layout;
}

std::ostream& operator<<(std::ostream& out, const UnitLayout& layout) {
  out << "inputs";
  for (const auto& [type, base] : layout.inputs) out << " " << type << "@" << base;
  out << "; scanned";
  for (const std::string& name : layout.scanned) out << " " << name;
  return out;
}

// How a unit's inputs are laid out before it is saved: whether its internal
// card stays first, and which of that card's channels are scanned (after
// the first channel of every input, in the inputs' order).
struct LayoutCase {
  const char* name;
  bool keepInternal;
  std::vector<LONG> moreCardChannels;
};

class TqmOrderTest : public EarlierFileTest,
                     public ::testing::WithParamInterface<std::tuple<UnitCase, LayoutCase>> {};

// Direct inputs on base channels 1 to 3 and a Pxm84 on base channel 0,
// either the unit's own card first or one put back after them; every
// scanned channel named after its input and channel number. Loaded, the
// unit has the same inputs in the same order and scans the same channels
// in the same order; saved again, the file is the same.
TEST_P(TqmOrderTest, AUnitsInputsAndScanListComeBackInTheSavedOrder) {
  const auto& [unitCase, layoutCase] = GetParam();
  CComPtr<IDevice> unit;
  ASSERT_EQ(devices_->Add(unitCase.type, Missing(), &unit), S_OK) << TakeErrorText();
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(unit->get_AnalogInputs(&inputs), S_OK);
  if (!layoutCase.keepInternal) {
    ASSERT_EQ(inputs->RemoveAll(), S_OK) << TakeErrorText();
  }
  for (DeviceBaseChannel base : {dbcVyxChannel1, dbcVyxChannel2, dbcVyxChannel3}) {
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(inputs->Add(aitDirect, base, Missing(), &input), S_OK) << TakeErrorText();
  }
  if (!layoutCase.keepInternal) {
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(inputs->Add(aitPxm84, dbcVyxChannel0, Missing(), &card), S_OK) << TakeErrorText();
  }
  LONG count = 0;
  ASSERT_EQ(inputs->get_Count(&count), S_OK);
  ASSERT_EQ(count, 4);
  LONG cardIndex = 0;
  const auto channel = [&](LONG input, LONG number) {
    CComPtr<IAnalogInput> expansion;
    CComPtr<IInputChannels> channels;
    CComPtr<IInputChannel> found;
    EXPECT_EQ(inputs->get_Item(input, &expansion), S_OK);
    AnalogInputType type = aitUnknown;
    EXPECT_EQ(expansion->get_AnalogInputType(&type), S_OK);
    if (type == aitPxm84) cardIndex = input;
    EXPECT_EQ(expansion->get_Channels(&channels), S_OK);
    EXPECT_EQ(channels->get_Item(number, &found), S_OK);
    EXPECT_EQ(found->put_Name(CComBSTR::FromUtf8("e" + std::to_string(input) + "c" + std::to_string(number))), S_OK);
    return found;
  };
  for (LONG input = 1; input <= 4; ++input) ASSERT_EQ(channel(input, 1)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_NE(cardIndex, 0);
  for (LONG number : layoutCase.moreCardChannels)
    ASSERT_EQ(channel(cardIndex, number)->AddToScanList(), S_OK) << TakeErrorText();

  const UnitLayout before = LayoutOf(acq_, unit);
  ASSERT_EQ(before.scanned.size(), 4 + layoutCase.moreCardChannels.size());
  EXPECT_EQ(before.scanned.front(), "e1c1");
  const std::filesystem::path file = Saved("unit.xml");
  CComPtr<IAcq> loaded;
  ASSERT_EQ(Load(file, loaded), S_OK) << TakeErrorText();
  const CComPtr<IDevice> device = FirstDevice(loaded);
  ASSERT_TRUE(device);
  EXPECT_EQ(LayoutOf(loaded, device), before);
  const std::filesystem::path again = folder_ / "again.xml";
  ASSERT_EQ(system_->SaveAcq(2, CComBSTR::FromUtf8(again.string())), S_OK) << TakeErrorText();
  EXPECT_EQ(SavedAcquisitionText(again), SavedAcquisitionText(file));
}

const LayoutCase kLayouts[] = {
    {"CardPutBackLast", false, {}},
    {"CardPutBackLastWithMoreOfItsChannels", false, {2, 9, 16}},
    {"OwnCardFirst", true, {2, 16}},
};

INSTANTIATE_TEST_SUITE_P(Units, TqmOrderTest,
                         ::testing::Combine(::testing::Values(UnitCase{"Tqm40", dtTqm40}, UnitCase{"Tqm41", dtTqm41}),
                                            ::testing::ValuesIn(kLayouts)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Units, TqmFileTest, ::testing::Values(UnitCase{"Tqm40", dtTqm40}, UnitCase{"Tqm41", dtTqm41}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devices_test
