// The Tremolux units in the object model over the recording hardware fake:
// the unit's own settings, the expansion tree read from the unit, the option
// modules with their ranges and arm-time check, the Tqm14, Tqm16 and Tqm18
// modules with what they send, the Tqm16 calibration file, and the saved
// form of every setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analog_inputs_test_support.h"
#include "quendo/counters_timers.h"
#include "quendo/digital_io.h"
#include "quendo/modules_tqm.h"

namespace tremolux_test {
namespace {

using devices_test::Missing;
using devices_test::TakeErrorText;

// The unit codes are what the hardware fake lists for its two devices. kHandle matches the 7 seen
// in recorded calls such as "info 7 9 2" and "disarm 7"; the recorded option lines carry no
// handle, so they start with the hardware channel.
constexpr LONG kTremolux516Code = 12;
constexpr LONG kTremolux512Code = 11;
constexpr LONG kHandle = 7;

class TremoluxTest : public analog_inputs_test::AnalogInputsFixture {
 protected:
  // Two units are listed because the tests add both /516 and /512 devices. They are put in place
  // through this hook, not in SetUp, whose first step is the base class's own set-up.
  void BeforeBuild() override {
    hardware_.devices = {{"Unit", kTremolux516Code}, {"Unit512", kTremolux512Code}};
  }
  // The base set-up runs first because AddDevice and InputsOf come from it. A failed ASSERT here
  // keeps the test body from running, so the tests can use unit_ and tremolux_ without checking
  // them again.
  void SetUp() override {
    AnalogInputsFixture::SetUp();
    unit_ = AddDevice(dtTremolux516);
    ASSERT_NE(unit_, nullptr);
    ASSERT_EQ(unit_.QueryInterface(&tremolux_), S_OK);
    // The process id and the test name make the folder unique, so test processes running side by
    // side do not overwrite each other's calibration and save files.
    folder_ = std::filesystem::temp_directory_path() /
              ("tremolux_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // Undoes SetUp in reverse: the pending error object and the two device pointers go before the
  // base class takes down what they belong to.
  void TearDown() override {
    SetErrorInfo(0, nullptr);
    tremolux_.Release();
    unit_.Release();
    std::filesystem::remove_all(folder_);
    AnalogInputsFixture::TearDown();
  }

  CComPtr<IAnalogInputs> Inputs() { return InputsOf(unit_); }
  // Adds a module on the expansion port at a zero-based position, handed over as a VARIANT. A
  // failure is only recorded by EXPECT, so the caller carries on with whatever pointer Add left,
  // normally a null one.
  CComPtr<IAnalogInput> AddModule(AnalogInputType type, LONG position) {
    CComPtr<IAnalogInput> module;
    EXPECT_EQ(Inputs()->Add(type, dbcTremoluxExpansionPort, CComVariant(position), &module), S_OK) << TakeErrorText();
    return module;
  }
  // Fetches a channel by its one-based index and asks it for the interface I, so one helper serves
  // plain, direct, Tqm14, Tqm16 and Tqm18 channels.
  template <class I>
  static CComPtr<I> Channel(IAnalogInput* module, LONG index) {
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(module->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(index, &channel), S_OK);
    return channel.As<I>();
  }
  // The calls recorded from `from` on that start with `prefix`.
  std::vector<std::string> Calls(std::size_t from, const std::string& prefix = "") {
    std::vector<std::string> picked;
    // With a start position of 0, rfind can match only at the beginning of the string, which makes
    // it a starts-with test. The empty default prefix therefore picks every call from the given
    // index on.
    for (std::size_t i = from; i < hardware_.calls.size(); ++i)
      if (hardware_.calls[i].rfind(prefix, 0) == 0) picked.push_back(hardware_.calls[i]);
    return picked;
  }
  CComBSTR PathOf(const std::string& name) const { return CComBSTR::FromUtf8((folder_ / name).string()); }
  // Creates the file or replaces its old content. The ASSERTs leave only this helper, not the test
  // that called it; an empty vector skips fwrite, as its data pointer may be null.
  void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) const {
    std::FILE* file = std::fopen((folder_ / name).string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
  }

  CComPtr<IDevice> unit_;
  CComPtr<ITremolux> tremolux_;
  std::filesystem::path folder_;
};

// ---- the unit ----

struct SettingCase {
  const char* name;
  DeviceType type;
  // The one call under test, given the freshly added device.
  std::function<HRESULT(ITremolux*)> put;
  HRESULT result;
  // The expected error text, empty for a call that succeeds.
  std::string text;
};

// Table test: a row adds a new device of its type, makes one call on it and compares both the
// HRESULT and the error text, so no row depends on a setting made by an earlier one.
TEST_F(TremoluxTest, UnitSettingsTakeTheirRangeAndRefuseTheRestWithTheirTexts) {
  // These helpers take the value now and return a function that takes the device later, which lets
  // a table row read as a setting and its value.
  const auto option = [](TremoluxOption v) { return [v](ITremolux* t) { return t->put_Option(v); }; };
  const auto rate = [](FLOAT v) { return [v](ITremolux* t) { return t->put_PreStartScanRate(v); }; };
  const auto divisor = [](LONG v) {
    return [v](ITremolux* t) {
      // The divisor sits on two separate interfaces. A device that answers to ITremolux512A is
      // handled here; the others go on to ITremolux516, so that query must succeed for any other
      // type used with this helper.
      if (const CComPtr<ITremolux512A> a = CComPtr<ITremolux>(t).As<ITremolux512A>()) return a->put_ExternalClockDivisor(v);
      return CComPtr<ITremolux>(t).As<ITremolux516>()->put_ExternalClockDivisor(v);
    };
  };
  // The device's check of an analog input's place.
  const auto input = [](AnalogInputType type, DeviceBaseChannel base) {
    // Goes straight to the device's internal check without adding an input. The position is fixed
    // at dmpPosition0, so the rows vary only the input type and the base channel.
    return [type, base](ITremolux* t) {
      return CComPtr<ITremolux>(t).As<_IIntDevice>()->ValidateAIParameters(type, base, dmpPosition0);
    };
  };
  // The lower bound is exclusive and the upper one inclusive: 0 is refused with this text while
  // 1e9 is accepted. 1e9 is exact in a FLOAT, so that row really sits on the limit.
  const std::string rateText = "PreStartScanRate must be between 0 and 1000Mhz";
  const std::string optionText = "The specified option setting is not valid for this device or expansion.";
  // Option values fail in two ways. A number such as 5 or 7 gives VYX_E_INVALID_VALUE, while a
  // known option that does not suit the device gives VYX_E_NOT_SUPPORTED_BY_DEVICE. The same value
  // can differ by device: trxoNone is accepted on the /512 and refused on the /512H.
  const SettingCase cases[] = {
      {"pre-start rate 1e9", dtTremolux516, rate(1e9f), S_OK, ""},
      {"pre-start rate 0", dtTremolux516, rate(0.0f), VYX_E_RATE_OUT_OF_RANGE, rateText},
      {"pre-start rate -1", dtTremolux516, rate(-1.0f), VYX_E_RATE_OUT_OF_RANGE, rateText},
      {"pre-start rate 1.5e9", dtTremolux516, rate(1.5e9f), VYX_E_RATE_OUT_OF_RANGE, rateText},
      {"option none on the /512", dtTremolux512, option(trxoNone), S_OK, ""},
      {"option PGA on the /512", dtTremolux512, option(trxoPGA), VYX_E_NOT_SUPPORTED_BY_DEVICE, optionText},
      {"option 7 on the /512", dtTremolux512, option(static_cast<TremoluxOption>(7)), VYX_E_INVALID_VALUE,
       "Invalid value of Option property"},
      {"option none on the /512H", dtTremolux512H, option(trxoNone), VYX_E_NOT_SUPPORTED_BY_DEVICE, optionText},
      {"option 5 on the /516", dtTremolux516, option(static_cast<TremoluxOption>(5)), VYX_E_INVALID_VALUE,
       "Invalid value of Option property"},
      {"divisor 255", dtTremolux516, divisor(255), S_OK, ""},
      {"divisor 256", dtTremolux516, divisor(256), VYX_E_OUT_OF_RANGE,
       "The clock divider for the Tremolux516 must be between 1 and 255."},
      {"divisor 0 on the /512A", dtTremolux512A, divisor(0), VYX_E_OUT_OF_RANGE,
       "The clock divider for the Tremolux516 must be between 1 and 255."},
      {"a direct input on the expansion port", dtTremolux516, input(aitDirect, dbcTremoluxExpansionPort),
       VYX_E_INVALID_VALUE, "Tremolux direct channels must be between 1 and 8."},
      {"a Tqm10A on a direct channel", dtTremolux516, input(aitTqm10A, dbcTremoluxChannel3), VYX_E_DEVICE_INFO,
       "Tremolux expansion modules can only be attached to the expansion port on the rear on the machine."},
  };
  // A success row expects an empty text even straight after a refused row, so no error text may
  // carry over from one row to the next.
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<ITremolux> device = AddDevice(c.type).As<ITremolux>();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(c.put(device), c.result);
    EXPECT_EQ(TakeErrorText(), c.text);
  }
  // The initial values, and a refused put leaves the value alone.
  FLOAT prestart = 0.0f;
  EXPECT_EQ(AddDevice(dtTremolux512).As<ITremolux>()->put_PreStartScanRate(0.0f), VYX_E_RATE_OUT_OF_RANGE);
  EXPECT_EQ(tremolux_->get_PreStartScanRate(&prestart), S_OK);
  EXPECT_FLOAT_EQ(prestart, 100.0f);
  TremoluxOption fitted = trxoNone;
  EXPECT_EQ(tremolux_->get_Option(&fitted), S_OK);
  EXPECT_EQ(fitted, trxoPGA);
  // The /512H reports trxoNone from the start, although the table above shows that putting
  // trxoNone on it is refused.
  EXPECT_EQ(AddDevice(dtTremolux512H).As<ITremolux>()->get_Option(&fitted), S_OK);
  EXPECT_EQ(fitted, trxoNone);
  // The text of the refused pre-start rate was not taken, so the error object is cleared here.
  SetErrorInfo(0, nullptr);
}

TEST_F(TremoluxTest, TheOptionRebuildsTheDirectChannelsAndTheirFilterFollowsTheGroup) {
  std::vector<CComPtr<ITrxDirectAIChannel>> direct;
  // Adds one direct input per base channel, relying on the eight enum values being consecutive. A
  // direct input has its channel at index 1, so direct[i] belongs to base channel i + 1.
  for (LONG base = dbcTremoluxChannel1; base <= dbcTremoluxChannel8; ++base) {
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(Inputs()->Add(aitDirect, static_cast<DeviceBaseChannel>(base), Missing(), &input), S_OK);
    direct.push_back(Channel<ITrxDirectAIChannel>(input, 1));
  }
  // This module has an option of its own and serves as the control: changing the unit's option
  // must not alter its ranges.
  const CComPtr<IAnalogInput> tqm10h = AddModule(aitTqm10H, 0);
  // The comparison includes the order of the ranges. Both lists have seven entries and share the
  // first four; with a filter card the three unipolar ranges give way to three smaller bipolar
  // ones.
  const std::vector<RangeType> none = {rtBipolar10,  rtBipolar5,  rtBipolar2, rtBipolar1,
                                       rtUnipolar10, rtUnipolar4, rtUnipolar2};
  const std::vector<RangeType> filter = {rtBipolar10,  rtBipolar5,   rtBipolar2,  rtBipolar1,
                                         rtBipolar0_5, rtBipolar0_2, rtBipolar0_1};
  EXPECT_EQ(RangeTypes(direct[0].As<IInputChannel>()), none);
  // Without a filter card the filter settings are refused.
  EXPECT_EQ(direct[5]->put_PortFilterType(oftLinear), VYX_E_PRECONDITION);
  EXPECT_EQ(TakeErrorText(),
            "You must first install a Tqm12 or Tqm13, and set the corresponding Option property, to enable this "
            "property.");
  // The channel pointers were taken before this put and are read again after it, so the channels a
  // client already holds must show the new ranges.
  ASSERT_EQ(tremolux_->put_Option(trxoTqm13), S_OK);
  for (const auto& channel : direct) EXPECT_EQ(RangeTypes(channel.As<IInputChannel>()), filter);
  EXPECT_EQ(RangeTypes(Channel<IInputChannel>(tqm10h, 1)), none);  // the module keeps its own option
  // The type reaches the channels of the same half; the cutoff is limited by it.
  ASSERT_EQ(direct[5]->put_PortFilterType(oftLinear), S_OK);
  // The put succeeds although 120000 is above the limit; the value is clamped to 50000 and not
  // refused, as the loop below reads back.
  ASSERT_EQ(direct[5]->put_PortFilterCutoff(120000.0f), S_OK);
  // direct[5] is the sixth channel, so its settings must show on indexes 4 to 7, while indexes 0
  // to 3 keep the initial elliptic type and 400 cutoff.
  for (std::size_t i = 0; i < direct.size(); ++i) {
    OptionFilterType type = oftElliptic;
    FLOAT cutoff = 0.0f;
    ASSERT_EQ(direct[i]->get_PortFilterType(&type), S_OK);
    ASSERT_EQ(direct[i]->get_PortFilterCutoff(&cutoff), S_OK);
    EXPECT_EQ(type, i >= 4 ? oftLinear : oftElliptic) << i;
    EXPECT_FLOAT_EQ(cutoff, i >= 4 ? 50000.0f : 400.0f) << i;
  }
  // The lower end clamps in the same way: 100 on an elliptic filter is accepted and reads back as
  // 400.
  ASSERT_EQ(direct[0]->put_PortFilterCutoff(100.0f), S_OK);
  FLOAT cutoff = 0.0f;
  ASSERT_EQ(direct[0]->get_PortFilterCutoff(&cutoff), S_OK);
  EXPECT_FLOAT_EQ(cutoff, 400.0f);
  // A type the card lacks is refused before it can reach the unit.
  EXPECT_EQ(direct[0]->put_PortFilterType(static_cast<OptionFilterType>(2)), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid value of FilterType property.");
  // Only the first direct input offers the hardware edge starts.
  for (std::size_t i : {std::size_t{0}, std::size_t{1}}) {
    // A lookup that fails and one that succeeds with a null start both count as "not offered". The
    // failed lookup may leave an error object, which is cleared at the end of each pass.
    CComPtr<IStarts> starts;
    ASSERT_EQ(direct[i]->get_Starts(&starts), S_OK);
    CComPtr<IStart> edge;
    EXPECT_EQ(SUCCEEDED(starts->get_ItemByType(sttHWEdgeRising, &edge)) && edge, i == 0) << i;
    SetErrorInfo(0, nullptr);
  }
}

TEST_F(TremoluxTest, TheExpansionTreeHoldsWhatTheUnitReports) {
  struct TreeCase {
    const char* name;
    // What the unit answers, keyed by hardware channel and info item. The module at position p
    // begins at hardware channel p * 8 + 9, so 9, 17, 25 and 33 are positions 0 to 3. Item 2 tells
    // which module is there and item 3 its option card; channel 1 with item 3 gives the unit's own
    // option.
    std::map<std::pair<LONG, LONG>, DWORD> infos;
    HRESULT result;
    std::vector<std::pair<AnalogInputType, LONG>> modules;  // type and position, after the direct inputs
    // The option the unit must report after the tree is built, or after the attempt has failed.
    TremoluxOption unitOption;
  };
  // In the second case channel 9 answers 20 and 24, which must become a Tqm10H with a Tqm13 card,
  // and channel 17 answers 21, which counts as a Tqm16 just as 14 does in the first case. A 0 for
  // item 2 adds no module. The value 99 matches no module and makes the whole call fail.
  const TreeCase cases[] = {
      // The default machine's unit: a Tqm14 and a Tqm16 on the first two positions, no option card.
      {"the default machine's unit", {{{9, 2}, 11}, {{17, 2}, 14}, {{25, 2}, 0}, {{1, 3}, 0}}, S_OK,
       {{aitTqm14, 0}, {aitTqm16, 1}}, trxoPGA},
      {"a filter card and option modules",
       {{{1, 3}, 7}, {{9, 2}, 20}, {{9, 3}, 24}, {{17, 2}, 21}, {{25, 2}, 22}, {{25, 3}, 0}, {{33, 2}, 0}},
       S_OK, {{aitTqm10H, 0}, {aitTqm16, 1}, {aitTqm10A, 2}}, trxoTqm12},
      {"an unknown module", {{{9, 2}, 99}, {{1, 3}, 0}}, VYX_E_INVALID_VALUE, {}, trxoPGA},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    hardware_.infos = c.infos;
    // The device is added after the fake has its answers, and anew for each case, so no inputs
    // from the previous tree are counted.
    CComPtr<ITremolux> unit = AddDevice(dtTremolux516).As<ITremolux>();
    EXPECT_EQ(unit->GenerateExpansionTree(), c.result);
    // Drops the text left by the unknown-module case, which is not compared here.
    TakeErrorText();
    CComPtr<IDigitalIOs> ports;
    CComPtr<ICounters> counters;
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(unit->get_DigitalIOs(&ports), S_OK);
    ASSERT_EQ(unit->get_Counters(&counters), S_OK);
    ASSERT_EQ(unit->get_AnalogInputs(&inputs), S_OK);
    LONG count = 0;
    // These counts hold for the failed case too: one digital port entry, one counter entry and the
    // eight direct inputs are there even when a module is not recognised.
    EXPECT_EQ(ports->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(counters->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(inputs->get_Count(&count), S_OK);
    // This has to be an ASSERT: the loop below indexes c.modules with i - 9 and would run past its
    // end if there were extra inputs.
    ASSERT_EQ(count, 8 + static_cast<LONG>(c.modules.size()));
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IAnalogInput> input;
      ASSERT_EQ(inputs->get_Item(i, &input), S_OK);
      AnalogInputType type = aitUnknown;
      DeviceBaseChannel base = dbcUnknown;
      DeviceModulePosition position = dmpUnknown;
      input->get_AnalogInputType(&type);
      input->get_BaseChannel(&base);
      input->get_ModulePosition(&position);
      // Items 1 to 8 are the direct inputs in channel order. Modules start at item 9, so item i is
      // compared with modules[i - 9]; item 10, for example, is the second module.
      if (i <= 8) {
        EXPECT_EQ(type, aitDirect);
        EXPECT_EQ(base, dbcTremoluxChannel1 + i - 1);
      } else {
        EXPECT_EQ(type, c.modules[static_cast<std::size_t>(i - 9)].first) << i;
        EXPECT_EQ(base, dbcTremoluxExpansionPort);
        EXPECT_EQ(position, c.modules[static_cast<std::size_t>(i - 9)].second);
      }
    }
    TremoluxOption option = trxoNone;
    EXPECT_EQ(unit->get_Option(&option), S_OK);
    EXPECT_EQ(option, c.unitOption);
    // Only the filter-card case has three modules. Its Tqm10H must report the Tqm13 from its own
    // info answer, while the unit reports a Tqm12, so the two options are read separately.
    if (c.modules.size() == 3) {
      CComPtr<IAnalogInput> tqm10h;
      ASSERT_EQ(inputs->get_Item(9, &tqm10h), S_OK);
      EXPECT_EQ(tqm10h.As<ITremoOption>()->get_Option(&option), S_OK);
      EXPECT_EQ(option, trxoTqm13);
    }
  }
}

// ---- option modules ----

TEST_F(TremoluxTest, AModuleOptionRebuildsItsChannelsAndArmChecksTheModule) {
  // The option starts from Tqm11, which gives 15 ranges, and then changes to PGA, which leaves 9.
  // A range is selected in between that exists only in the longer list.
  const CComPtr<IAnalogInput> tqm10a = AddModule(aitTqm10A, 0);
  const CComPtr<ITqm10A> module = tqm10a.As<ITqm10A>();
  ASSERT_EQ(module->put_Option(trxoTqm11), S_OK);
  const CComPtr<IInputChannel> first = Channel<IInputChannel>(tqm10a, 1);
  ASSERT_EQ(RangeTypes(first).size(), 15u);
  Select(first, rtUnipolar1);  // the twelfth range
  EXPECT_EQ(RangeTypes(first)[11], rtUnipolar1);
  // The selected range has index 11 and the new list ends at index 8, hence the index error. The
  // call fails but is not rolled back: the checks below find the new option in force and the first
  // channel already holding its nine ranges.
  EXPECT_EQ(module->put_Option(trxoPGA), VYX_E_INDEX_OUT_OF_RANGE);
  TakeErrorText();
  TremoluxOption option = trxoNone;
  EXPECT_EQ(module->get_Option(&option), S_OK);
  EXPECT_EQ(option, trxoPGA);
  EXPECT_EQ(RangeTypes(first).size(), 9u);
  // Either a failed call or a null range is accepted as "nothing selected".
  CComPtr<IRange> selected;
  EXPECT_TRUE(FAILED(first->get_SelectedRange(&selected)) || !selected) << "no range stays selected";
  TakeErrorText();
  EXPECT_EQ(RangeTypes(Channel<IInputChannel>(tqm10a, 2)).size(), 15u);  // the walk ended at channel 1
  // Compared with 1, not with VARIANT_TRUE, which is -1.
  VARIANT_BOOL pgaFilter = 0;
  EXPECT_EQ(module->get_PGAFilterEnabled(&pgaFilter), S_OK);
  EXPECT_EQ(pgaFilter, 1);
  EXPECT_EQ(module->put_Option(trxoNone), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  TakeErrorText();

  // A Tqm10 on a Tremolux/512 where the unit reports a Tqm10H: the arm
  // names the module and its position.
  CComPtr<IAnalogInputs> inputs;
  // The module is added by hand and without asking the unit, so a mismatch with the hardware can
  // go unnoticed until the arm.
  ASSERT_EQ(AddDevice(dtTremolux512)->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> tqm10;
  ASSERT_EQ(inputs->Add(aitTqm10, dbcTremoluxExpansionPort, CComVariant(3L), &tqm10), S_OK) << TakeErrorText();
  // Position 3 starts at hardware channel 3 * 8 + 9 = 33. The answer 20 is the one that the
  // expansion tree test maps to a Tqm10H, so the Tqm10 added above does not match it.
  hardware_.infos = {{{3 * 8 + 9, 2}, 20}};
  // Puts a channel of the mismatched module into the scan before the arm.
  ASSERT_EQ(Channel<IInputChannel>(tqm10, 1)->AddToScanList(), S_OK);
  EXPECT_EQ(acq_->Arm(), VYX_E_HARDWARE_NOT_FOUND);
  EXPECT_EQ(TakeErrorText(), "A Tqm10 was not found on ModulePosition3.");
  // The check comes before the hardware is armed, so no arm call may have been recorded.
  EXPECT_EQ(hardware_.Count("arm"), 0);
}

// ---- Tqm14 ----

TEST_F(TremoluxTest, Tqm14ClampsItsExcitationAndUpdatesTheUnitOnlyWhenLocked) {
  const CComPtr<ITqm14> tqm14 = AddModule(aitTqm14, 0).As<ITqm14>();
  struct Clamp {
    std::function<HRESULT(ITqm14*, FLOAT)> put;
    std::function<HRESULT(ITqm14*, FLOAT*)> get;
    // The value put and the value expected back. The put itself returns S_OK even when the two
    // differ.
    FLOAT given;
    FLOAT stored;
  };
  const auto freq = [](ITqm14* m, FLOAT v) { return m->put_ExcitationFreq(v); };
  const auto getFreq = [](ITqm14* m, FLOAT* v) { return m->get_ExcitationFreq(v); };
  const auto amp = [](ITqm14* m, FLOAT v) { return m->put_ExcitationAmplitude(v); };
  const auto getAmp = [](ITqm14* m, FLOAT* v) { return m->get_ExcitationAmplitude(v); };
  const auto offset = [](ITqm14* m, FLOAT v) { return m->put_ExcitationOffset(v); };
  const auto getOffset = [](ITqm14* m, FLOAT* v) { return m->get_ExcitationOffset(v); };
  // The frequency is held between 20 and 100000. The amplitude limit is not a fixed number: 3.0
  // becomes 1.7 here, while the save test selects wewSine first and keeps 7.5. Row order matters,
  // because the values that remain, 440, 1.7 and -5, are the ones Update must send further down.
  const Clamp clamps[] = {
      {freq, getFreq, 5.0f, 20.0f},   {freq, getFreq, 250000.0f, 100000.0f}, {freq, getFreq, 440.0f, 440.0f},
      {amp, getAmp, 3.0f, 1.7f},      {offset, getOffset, -7.0f, -5.0f},
  };
  for (const Clamp& c : clamps) {
    ASSERT_EQ(c.put(tqm14, c.given), S_OK);
    FLOAT stored = 0.0f;
    ASSERT_EQ(c.get(tqm14, &stored), S_OK);
    EXPECT_FLOAT_EQ(stored, c.stored) << c.given;
  }
  // Without the lock nothing reaches the library.
  const std::size_t before = hardware_.calls.size();
  EXPECT_EQ(tqm14->Update(), VYX_E_PRECONDITION);
  EXPECT_EQ(TakeErrorText(), "Tqm14 Update: You must first Manually Lock the Tremolux before calling this method.");
  EXPECT_EQ(hardware_.calls.size(), before);

  // Makes the unit report a Tqm14 at position 0. Update asks for this itself, which is the "info 7
  // 9 2" in the expected calls.
  hardware_.infos = {{{9, 2}, 11}};
  ASSERT_EQ(unit_->put_ManualLock(VARIANT_TRUE), S_OK);
  // Counted after the lock, so that calls made by locking are not part of the comparison.
  const std::size_t locked = hardware_.calls.size();
  ASSERT_EQ(tqm14->Update(), S_OK) << TakeErrorText();
  // An option line reads as hardware channel, a number saying what the option applies to (0 for
  // the channel, 1 for the module's excitation), the option item and its value. The whole sequence
  // is compared, so the order of the calls is fixed as well.
  std::vector<std::string> expected;
  for (LONG hw = 9; hw <= 16; ++hw) {
    // Channels work in pairs: 9 with 10, 11 with 12 and so on. After a channel's four options,
    // item 3 is also sent to its partner, which makes 5 calls per channel and 40 for the module.
    const LONG partner = hw % 2 == 1 ? hw + 1 : hw - 1;
    for (const char* option : {" 0 0 0", " 0 1 100000", " 0 2 0", " 0 3 1"})
      expected.push_back("option " + std::to_string(hw) + option);
    expected.push_back("option " + std::to_string(partner) + " 0 3 1");
  }
  expected.push_back("info 7 9 2");
  // The excitation goes out once, on the module's first channel, with the values left by the clamp
  // rows. An arm and a disarm must follow.
  for (const char* option : {"5 0", "6 440", "7 1.7", "8 -5", "9 1"}) expected.push_back(std::string("option 9 1 ") + option);
  expected.push_back("arm");
  expected.push_back("disarm 7");
  EXPECT_EQ(Calls(locked), expected);
  ASSERT_EQ(unit_->put_ManualLock(VARIANT_FALSE), S_OK);
}

// ---- Tqm16 ----

// A direct input of the /516 spans +-10 V at gain code 0; each range's code
// scales a raw count to its own span (0 .. 10 V at code 1, as +-5 V).
TEST_F(TremoluxTest, DirectInputRangesScaleRawCountsToTheirOwnSpan) {
  CComPtr<IAnalogInput> input;
  ASSERT_EQ(Inputs()->Add(aitDirect, dbcTremoluxChannel1, Missing(), &input), S_OK) << TakeErrorText();
  const CComPtr<IInputChannel> channel = Channel<IInputChannel>(input, 1);
  // ConvertScans works on the channels placed in the input's vector, so the channel has to be
  // added before anything can be converted.
  ASSERT_EQ(input.As<_IIntExpansion>()->AddToVector(0, 0, channel.As<IScannable>()), S_OK);
  struct ScaleCase {
    RangeType range;
    // The gain code expected for the range. A bipolar and a unipolar range may share one.
    LONG code;
    std::int16_t raw;
    FLOAT volts;
  };
  // At code 1 the input spans +-5 V, so raw 16384, half of full scale, is 2.5 V. On 0 .. 10 V the
  // middle of the range is added: 2.5 + 5 = 7.5 V. In the same way 0 .. 4 V at code 2 gives 1 + 2
  // = 3 V, and raw 0 on 0 .. 2 V gives the middle, 1 V.
  const ScaleCase cases[] = {
      {rtBipolar10, 0, 16384, 5.0f},  {rtBipolar5, 1, 16384, 2.5f},   {rtUnipolar10, 1, 16384, 7.5f},
      {rtUnipolar10, 1, -32768, 0.0f}, {rtUnipolar10, 1, 32767, 10.0f}, {rtUnipolar4, 2, 16384, 3.0f},
      {rtUnipolar2, 3, 0, 1.0f},
  };
  for (const ScaleCase& c : cases) {
    Select(channel, c.range);
    LONG code = -1;
    ASSERT_EQ(channel.As<quendo::_IIntScannableOps>()->FetchGainCode(&code), S_OK);
    EXPECT_EQ(code, c.code) << c.range;
    float out = 0.0f;
    // Both are running column positions that the conversion advances, so they start at 0 for each
    // case.
    LONG rawColumn = 0;
    LONG column = 0;
    ASSERT_EQ(input.As<quendo::_IIntExpansionScans>()->ConvertScans({&out, &c.raw, 1, 1, 1}, &rawColumn, &column), S_OK);
    // Raw counts run from -32768 to 32767, not evenly around 0, so one scale cannot hit both ends
    // of a range exactly; the tolerance covers that last count.
    EXPECT_NEAR(out, c.volts, 1e-3) << c.range << " raw " << c.raw;
  }
}

TEST_F(TremoluxTest, Tqm16RangesSendTheirAmplifierCodesAndConvertOnFiveVolts) {
  const CComPtr<IAnalogInput> tqm16 = AddModule(aitTqm16, 0);
  const CComPtr<IInputChannel> channel = Channel<IInputChannel>(tqm16, 1);
  const std::vector<RangeType> types = RangeTypes(channel);
  // The list holds 52 bipolar ranges followed by 52 unipolar ones, which is why index 52 is
  // rtUnipolar10. The enum numbers at the end of each half are checked too, as they are what a
  // client passes.
  ASSERT_EQ(types.size(), 104u);
  EXPECT_EQ(types[0], rtBipolar5);
  EXPECT_EQ(types[24], rtBipolar0_041);
  EXPECT_EQ(types[51], static_cast<RangeType>(109));
  EXPECT_EQ(types[52], rtUnipolar10);
  EXPECT_EQ(types[103], static_cast<RangeType>(190));

  struct GainCase {
    RangeType range;
    FLOAT gain;
    std::vector<std::string> firstOptions;
  };
  // The gain follows from the converter's full span: 5 / 121.4 is about 0.041 and 10 / 121.4 about
  // 0.082. A bipolar range and the unipolar range of twice its figure therefore need the same gain
  // and the same two amplifier options.
  const GainCase gains[] = {
      {rtBipolar0_041, 121.4f, {"option 9 0 11 10", "option 9 0 10 1"}},
      {rtUnipolar0_082, 121.4f, {"option 9 0 11 10", "option 9 0 10 1"}},
      {rtBipolar5, 1.0f, {"option 9 0 11 0", "option 9 0 10 0"}},
  };
  for (const GainCase& c : gains) {
    Select(channel, c.range);
    FLOAT gain = 0.0f;
    ASSERT_EQ(channel.As<quendo::_IIntScannableOps>()->FetchGain(&gain), S_OK);
    EXPECT_FLOAT_EQ(gain, c.gain);
    const std::size_t from = hardware_.calls.size();
    ASSERT_EQ(channel.As<_IIntScannable>()->VqxSetOptions(kHandle), S_OK);
    const std::vector<std::string> sent = Calls(from);
    // The count is checked first because the lines below read sent[4] and sent[11] directly.
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 2), c.firstOptions);
    EXPECT_EQ(sent[4], "option 9 0 9 20480");  // 10 V excitation
    EXPECT_EQ(sent[11], "option 9 0 3 2047.5");  // no bridge offset
  }
  // Raw full scale on ±5 V reads 5 V; the bottom of 0 .. 10 V reads about 0.
  Select(channel, rtBipolar5);
  // Added after the gain checks, so the channel is in the module's vector for both conversions
  // that follow.
  ASSERT_EQ(tqm16.As<_IIntExpansion>()->AddToVector(0, 0, channel.As<IScannable>()), S_OK);
  const std::int16_t raw[] = {32767, -32768};
  float out[2] = {};
  LONG rawColumn = 0;
  LONG column = 0;
  // The last three numbers are output columns, raw columns and scans: here two scans of one column
  // each.
  ASSERT_EQ(tqm16.As<quendo::_IIntExpansionScans>()->ConvertScans({out, raw, 1, 1, 2}, &rawColumn, &column), S_OK);
  EXPECT_FLOAT_EQ(out[0], 5.0f);
  // The lowest count is one step further from 0 than the highest. With the scale that turns 32767
  // into 5 V it gives about -5.00015 V, so this end needs a tolerance.
  EXPECT_NEAR(out[1], -5.0f, 1e-3);
  Select(channel, rtUnipolar10);
  // The first conversion moved the positions on, so they go back to 0 before the second, which
  // reads only the second raw value, -32768.
  rawColumn = 0;
  column = 0;
  ASSERT_EQ(tqm16.As<quendo::_IIntExpansionScans>()->ConvertScans({out, raw + 1, 1, 1, 1}, &rawColumn, &column), S_OK);
  EXPECT_NEAR(out[0], 0.0f, 1e-3);
}

// One record of a calibration file.
struct Record {
  // The defaults are picked so that a record taken in can be told from the state the test resets
  // to: half bridge against full bridge, and a non-zero offset, slope and intercept.
  int32_t bridge = wbtHalfBridge;
  float offset = 0.5f;
  int32_t excitation = wev5V;
  // Together iag 1 and pga 3 choose the range near 0.23697 V, a gain of about 5 / 0.23697 = 21.1.
  int32_t iag = 1;
  int32_t pga = 3;
  float m = 2.0f;
  float b = 0.25f;
  const char* label = "ustr";
};

// Builds a file image in memory: a 16-byte header with the block size at byte 4 and the version at
// byte 6, then the records. The last `cut` bytes are dropped to make damaged files. With records
// present the block size must be at least 46, as a label may reach byte 45 of its record.
std::vector<unsigned char> CalFile(int16_t blockSize, int16_t version, const std::vector<Record>& records,
                                   std::size_t cut = 0) {
  // Version 0 with block size 165 is the special case: its records lie 170 bytes apart, not 165.
  // Any other combination uses the block size as the distance.
  const std::size_t stride = blockSize == 165 && version == 0 ? 170 : static_cast<std::size_t>(blockSize);
  // Starts out zero-filled, so header and record bytes that are not set below have a known value.
  std::vector<unsigned char> bytes(16 + stride * records.size(), 0);
  std::memcpy(bytes.data() + 4, &blockSize, 2);
  std::memcpy(bytes.data() + 6, &version, 2);
  for (std::size_t k = 0; k < records.size(); ++k) {
    unsigned char* r = bytes.data() + 16 + k * stride;
    const Record& rec = records[k];
    std::memcpy(r + 4, &rec.bridge, 4);
    std::memcpy(r + 8, &rec.offset, 4);
    std::memcpy(r + 12, &rec.excitation, 4);
    std::memcpy(r + 16, &rec.iag, 4);
    std::memcpy(r + 20, &rec.pga, 4);
    std::memcpy(r + 24, &rec.m, 4);
    std::memcpy(r + 28, &rec.b, 4);
    // At most six label bytes are copied, without a terminator. A shorter label such as "ustr" is
    // ended by the zero bytes already there.
    std::memcpy(r + 40, rec.label, std::min<std::size_t>(6, std::strlen(rec.label)));
  }
  // `cut` must not exceed the file's size, since the subtraction is unsigned. A header alone with
  // cut 6 leaves 10 bytes; two 170-byte records with cut 140 leave 30 bytes of the second.
  bytes.resize(bytes.size() - cut);
  return bytes;
}

TEST_F(TremoluxTest, TheCalibrationFileConfiguresTheTqm16ChannelsOnlyFromWholeValidRecords) {
  // A Tqm14 sits between the two Tqm16 modules, so records must pass over it: the ninth record
  // belongs to channel 1 of the module at position 2.
  const CComPtr<IAnalogInput> first = AddModule(aitTqm16, 0);
  AddModule(aitTqm14, 1);
  const CComPtr<IAnalogInput> second = AddModule(aitTqm16, 2);
  // A slope of 1 and an intercept of 0 change nothing, which is the case where a record must not
  // turn user scaling on.
  Record plain;
  plain.m = 1.0f;
  plain.b = 0.0f;
  plain.iag = 0;
  plain.pga = 0;
  // 4 is outside the accepted IAG values. It is placed third so that two good records come before
  // it, and the test can show that neither of them is applied.
  Record badIag;
  badIag.iag = 4;
  struct CalCase {
    const char* name;
    std::vector<unsigned char> bytes;
    HRESULT result;
    std::string text;
    int configured;  // channels that took a record, in unit order
  };
  // A damaged or invalid file must leave the channels as they were, so the refused cases expect 0
  // configured channels even when valid records come first. Ten records fill the first module's
  // eight channels and two of the second's. A header with no records is accepted and changes
  // nothing.
  const CalCase cases[] = {
      {"a header alone", CalFile(170, 1, {}), S_OK, "", 0},
      {"shorter than its header", CalFile(170, 1, {}, 6), VYX_E_FILE_INVALID, "Cannot open cal file (file too short)...",
       0},
      {"version 101", CalFile(170, 101, {Record{}}), VYX_E_FILE_INVALID,
       "Cannot open cal file (invalid version number)...", 0},
      {"version 0 with block 160", CalFile(160, 0, {Record{}}), VYX_E_FILE_INVALID,
       "Cannot open cal file (invalid block size)...", 0},
      {"a record cut short", CalFile(170, 1, {Record{}, Record{}}, 170 - 30), VYX_E_FILE_INVALID,
       "Cannot open cal file (a channel record is cut short)...", 0},
      {"a bad IAG in the third record", CalFile(170, 1, {Record{}, Record{}, badIag}), VYX_E_INVALID_VALUE,
       "Invalid value of IAG in Tqm16 cal file...", 0},
      {"version 0, block 165: three records 170 bytes apart", CalFile(165, 0, {Record{}, Record{}, Record{}}), S_OK,
       "", 3},
      {"ten records over two modules", CalFile(200, 1, std::vector<Record>(10, Record{})), S_OK, "", 10},
  };
  for (const CalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every Tqm16 channel back to a known state.
    for (const CComPtr<IAnalogInput>& module : {first, second}) {
      for (LONG i = 1; i <= 8; ++i) {
        const CComPtr<ITqm16Channel> channel = Channel<ITqm16Channel>(module, i);
        ASSERT_EQ(channel->put_BridgeTypeSetting(wbtFullBridge), S_OK);
        ASSERT_EQ(channel->put_OffsetVoltageSetting(0.0f), S_OK);
        Select(channel.As<IInputChannel>(), rtBipolar5);
      }
    }
    WriteFile("cal.bin", c.bytes);
    EXPECT_EQ(tremolux_->ReadCalFile(PathOf("cal.bin")), c.result);
    EXPECT_EQ(TakeErrorText(), c.text);
    // k runs over both modules in unit order: 0 to 7 are the first module's channels 1 to 8, and 8
    // to 15 the second's.
    for (int k = 0; k < 16; ++k) {
      const CComPtr<ITqm16Channel> channel = Channel<ITqm16Channel>(k < 8 ? first : second, k % 8 + 1);
      Tqm16BridgeType bridge = wbtFullBridge;
      FLOAT offset = -1.0f;
      ASSERT_EQ(channel->get_BridgeTypeSetting(&bridge), S_OK);
      ASSERT_EQ(channel->get_OffsetVoltageSetting(&offset), S_OK);
      const bool took = k < c.configured;
      EXPECT_EQ(bridge, took ? wbtHalfBridge : wbtFullBridge) << k;
      // IAG 1 and PGA 3: the range nearest 0.23697 V, the offset divided by 10.
      EXPECT_EQ(SelectedType(channel.As<IInputChannel>()), took ? static_cast<RangeType>(39) : rtBipolar5) << k;
      EXPECT_FLOAT_EQ(offset, took ? 0.05f : 0.0f) << k;
      // UserB is slope * offset + intercept = 2 * 0.5 + 0.25 = 1.25. It uses the offset as it
      // stands in the file, not the 0.05 that the channel stores after the division by 10.
      if (took) {
        FLOAT m = 0.0f;
        FLOAT b = 0.0f;
        VARIANT_BOOL scaling = 0;
        CComBSTR label;
        channel->get_UserM(&m);
        channel->get_UserB(&b);
        channel->get_EnableUserScaling(&scaling);
        channel->get_UnitsLabel(&label);
        EXPECT_FLOAT_EQ(m, 2.0f);
        EXPECT_FLOAT_EQ(b, 2.0f * 0.5f + 0.25f);
        EXPECT_NE(scaling, 0);
        EXPECT_EQ(label.View(), u"ustr");
      }
    }
  }
  // A plain record leaves user scaling off.
  WriteFile("plain.bin", CalFile(170, 1, {plain}));
  const CComPtr<ITqm16Channel> channel = Channel<ITqm16Channel>(first, 1);
  // The last table case turned scaling on for this channel, so it is switched off first; reading
  // the plain record must then not switch it back on.
  ASSERT_EQ(channel->put_EnableUserScaling(VARIANT_FALSE), S_OK);
  ASSERT_EQ(tremolux_->ReadCalFile(PathOf("plain.bin")), S_OK);
  VARIANT_BOOL scaling = 1;
  ASSERT_EQ(channel->get_EnableUserScaling(&scaling), S_OK);
  EXPECT_EQ(scaling, 0);
  // A file that does not exist gives the same result code as one with bad content.
  EXPECT_EQ(tremolux_->ReadCalFile(PathOf("missing.bin")), VYX_E_FILE_INVALID);
  TakeErrorText();
}

// ---- Tqm18 ----

TEST_F(TremoluxTest, Tqm18SweepsSetsItsCurrentSourcesAndRefusesEqualFrequencies) {
  const CComPtr<ITqm18> tqm18 = AddModule(aitTqm18, 0).As<ITqm18>();
  // Not const, because the test moves the mark forward before each new group of calls.
  std::size_t from = hardware_.calls.size();
  ASSERT_EQ(tqm18->ExcitationSweepFrequencies(100.0f, 1000.0f, 2.0f), S_OK) << TakeErrorText();
  const std::vector<std::string> sweep = Calls(from, "option");
  // Six set-up options, then 1280 points of two options each (item 6 with the frequency, item 12
  // with 3), and one closing option.
  ASSERT_EQ(sweep.size(), 6u + 2u * 1280u + 1u);
  EXPECT_EQ(std::vector<std::string>(sweep.begin(), sweep.begin() + 6),
            (std::vector<std::string>{"option 9 1 5 1", "option 9 1 12 4", "option 9 1 8 2e+06",
                                      "option 9 1 9 1562.5", "option 9 1 13 1", "option 9 1 7 0"}));
  EXPECT_EQ(sweep[6], "option 9 1 6 100");
  EXPECT_EQ(sweep[7], "option 9 1 12 3");
  // The steps are even: (1000 - 100) / 1280 = 0.703125, so the second point is 100.703 in the six
  // digits recorded. The set-up values fit the same count, as 2e+06 / 1280 = 1562.5.
  EXPECT_EQ(sweep[8], "option 9 1 6 100.703");
  EXPECT_EQ(sweep.back(), "option 9 1 12 1");
  LONG position = 0;
  ASSERT_EQ(tqm18->get_ExcitationBufferPosition(&position), S_OK);
  // The position ends on the number of points loaded.
  EXPECT_EQ(position, 1280);
  // Starts as a different mode, so the check passes only if the sweep call really switched the
  // module to tqm18esSwept.
  Tqm18ExcitationMode mode = tqm18esSine;
  ASSERT_EQ(tqm18->get_ExcitationMode(&mode), S_OK);
  EXPECT_EQ(mode, tqm18esSwept);

  // Equal frequencies must be refused before any option is sent, so the module's previous
  // excitation is not disturbed.
  from = hardware_.calls.size();
  EXPECT_EQ(tqm18->ExcitationSweepFrequencies(50.0f, 50.0f, 1.0f), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Frequency parameters can not be equal!");
  EXPECT_TRUE(Calls(from, "option").empty());

  from = hardware_.calls.size();
  // Bit k of the mask belongs to the module's channel k + 1. 0x05 has bits 0 and 2 set, so
  // hardware channels 9 and 11 get 1 and the other six get 0. The put reaches the unit directly;
  // unlike the Tqm14's Update, this test takes no manual lock.
  ASSERT_EQ(tqm18->put_ICPsourceControl(0x05), S_OK);
  std::vector<std::string> expected;
  for (LONG k = 0; k < 8; ++k)
    expected.push_back("option " + std::to_string(9 + k) + " 0 14 " + (k == 0 || k == 2 ? "1" : "0"));
  EXPECT_EQ(Calls(from, "option"), expected);
}

// ---- Tqm17 ----

TEST_F(TremoluxTest, Tqm17CountersSendTheirModeWordsReadTheirWordsAndKeepSixteenSetpointsPerWord) {
  const CComPtr<IAnalogInput> tqm17 = AddModule(aitTqm17, 0);
  CComPtr<ITqm17Channels> channels;
  ASSERT_EQ(tqm17.As<ITqm17>()->get_Channels(&channels), S_OK);
  LONG count = 0;
  ASSERT_EQ(channels->get_Count(&count), S_OK);
  EXPECT_EQ(count, 18);
  CComPtr<ITqm17ChannelVoltage> voltage3;
  CComPtr<ITqm17Channel> item5;
  ASSERT_EQ(channels->get_Channel3_Voltage(&voltage3), S_OK);
  ASSERT_EQ(channels->get_Item(5, &item5), S_OK);
  // Compares the IUnknown pointers, because COM guarantees one fixed pointer per object only for
  // that interface. The named getter and item 5 must return the same object, not two copies.
  EXPECT_EQ(voltage3.As<IUnknown>(), item5.As<IUnknown>());

  // The defaults of counter 3 (hardware channel 11): its voltage channel's
  // two options first, then its own, the mode word 0x105 last.
  CComPtr<ITqm17ChannelCounter> counter3;
  ASSERT_EQ(channels->get_Channel3_Counter(&counter3), S_OK);
  std::size_t from = hardware_.calls.size();
  // Only the counter is asked to send its options, yet its voltage channel's two come out as well.
  // The mode word 0x105 appears in decimal, as 261.
  ASSERT_EQ(counter3.As<_IIntScannable>()->VqxSetOptions(kHandle), S_OK) << TakeErrorText();
  EXPECT_EQ(Calls(from), (std::vector<std::string>{"option 11 0 1 2", "option 11 0 2 0", "option 11 0 0 1.5",
                                                  "option 11 0 3 16", "option 11 0 4 0", "option 11 0 5 0",
                                                  "option 11 0 8 3", "option 11 0 7 0", "option 11 0 6 261"}));

  // A 32-bit counter takes two entries and reads its two words as one count.
  const CComPtr<_IIntExpansion> expansion = tqm17.As<_IIntExpansion>();
  ASSERT_EQ(expansion->AddToVector(0, 0, counter3.As<IScannable>()), S_OK);
  std::vector<DWORD> hw;
  std::vector<DWORD> gains;
  std::vector<DWORD> flags;
  ASSERT_EQ(tqm17.As<quendo::_IIntExpansionScans>()->BuildScanArrays(-1, true, hw, gains, flags), S_OK);
  // Hardware channel 11 is scanned twice in a row. The flags differ only in 0x400 and 0x800, which
  // tell the two words of the count apart.
  EXPECT_EQ(hw, (std::vector<DWORD>{11, 11}));
  EXPECT_EQ(flags, (std::vector<DWORD>{0x401, 0x801}));
  struct Reading {
    Tqm17ChannelMode mode;
    // The raw words in scan order, low word first.
    std::int16_t low;
    std::int16_t high;
    float value;
  };
  // In period mode with 20 ns ticks the count is a time in milliseconds.
  for (const Reading& r : {Reading{wcmCounter, 1, 2, 131073.0f}, Reading{wcmPeriod, 1000, 0, 0.02f}}) {
    ASSERT_EQ(counter3->put_ChannelMode(r.mode), S_OK);
    const std::int16_t raw[] = {r.low, r.high};
    float out = 0.0f;
    LONG rawColumn = 0;
    LONG column = 0;
    ASSERT_EQ(tqm17.As<quendo::_IIntExpansionScans>()->ConvertScans({&out, raw, 1, 2, 1}, &rawColumn, &column), S_OK);
    EXPECT_FLOAT_EQ(out, r.value) << r.mode;
    // One output value has used up two raw columns, so the next channel would start reading at
    // column 2.
    EXPECT_EQ(rawColumn, 2);
  }

  // Sixteen setpoints per word of one counter.
  CComPtr<IDetectionSetpoints> setpoints;
  ASSERT_EQ(counter3->get_DetectionSetpoints(&setpoints), S_OK);
  // Fills the low word to its limit. The seventeenth is refused, while the high word still takes
  // one, so the limit is kept per word and not per counter.
  for (int i = 0; i < 16; ++i) {
    CComPtr<IDetectionSetpoint> setpoint;
    ASSERT_EQ(setpoints->Add(dtInsideWindow, dwLowWord, &setpoint), S_OK) << i;
  }
  CComPtr<IDetectionSetpoint> refused;
  EXPECT_EQ(setpoints->Add(dtInsideWindow, dwLowWord, &refused), VYX_E_PRECONDITION);
  EXPECT_EQ(TakeErrorText(), "No setpoints remain for this word (low or high).");
  CComPtr<IDetectionSetpoint> high;
  ASSERT_EQ(setpoints->Add(dtDigitalEQ, dwHighWord, &high), S_OK);
  ASSERT_EQ(high->put_UpdateDigitalOnDetections(VARIANT_TRUE), S_OK);
  ASSERT_EQ(setpoints->get_Count(&count), S_OK);
  // 16 low and 1 high: the refused setpoint was not added to the collection.
  EXPECT_EQ(count, 17);
  from = hardware_.calls.size();
  ASSERT_EQ(counter3.As<_IIntScannable>()->VqxSetOptions(kHandle), S_OK) << TakeErrorText();
  const std::vector<std::string> sent = Calls(from);
  // The counter's own 9 options come first, unchanged, followed by 6 options for each of the 17
  // setpoints.
  ASSERT_EQ(sent.size(), 9u + 17u * 6u);
  // The second number names the setpoint: 0x1000 for the low word or 0x2000 for the high word,
  // plus a number from 1. So 4097 is low setpoint 1, 4112 low setpoint 16 and 8193 high setpoint
  // 1. Item 22 opens a setpoint's group of six and item 21 closes it.
  EXPECT_EQ(sent[9], "option 11 4097 22 0");
  EXPECT_EQ(sent[9 + 15 * 6 + 5], "option 11 4112 21 4");
  EXPECT_EQ(sent[9 + 16 * 6], "option 11 8193 22 0");
  EXPECT_EQ(sent.back(), "option 11 8193 21 24");

  // The digital output byte reaches the unit at once.
  CComPtr<ITqm17ChannelDigitalOut> output;
  ASSERT_EQ(channels->get_Channel_DigitalOutput(&output), S_OK);
  from = hardware_.calls.size();
  ASSERT_EQ(output->Write(0xA5), S_OK);
  // 165 is the 0xA5 just written, and 9 is the first hardware channel of position 0.
  EXPECT_EQ(Calls(from, "writeio"), (std::vector<std::string>{"writeio 13 33 9 0 165"}));
}

// ---- saved form ----

TEST_F(TremoluxTest, EveryTremoluxSettingSavesAndLoads) {
  // The unit's option goes first: without a filter card the direct channel's port filter settings
  // below would be refused. The inputs are then added in a fixed order, which decides the item
  // numbers used after loading.
  ASSERT_EQ(tremolux_->put_Option(trxoTqm12), S_OK);
  ASSERT_EQ(tremolux_->put_PreStartScanRate(2000.0f), S_OK);
  ASSERT_EQ(tremolux_->put_EnablePreStartScanRate(VARIANT_TRUE), S_OK);
  CComPtr<IAnalogInput> direct;
  ASSERT_EQ(Inputs()->Add(aitDirect, dbcTremoluxChannel2, Missing(), &direct), S_OK);
  ASSERT_EQ(Channel<ITrxDirectAIChannel>(direct, 1)->put_PortFilterCutoff(1234.0f), S_OK);
  ASSERT_EQ(Channel<ITrxDirectAIChannel>(direct, 1)->put_FilterEnabled(VARIANT_TRUE), S_OK);
  const CComPtr<IAnalogInput> tqm10h = AddModule(aitTqm10H, 0);
  // The module's option must come before the range, since rtBipolar0_2 is in the list only with a
  // filter card. The same holds for the loaded module, whose selected range is checked later.
  ASSERT_EQ(tqm10h.As<ITqm10H>()->put_Option(trxoTqm12), S_OK);
  Select(Channel<IInputChannel>(tqm10h, 3), rtBipolar0_2);
  const CComPtr<ITqm14> tqm14 = AddModule(aitTqm14, 1).As<ITqm14>();
  // Selected before the amplitude: 7.5 is above the limit of 1.7 that the clamp test meets without
  // this waveform.
  ASSERT_EQ(tqm14->put_ExcitationWaveform(wewSine), S_OK);
  ASSERT_EQ(tqm14->put_ExcitationAmplitude(7.5f), S_OK);
  CComPtr<ITqm14Channels> tqm14Channels;
  ASSERT_EQ(tqm14->get_Channels(&tqm14Channels), S_OK);
  CComPtr<ITqm14Channel> tqm14Channel;
  ASSERT_EQ(tqm14Channels->get_Channel4(&tqm14Channel), S_OK);
  ASSERT_EQ(tqm14Channel->put_FilterLPCutoff(2500.0f), S_OK);
  ASSERT_EQ(tqm14Channel->put_SourceLevel(wsl4mA), S_OK);
  const CComPtr<IAnalogInput> tqm16 = AddModule(aitTqm16, 2);
  ASSERT_EQ(Channel<ITqm16Channel>(tqm16, 2)->put_OffsetVoltageSetting(-1.25f), S_OK);
  ASSERT_EQ(Channel<ITqm16Channel>(tqm16, 2)->put_CouplingSetting(wcAC), S_OK);
  const CComPtr<ITqm18> tqm18 = AddModule(aitTqm18, 3).As<ITqm18>();
  ASSERT_EQ(tqm18->put_ExcitationSweepTime(30.0f), S_OK);
  ASSERT_EQ(tqm18->put_ICPsourceControl(0x81), S_OK);
  ASSERT_EQ(Channel<ITqm18Channel>(tqm18.As<IAnalogInput>(), 5)->put_FilterLPCutoff(tqm18_10000Hz), S_OK);
  const CComPtr<IAnalogInput> tqm17 = AddModule(aitTqm17, 4);
  CComPtr<ITqm17Channels> tqm17Channels;
  ASSERT_EQ(tqm17.As<ITqm17>()->get_Channels(&tqm17Channels), S_OK);
  CComPtr<ITqm17ChannelCounter> counter2;
  ASSERT_EQ(tqm17Channels->get_Channel2_Counter(&counter2), S_OK);
  ASSERT_EQ(counter2->put_ChannelMode(wcmEncoder), S_OK);
  ASSERT_EQ(counter2->put_Level(-2.5f), S_OK);
  ASSERT_EQ(counter2->put_Rollover(VARIANT_FALSE), S_OK);
  CComPtr<IDetectionSetpoints> savedSetpoints;
  ASSERT_EQ(counter2->get_DetectionSetpoints(&savedSetpoints), S_OK);
  // The words alternate as low, high, low, so the loaded setpoints show whether their order was
  // kept and not only their number.
  for (const DetectionWord word : {dwLowWord, dwHighWord, dwLowWord}) {
    CComPtr<IDetectionSetpoint> setpoint;
    ASSERT_EQ(savedSetpoints->Add(dtOutsideWindow, word, &setpoint), S_OK);
    ASSERT_EQ(setpoint->put_HighLimit(40000), S_OK);
    ASSERT_EQ(setpoint->put_DigitalMask(0x3C), S_OK);
  }
  CComPtr<ITqm17ChannelVoltage> voltage1;
  ASSERT_EQ(tqm17Channels->get_Channel1_Voltage(&voltage1), S_OK);
  ASSERT_EQ(voltage1->put_FilterType(wft30Hz), S_OK);
  CComPtr<ITqm17ChannelDigitalOut> output;
  ASSERT_EQ(tqm17Channels->get_Channel_DigitalOutput(&output), S_OK);
  ASSERT_EQ(output->put_WriteValue(0x5A), S_OK);

  // Saves the fixture's acquisition and loads it as a second, separate one, so what is read below
  // comes from the file and not from the objects set above.
  ASSERT_EQ(system_->SaveAcq(1, PathOf("saved.xml")), S_OK) << TakeErrorText();
  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(PathOf("saved.xml"), &loaded), S_OK) << TakeErrorText();
  CComPtr<IDevices> devices;
  ASSERT_EQ(loaded->get_Devices(&devices), S_OK);
  CComPtr<IDevice> device;
  ASSERT_EQ(devices->get_Item(1, &device), S_OK);
  const CComPtr<ITremolux> unit = device.As<ITremolux>();
  ASSERT_NE(unit, nullptr);
  TremoluxOption option = trxoNone;
  FLOAT value = 0.0f;
  // Starts at 1 so that the 0 expected for the unsaved enable flag has to come from the getter.
  VARIANT_BOOL flag = 1;
  EXPECT_EQ(unit->get_Option(&option), S_OK);
  EXPECT_EQ(option, trxoTqm12);
  EXPECT_EQ(unit->get_PreStartScanRate(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 2000.0f);
  EXPECT_EQ(unit->get_EnablePreStartScanRate(&flag), S_OK);
  EXPECT_EQ(flag, 0);  // not saved
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(unit->get_AnalogInputs(&inputs), S_OK);
  // Loaded inputs keep the order in which they were added, counted from 1: direct, Tqm10H, Tqm14,
  // Tqm16, Tqm18, Tqm17.
  const auto input = [&](LONG i) {
    CComPtr<IAnalogInput> found;
    EXPECT_EQ(inputs->get_Item(i, &found), S_OK);
    return found;
  };
  const CComPtr<ITrxDirectAIChannel> loadedDirect = Channel<ITrxDirectAIChannel>(input(1), 1);
  EXPECT_EQ(loadedDirect->get_PortFilterCutoff(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 1234.0f);
  EXPECT_EQ(loadedDirect->get_FilterEnabled(&flag), S_OK);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(input(2).As<ITqm10H>()->get_Option(&option), S_OK);
  EXPECT_EQ(option, trxoTqm12);
  EXPECT_EQ(SelectedType(Channel<IInputChannel>(input(2), 3)), rtBipolar0_2);
  const CComPtr<ITqm14> loadedTqm14 = input(3).As<ITqm14>();
  // Like the other enum locals read singly below, this starts at a value other than the expected
  // one, so a getter that writes nothing cannot pass.
  Tqm14ExcitationWaveform waveform = wewRandom;
  EXPECT_EQ(loadedTqm14->get_ExcitationWaveform(&waveform), S_OK);
  EXPECT_EQ(waveform, wewSine);
  EXPECT_EQ(loadedTqm14->get_ExcitationAmplitude(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 7.5f);
  const CComPtr<ITqm14Channel> loadedTqm14Channel = Channel<ITqm14Channel>(input(3), 4);
  Tqm14SourceLevel level = wslOff;
  EXPECT_EQ(loadedTqm14Channel->get_FilterLPCutoff(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 2500.0f);
  EXPECT_EQ(loadedTqm14Channel->get_SourceLevel(&level), S_OK);
  EXPECT_EQ(level, wsl4mA);
  const CComPtr<ITqm16Channel> loadedTqm16Channel = Channel<ITqm16Channel>(input(4), 2);
  Tqm16Coupling coupling = wcDC;
  EXPECT_EQ(loadedTqm16Channel->get_OffsetVoltageSetting(&value), S_OK);
  EXPECT_FLOAT_EQ(value, -1.25f);
  EXPECT_EQ(loadedTqm16Channel->get_CouplingSetting(&coupling), S_OK);
  EXPECT_EQ(coupling, wcAC);
  const CComPtr<ITqm18> loadedTqm18 = input(5).As<ITqm18>();
  LONG mask = 0;
  EXPECT_EQ(loadedTqm18->get_ExcitationSweepTime(&value), S_OK);
  EXPECT_FLOAT_EQ(value, 30.0f);
  EXPECT_EQ(loadedTqm18->get_ICPsourceControl(&mask), S_OK);
  // Bits 0 and 7, the first and last current source, so both ends of the mask must survive saving.
  EXPECT_EQ(mask, 0x81);
  Tqm18LPFfilterCutoff cutoff = tqm18_10Hz;
  EXPECT_EQ(Channel<ITqm18Channel>(input(5), 5)->get_FilterLPCutoff(&cutoff), S_OK);
  EXPECT_EQ(cutoff, tqm18_10000Hz);
  CComPtr<ITqm17Channels> loadedTqm17;
  ASSERT_EQ(input(6).As<ITqm17>()->get_Channels(&loadedTqm17), S_OK);
  CComPtr<ITqm17ChannelCounter> loadedCounter;
  ASSERT_EQ(loadedTqm17->get_Channel2_Counter(&loadedCounter), S_OK);
  Tqm17ChannelMode channelMode = wcmCounter;
  EXPECT_EQ(loadedCounter->get_ChannelMode(&channelMode), S_OK);
  EXPECT_EQ(channelMode, wcmEncoder);
  EXPECT_EQ(loadedCounter->get_Level(&value), S_OK);
  EXPECT_FLOAT_EQ(value, -2.5f);
  EXPECT_EQ(loadedCounter->get_Rollover(&flag), S_OK);
  EXPECT_EQ(flag, 0);
  CComPtr<IDetectionSetpoints> loadedSetpoints;
  ASSERT_EQ(loadedCounter->get_DetectionSetpoints(&loadedSetpoints), S_OK);
  // The variable that held the mask is reused here as the setpoint count.
  EXPECT_EQ(loadedSetpoints->get_Count(&mask), S_OK);
  ASSERT_EQ(mask, 3);
  for (LONG i = 1; i <= 3; ++i) {
    CComPtr<IDetectionSetpoint> setpoint;
    ASSERT_EQ(loadedSetpoints->get_Item(i, &setpoint), S_OK);
    DetectionWord word = dwLowWord;
    DetectionType detection = dtBelowLowLimit;
    LONG limit = 0;
    BYTE digitalMask = 0;
    setpoint->get_DetectionWord(&word);
    setpoint->get_DetectionType(&detection);
    setpoint->get_HighLimit(&limit);
    setpoint->get_DigitalMask(&digitalMask);
    // Only the second setpoint was added on the high word.
    EXPECT_EQ(word, i == 2 ? dwHighWord : dwLowWord);
    EXPECT_EQ(detection, dtOutsideWindow);
    EXPECT_EQ(limit, 40000);
    EXPECT_EQ(digitalMask, 0x3C);
  }
  CComPtr<ITqm17ChannelVoltage> loadedVoltage;
  ASSERT_EQ(loadedTqm17->get_Channel1_Voltage(&loadedVoltage), S_OK);
  Tqm17FilterType filterType = wftBypass;
  EXPECT_EQ(loadedVoltage->get_FilterType(&filterType), S_OK);
  EXPECT_EQ(filterType, wft30Hz);
  CComPtr<ITqm17ChannelDigitalOut> loadedOutput;
  ASSERT_EQ(loadedTqm17->get_Channel_DigitalOutput(&loadedOutput), S_OK);
  // Starts at 0, so 0x5A must come from the saved write value.
  BYTE written = 0;
  EXPECT_EQ(loadedOutput->get_WriteValue(&written), S_OK);
  EXPECT_EQ(written, 0x5A);
  loaded.Release();
  SetErrorInfo(0, nullptr);
}

}  // namespace
}  // namespace tremolux_test
