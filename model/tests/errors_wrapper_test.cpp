// A refused call raised through the clients' wrappers (MODEL_CALL, com::Call,
// the sample programs' qvnCALL and the package consumer's CALL) carries the
// model's own text whichever of the object's interfaces the client holds it
// by, and never an earlier call's text.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "acquisition_test_support.h"
#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_error.h"
#include "com/model_call.h"
#include "com/model_client.h"
#include "com/report_error.h"
#include "base/saved_text.h"
#include "model_calls.h"
#include "qvnhelpers.h"
#include "quendo/cards_pxm.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/digital_io.h"
#include "quendo/scan_list.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/devices.h"
#include "system_on_fake_hardware.h"

namespace {

using acquisition_test::TakeError;

VARIANT Missing() { return com::MissingArgument(); }

constexpr CLSID kEarlierClass = com::Guid("6F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
constexpr char kEarlierText[] = "an earlier call's text";

// One refused call, as a client makes it without a wrapper and through each
// wrapper form a program uses: the package consumer's CALL (through a plain
// pointer), the sample programs' qvnCALL and MODEL_CALL (through a CComPtr).
struct RefusedCall {
  std::string name;
  std::function<HRESULT()> raw;
  std::function<bool(REFIID)> answers;  // whether the called object answers an interface
  std::array<std::function<void()>, 3> forms;
};
constexpr std::array<const char*, 3> kFormNames = {"CALL", "qvnCALL", "MODEL_CALL"};
#define QUENDO_REFUSED(name, pointer, call)                                                   \
  RefusedCall {                                                                               \
    name, [=] { return (pointer)->call; },                                                    \
        [=](REFIID iid) { return (pointer).Get() != nullptr && Answers((pointer).Get(), iid); },     \
    {                                                                                         \
      [=] { CALL((pointer).Get(), call); }, [=] { qvnCALL(pointer, call); },                  \
          [=] { MODEL_CALL(pointer, call); }                                                  \
    }                                                                                         \
  }

bool Answers(IUnknown* object, REFIID iid) {
  CComPtr<IUnknown> face;
  return SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&face))) && face;
}

class WrapperTest : public devices_test::SystemOnFakeHardware {
 protected:
  void SetUp() override {
    SystemOnFakeHardware::SetUp();
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
  }
  void TearDown() override {
    devices_.Release();
    acq_.Release();
    SystemOnFakeHardware::TearDown();
  }

  CComPtr<IDevice> AddDevice(DeviceType type) {
    CComPtr<IDevice> device;
    EXPECT_EQ(devices_->Add(type, Missing(), &device), S_OK) << TakeError().description;
    return device;
  }
  // A card of `type` on a board of its own.
  CComPtr<IAnalogInput> AddCard(AnalogInputType type) {
    const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> card;
    if (!board) return card;
    EXPECT_EQ(board->get_AnalogInputs(&inputs), S_OK);
    EXPECT_EQ(inputs->Add(type, dbcVyxChannel0, Missing(), &card), S_OK) << TakeError().description;
    return card;
  }
  static CComPtr<IDigitalIO> DirectPort(IDevice* device) {
    CComPtr<IDigitalIOs> cards;
    CComPtr<IDigitalIO> port;
    EXPECT_EQ(device->get_DigitalIOs(&cards), S_OK);
    EXPECT_EQ(cards->Add(diotDirectP2, dbaP2Address0, CComVariant(0), &port), S_OK) << TakeError().description;
    return port;
  }
  static CComPtr<IInputChannel> FirstChannel(IAnalogInput* input) {
    CComPtr<IInputChannels> channels;
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(input->get_Channels(&channels), S_OK);
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
  static CComPtr<IAnalogInput> DirectInputCard(IDevice* device) {
    CComPtr<IAnalogInputs> inputs;
    CComPtr<IAnalogInput> input;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    EXPECT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &input), S_OK) << TakeError().description;
    return input;
  }
  // The channel as OutputChannels.Item answers it.
  static CComPtr<IOutputChannel> DirectOutput(IDevice* device) {
    CComPtr<IAnalogOutputs> outputs;
    CComPtr<IAnalogOutput> output;
    CComPtr<IOutputChannels> channels;
    CComPtr<IOutputChannel> channel;
    EXPECT_EQ(device->get_AnalogOutputs(&outputs), S_OK);
    EXPECT_EQ(outputs->Add(aotDirect, dbcVyxDirectOutput0, CComVariant(0), &output), S_OK) << TakeError().description;
    EXPECT_EQ(output->get_Channels(&channels), S_OK);
    EXPECT_EQ(channels->get_Item(1, &channel), S_OK);
    return channel;
  }
  CComPtr<IStop> ScanCountStop() {
    CComPtr<IStops> stops;
    CComPtr<IStop> stop;
    EXPECT_EQ(acq_->get_Stops(&stops), S_OK);
    EXPECT_EQ(stops->get_ItemByType(sptScanCount, &stop), S_OK);
    return stop;
  }
  CComPtr<IStart> ManualStart() {
    CComPtr<IStarts> starts;
    CComPtr<IStart> start;
    EXPECT_EQ(acq_->get_Starts(&starts), S_OK);
    EXPECT_EQ(starts->get_ItemByType(sttManual, &start), S_OK);
    return start;
  }
  // The acquisition's scan-count stop's one parameter (never below zero).
  CComPtr<IParameter> ScanCountParameter() {
    const CComPtr<IStop> stop = ScanCountStop();
    CComPtr<IParameters> parameters;
    CComPtr<IParameter> parameter;
    if (!stop) return {};
    EXPECT_EQ(stop->get_Parameters(&parameters), S_OK);
    EXPECT_EQ(parameters->get_Item(1, &parameter), S_OK);
    return parameter;
  }

  std::vector<RefusedCall> Refusals() {
    const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
    const CComPtr<IDevice> unit = AddDevice(dtPelmora2000);
    const CComPtr<IDevice> missing = AddDevice(dtKelthorn66);  // no such device on the hardware
    const CComPtr<IPelmora2000> model = unit.As<IPelmora2000>();
    const CComPtr<IAnalogInput> direct = DirectInputCard(board);
    const CComPtr<IInputChannel> input = FirstChannel(direct);
    const CComPtr<IScannable> scannable = input.As<IScannable>();
    const CComPtr<IOutputChannel> output = DirectOutput(board);
    const CComPtr<IDigitalIO> port = DirectPort(board);
    const CComPtr<IDigitalIOVirtual> portVirtual = port.As<IDigitalIOVirtual>();
    const CComPtr<IAnalogInputVirtual> directVirtual = direct.As<IAnalogInputVirtual>();
    const CComPtr<IPxm9> rtd = AddCard(aitPxm9).As<IPxm9>();
    const CComPtr<IPxm12> pxm12 = AddCard(aitPxm12).As<IPxm12>();
    const CComPtr<IPxm13> pxm13 = AddCard(aitPxm13).As<IPxm13>();
    const CComPtr<IPxm54> pxm54 = AddCard(aitPxm54).As<IPxm54>();
    const CComPtr<IStop> stop = ScanCountStop();
    const CComPtr<IStopScans> stopScans = stop.As<IStopScans>();
    const CComPtr<IStart> start = ManualStart();
    const CComPtr<IParameter> parameter = ScanCountParameter();
    CComPtr<IConfig> config;
    CComPtr<IDataStore> store;
    CComPtr<IScanList> scanList;
    EXPECT_EQ(acq_->get_Config(&config), S_OK);
    EXPECT_EQ(acq_->get_DataStore(&store), S_OK);
    if (config) {
      EXPECT_EQ(config->get_ScanList(&scanList), S_OK);
    }
    EXPECT_TRUE(missing && model && input && scannable && output && port && portVirtual && directVirtual && rtd && pxm12 &&
                pxm13 && pxm54 && stopScans && start && parameter && config && store && scanList);
    const CComBSTR tooLong(std::u16string(quendo::kLongestSavedText + 1, u'n'));
    const CComBSTR control(std::u16string_view(u"a\x01"));
    const CComPtr<IAcq> acq = acq_;
    const FLOAT notANumber = std::numeric_limits<FLOAT>::quiet_NaN();
    return {
        QUENDO_REFUSED("IAcq::put_Name", acq, put_Name(tooLong)),
        QUENDO_REFUSED("IConfig::put_Name", config, put_Name(tooLong)),
        QUENDO_REFUSED("IDataStore::put_Name", store, put_Name(tooLong)),
        QUENDO_REFUSED("IScanList::put_Name", scanList, put_Name(tooLong)),
        QUENDO_REFUSED("IDevice::put_Name", board, put_Name(tooLong)),
        QUENDO_REFUSED("IPelmora2000::put_Name", model, put_Name(tooLong)),
        QUENDO_REFUSED("IAnalogInput::put_Name", direct, put_Name(tooLong)),
        QUENDO_REFUSED("IPxm9::put_Name", rtd, put_Name(tooLong)),
        QUENDO_REFUSED("IInputChannel::put_Name", input, put_Name(tooLong)),
        QUENDO_REFUSED("IScannable::put_Name", scannable, put_Name(tooLong)),
        QUENDO_REFUSED("IOutputChannel::put_Name", output, put_Name(tooLong)),
        QUENDO_REFUSED("IDigitalIO::put_Name", port, put_Name(tooLong)),
        QUENDO_REFUSED("IStop::put_Name", stop, put_Name(tooLong)),
        QUENDO_REFUSED("IStopScans::put_Name", stopScans, put_Name(tooLong)),
        QUENDO_REFUSED("IStart::put_Name", start, put_Name(tooLong)),
        QUENDO_REFUSED("IInputChannel::put_UserM", input, put_UserM(0.0f)),
        QUENDO_REFUSED("IInputChannel::put_UserB", input, put_UserB(notANumber)),
        QUENDO_REFUSED("IInputChannel::put_UnitsLabel", input, put_UnitsLabel(control)),
        QUENDO_REFUSED("IInputChannel::put_EngrUnits", input, put_EngrUnits(static_cast<UnitType>(999))),
        QUENDO_REFUSED("IInputChannel::put_SamplingInterval", input, put_SamplingInterval(csi1ms)),
        QUENDO_REFUSED("IScannable::put_UserM", scannable, put_UserM(0.0f)),
        QUENDO_REFUSED("IScannable::put_UserB", scannable, put_UserB(notANumber)),
        QUENDO_REFUSED("IOutputChannel::put_OutputValue", output, put_OutputValue(100.0f)),
        QUENDO_REFUSED("IDevice::put_BufferSize", unit, put_BufferSize(0)),
        QUENDO_REFUSED("IPelmora2000::put_BufferSize", model, put_BufferSize(0)),
        QUENDO_REFUSED("IPelmora2000::put_BufferSize above", model, put_BufferSize(5000001)),
        QUENDO_REFUSED("IDevice::put_DriverBufferSize", board, put_DriverBufferSize(0)),
        QUENDO_REFUSED("IDevice::put_IdleInterval", board, put_IdleInterval(-1)),
        QUENDO_REFUSED("IDevice::put_IdleInterval above", board, put_IdleInterval(300001)),
        QUENDO_REFUSED("IDevice::put_ManualLock", missing, put_ManualLock(VARIANT_TRUE)),
        QUENDO_REFUSED("IDevice::put_ClockSource", board, put_ClockSource(static_cast<DeviceClockSource>(99))),
        QUENDO_REFUSED("IPelmora2000::put_ExternalClockDivisor", model, put_ExternalClockDivisor(0)),
        QUENDO_REFUSED("IPelmora2000::put_ExternalClockDivisor above", model, put_ExternalClockDivisor(65536)),
        QUENDO_REFUSED("IParameter::put_Value", parameter, put_Value(-1.0f)),
        QUENDO_REFUSED("IStopScans::put_ScanCount", stopScans, put_ScanCount(-1)),
        QUENDO_REFUSED("IConfig::put_ScanCount", config, put_ScanCount(-1)),
        QUENDO_REFUSED("IConfig::put_PreStartScanCount", config, put_PreStartScanCount(-1)),
        QUENDO_REFUSED("IPxm9::put_RTDTypeJumpers -1", rtd, put_RTDTypeJumpers(static_cast<Pxm9RTDType>(-1))),
        QUENDO_REFUSED("IPxm9::put_RTDTypeJumpers 3", rtd, put_RTDTypeJumpers(static_cast<Pxm9RTDType>(3))),
        QUENDO_REFUSED("IPxm12::put_InputModeJumper -1", pxm12, put_InputModeJumper(static_cast<SignalInputMode>(-1))),
        QUENDO_REFUSED("IPxm13::put_InputModeJumper -1", pxm13, put_InputModeJumper(static_cast<SignalInputMode>(-1))),
        QUENDO_REFUSED("IPxm54::put_InputModeJumper -1", pxm54, put_InputModeJumper(static_cast<SignalInputMode>(-1))),
        QUENDO_REFUSED("IPxm54::put_InputModeJumper 2", pxm54, put_InputModeJumper(static_cast<SignalInputMode>(2))),
        QUENDO_REFUSED("IDigitalIOVirtual::put_ModulePosition -1", portVirtual, put_ModulePosition(static_cast<DeviceModulePosition>(-1))),
        QUENDO_REFUSED("IDigitalIO::put_ModulePosition -1", port, put_ModulePosition(static_cast<DeviceModulePosition>(-1))),
        QUENDO_REFUSED("IAnalogInputVirtual::put_ModulePosition -1", directVirtual, put_ModulePosition(static_cast<DeviceModulePosition>(-1))),
    };
  }

  CComPtr<IAcq> acq_;
  CComPtr<IDevices> devices_;
};

// Each refusal, made raw, leaves the model's text on an error object the
// called object vouches for or that names one of its interfaces; through every
// wrapper form, with nothing pending and with an earlier call's error object
// left pending that names an interface every object answers, it raises the
// same code with the model's text.
TEST_F(WrapperTest, EveryRefusalCarriesTheModelsTextThroughEveryWrapperForm) {
  const std::vector<RefusedCall> refusals = Refusals();
  ASSERT_FALSE(HasFailure());
  int carried = 0;
  for (const RefusedCall& call : refusals) {
    SCOPED_TRACE(call.name);
    SetErrorInfo(0, nullptr);
    const HRESULT code = call.raw();
    ASSERT_TRUE(FAILED(code));
    EXPECT_NE(code, E_NOTIMPL);
    const acquisition_test::ReportedError left = TakeError();
    const std::string& text = left.description;
    ASSERT_FALSE(text.empty()) << "the model gives its text";
    EXPECT_TRUE(call.answers(left.interfaceId)) << "the error object names an interface of the object called";
    for (std::size_t form = 0; form < call.forms.size(); ++form) {
      for (const bool stale : {false, true}) {
        SCOPED_TRACE(std::string(kFormNames[form]) + (stale ? ", an earlier error pending" : ", nothing pending"));
        if (stale) com::ReportError(E_FAIL, kEarlierClass, IVyxBase::iid, kEarlierText);
        try {
          call.forms[form]();
          ADD_FAILURE() << "no exception";
        } catch (const com::ComError& e) {
          EXPECT_EQ(e.Error(), code);
          EXPECT_EQ(e.Description(), text);
          EXPECT_EQ(e.Message(), text);
          if (e.Error() == code && e.Description() == text) ++carried;
        }
        TakeError();
      }
    }
  }
  EXPECT_EQ(carried, static_cast<int>(refusals.size() * kFormNames.size() * 2));
  std::printf("%zu refusals, %zu forms, %d of %zu calls carried the model's text\n", refusals.size(),
              kFormNames.size(), carried, refusals.size() * kFormNames.size() * 2);
}

// Just inside the card settings' bounds the puts store; a current level
// any number is stored as it stands, -1 among them.
TEST_F(WrapperTest, CardSettingsStoreWhatTheirPutsTake) {
  const CComPtr<IPxm4> pxm4 = AddCard(aitPxm4).As<IPxm4>();
  const CComPtr<IPxm9> rtd = AddCard(aitPxm9).As<IPxm9>();
  const CComPtr<IPxm54> pxm54 = AddCard(aitPxm54).As<IPxm54>();
  ASSERT_TRUE(pxm4 && rtd && pxm54);
  for (const LONG level : {-1, 0, 1, 2}) {
    MODEL_CALL(pxm4, put_CurrentLevelJumper(static_cast<Pxm4CurrentLevel>(level)));
    Pxm4CurrentLevel read{};
    MODEL_CALL(pxm4, get_CurrentLevelJumper(&read));
    EXPECT_EQ(read, level);
  }
  for (const LONG type : {0, 2}) {
    MODEL_CALL(rtd, put_RTDTypeJumpers(static_cast<Pxm9RTDType>(type)));
    Pxm9RTDType read{};
    MODEL_CALL(rtd, get_RTDTypeJumpers(&read));
    EXPECT_EQ(read, type);
  }
  for (const LONG mode : {0, 1}) {
    MODEL_CALL(pxm54, put_InputModeJumper(static_cast<SignalInputMode>(mode)));
    SignalInputMode read{};
    MODEL_CALL(pxm54, get_InputModeJumper(&read));
    EXPECT_EQ(read, mode);
  }
}

// A reference that is itself reached through the wrapper (a collection's
// item) is made once, before the call: it leaves the refusal its text, both in
// the error raised and on the thread for the displays, whatever order the
// compiler evaluates a call's arguments in.
TEST_F(WrapperTest, AReferenceReachedThroughTheWrapperLeavesTheRefusalItsText) {
  ASSERT_TRUE(ScanCountParameter());
  CComPtr<IStops> stops;
  CComPtr<IStop> stop;
  CComPtr<IParameters> parameters;
  ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
  ASSERT_EQ(stops->get_ItemByType(sptScanCount, &stop), S_OK);
  ASSERT_EQ(stop->get_Parameters(&parameters), S_OK);
  int made = 0;
  const auto first = [&] {
    ++made;
    CComPtr<IParameter> parameter;
    MODEL_CALL(parameters, get_Item(1, &parameter));
    return parameter;
  };
  try {
    MODEL_CALL(first(), put_Value(-5));
    ADD_FAILURE() << "no exception";
  } catch (const com::ComError& e) {
    EXPECT_FALSE(e.Description().empty());
    EXPECT_EQ(TakeError().description, e.Description()) << "the displays read the thread's error object";
  }
  EXPECT_EQ(made, 1);
}

// A call that fails without an error object of its own raises no text,
// whatever an earlier call left pending on the thread.
TEST_F(WrapperTest, AFailureWithoutItsOwnErrorObjectCarriesNoEarlierText) {
  const CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  ASSERT_TRUE(board);
  EXPECT_TRUE(FAILED(board->get_Name(nullptr)));
  ASSERT_TRUE(TakeError().description.empty()) << "the case needs a failure without an error object";
  com::ReportError(E_FAIL, kEarlierClass, IVyxBase::iid, kEarlierText);
  try {
    MODEL_CALL(board, get_Name(nullptr));
    ADD_FAILURE() << "no exception";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.Description(), "");
    EXPECT_NE(e.Message(), kEarlierText);
  }
  TakeError();
}

}  // namespace
